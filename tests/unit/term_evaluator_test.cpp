// Tests of f2: known terms, agreement with the stepped recurrence, and the memo table.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "term_evaluator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "term_evaluator_probe.h"

namespace {

constexpr std::int64_t M = 100000007;

// Returns a(0..LAST) mod M, by stepping the recurrence with reduction at each step.
std::vector<std::int64_t> stepped(std::int32_t last) {
  std::vector<std::int64_t> a = {1, 1, 2};
  for (std::int32_t n = 3; n <= last; ++n) a.push_back((a[n - 1] + a[n - 2] + a[n - 3]) % M);
  return a;
}

class TermEvaluator : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
};

TEST_F(TermEvaluator, KnownTerms) {
  const struct {
    std::int32_t n;
    std::int64_t term;
  } cases[] = {
      {std::numeric_limits<std::int32_t>::min(), 0},
      {-2, 0},
      {-1, 0},
      {0, 1},
      {1, 1},
      {2, 2},
      {3, 4},
      {4, 7},
      {5, 13},
      {10, 274},
      {11, 504},
      {31, 98950096},  // the last term below the modulus
      {32, 81997594},  // the first one reduced: 98950096 + 53798080 + 29249425 - M
      {42, 41773032},
      {101690683, 0},  // the first term that is a multiple of M
      {1000000, 24807011},
      {1000000000, 58125423},
      {std::numeric_limits<std::int32_t>::max(), 29630746},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(f2(c.n), c.term);
  }
}

TEST_F(TermEvaluator, BaseCasesLeaveTheTableEmpty) {
  for (const std::int32_t n : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2}) f2(n);
  EXPECT_EQ(probe::table_size(), 0u);
}

TEST_F(TermEvaluator, AgreesWithTheSteppedRecurrence) {
  constexpr std::int32_t last = 5000;  // past what the node arena holds
  const std::vector<std::int64_t> a = stepped(last);
  for (std::int32_t n = 0; n <= last; ++n) {
    ASSERT_EQ(f2(n), a[n]) << "n = " << n;
  }
}

TEST_F(TermEvaluator, ColdTableAgreesWithTheSteppedRecurrence) {
  const std::vector<std::int64_t> a = stepped(3000);
  for (std::int32_t n = 3000; n >= 0; n -= 7) {
    probe::reset();
    ASSERT_EQ(f2(n), a[n]) << "n = " << n;
  }
}

TEST_F(TermEvaluator, RepeatedCallInsertsNothing) {
  for (const std::int32_t n : {7, 1000000, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(n);
    const std::int64_t first = f2(n);
    const std::size_t entries = probe::table_size();
    const std::uint64_t calls = probe::invocations();
    EXPECT_EQ(f2(n), first);
    EXPECT_EQ(probe::table_size(), entries);
    EXPECT_EQ(probe::invocations(), calls + 1);  // served from the table
  }
}

TEST_F(TermEvaluator, ZeroTermIsComputedAgainFromItsCachedTerms) {
  constexpr std::int32_t n = 101690683;  // odd, and its term is 0: its entry reads "not computed"
  ASSERT_EQ(f2(n), 0);
  const std::size_t entries = probe::table_size();
  const std::uint64_t calls = probe::invocations();
  EXPECT_EQ(f2(n), 0);
  EXPECT_EQ(probe::table_size(), entries);
  EXPECT_EQ(probe::invocations(), calls + 9);  // itself, then its eight sub-terms from the table
}

TEST_F(TermEvaluator, TheLargestTableLiesInTheNodeArena) {
  f2(1968944723);
  EXPECT_EQ(probe::table_size(), 166u);
  EXPECT_EQ(probe::entries_in_arena(), probe::table_size());  // no heap call for the table
}

TEST_F(TermEvaluator, CallStructureFromAnEmptyTable) {
  const struct {
    std::int32_t n;
    std::size_t entries;
    std::uint64_t inner_calls;
  } cases[] = {
      {7, 3, 22},  // entries 3, 4, 7; eight calls from 7 and from 3, six from 4
      {1000000, 94, 654},
      {1000000000, 151, 1050},
      {1968944723, 166, 1164},  // the largest table of any index found
      {std::numeric_limits<std::int32_t>::max(), 141, 962},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    probe::reset();
    f2(c.n);
    EXPECT_EQ(probe::table_size(), c.entries);
    EXPECT_EQ(probe::invocations() - 1, c.inner_calls);
  }
}

}  // namespace
