// node_arena - a static block handed out in order, with the heap behind it.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "node_arena.h"

#include <cstdint>
#include <cstdlib>

namespace node_arena {
namespace {

// One evaluation from an empty table stores at most 166 nodes (n = 1968944723), and this
// holds over 1500 on every target, so a run never calls into the heap for its table
// (tests/unit checks both).
alignas(std::max_align_t) unsigned char block[64 * 1024];
std::size_t used = 0;

}  // namespace

void* take(std::size_t size, std::size_t align) noexcept {
  const std::size_t start = (used + align - 1) & ~(align - 1);
  if (start + size <= sizeof block) {
    used = start + size;
    return block + start;
  }
  void* p = std::malloc(size);
  if (p == nullptr) std::abort();  // as an uncaught std::bad_alloc would end it
  return p;
}

void give_back(void* p) noexcept {
  if (!holds(p)) std::free(p);
}

bool holds(const void* p) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  return at >= start && at < start + sizeof block;
}

void reset() noexcept { used = 0; }

}  // namespace node_arena
