// Tests of the node arena: the static block handed out in order, then the heap.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "node_arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr std::size_t block_size = 64 * 1024;

// Returns P's address as a number.
std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class NodeArena : public ::testing::Test {
 protected:
  void SetUp() override { node_arena::reset(); }
  void TearDown() override { node_arena::reset(); }
};

TEST_F(NodeArena, HandsOutTheWholeBlockInOrderThenTheHeap) {
  constexpr std::size_t size = 64;
  char* const first = static_cast<char*>(node_arena::take(size, 16));
  ASSERT_TRUE(node_arena::holds(first));
  EXPECT_EQ(address(first) % alignof(std::max_align_t), 0u);
  for (std::size_t i = 1; i < block_size / size; ++i) {
    void* next = node_arena::take(size, 16);
    ASSERT_EQ(next, first + i * size) << "piece " << i;
  }
  EXPECT_FALSE(node_arena::holds(first + block_size));
  void* spilled = node_arena::take(size, 16);  // the block is exactly full
  EXPECT_FALSE(node_arena::holds(spilled));
  EXPECT_EQ(address(spilled) % alignof(std::max_align_t), 0u);
  node_arena::give_back(spilled);
  node_arena::give_back(first);  // a no-op for the block
}

TEST_F(NodeArena, AlignsEachPieceAsAsked) {
  const struct {
    std::size_t size, align;
  } cases[] = {{1, 1}, {3, 4}, {1, 8}, {5, 2}, {7, 16}, {2, 8}, {1, 1}, {4, 4}};
  char* const first = static_cast<char*>(node_arena::take(1, 1));
  std::size_t end = 1;  // bytes of the block in use
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char* const p = static_cast<char*>(node_arena::take(c.size, c.align));
    const std::size_t start = (end + c.align - 1) / c.align * c.align;  // the next aligned byte
    EXPECT_EQ(p, first + start);
    end = start + c.size;
  }
}

TEST_F(NodeArena, ResetStartsTheBlockAgain) {
  void* const first = node_arena::take(40, 8);
  node_arena::take(40, 8);
  node_arena::reset();
  EXPECT_EQ(node_arena::take(40, 8), first);
}

TEST_F(NodeArena, HoldsNineTimesTheLargestMemoTable) {
  std::map<std::int32_t, std::int32_t, std::less<std::int32_t>,
           node_arena::Allocator<std::pair<const std::int32_t, std::int32_t>>>
      map;                              // as the memo table is
  constexpr std::int32_t nodes = 1500;  // one evaluation stores at most 166
  for (std::int32_t i = 0; i < nodes; ++i) ASSERT_TRUE(node_arena::holds(&map[i])) << "node " << i;
}

TEST_F(NodeArena, AMapOutgrowsTheBlockIntoTheHeapAndReleasesIt) {
  std::map<int, int, std::less<int>, node_arena::Allocator<std::pair<const int, int>>> map;
  std::size_t in_block = 0;
  for (int i = 0; i < 5000; ++i) {
    in_block += node_arena::holds(&map[i]) ? 1 : 0;
    map[i] = i;
  }
  EXPECT_GT(in_block, 1000u);
  EXPECT_LT(in_block, 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(map.at(i), i);
  map.clear();  // heap nodes go back to the heap; the sanitizer leg sees any leak
}

}  // namespace
