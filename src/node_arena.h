// node_arena - storage for the memo table's nodes: a static block, then the heap.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace node_arena {

// Returns SIZE bytes aligned to ALIGN (a power of two, at most alignof(std::max_align_t)):
// the next free part of the static block while it has room, else memory from the heap.
// Ends the process if the heap has none.
void* take(std::size_t size, std::size_t align) noexcept;

// Releases P, which take returned: heap memory goes back to the heap; the static block's is
// never reused.
void give_back(void* p) noexcept;

// True when P lies in the static block.
bool holds(const void* p) noexcept;

// Makes the whole static block free again; only when nothing taken from it is in use.
void reset() noexcept;

// An allocator for standard containers over take and give_back. Stateless: every instance
// shares the one block, so any two compare equal.
template <class T>
struct Allocator {
  using value_type = T;

  Allocator() = default;
  // Implicit, as the standard's allocator requirements want for rebinding.
  template <class U>
  // cppcheck-suppress noExplicitConstructor
  constexpr Allocator(const Allocator<U>&) noexcept {}

  // Returns room for N objects of type T.
  T* allocate(std::size_t n) noexcept { return static_cast<T*>(take(n * sizeof(T), alignof(T))); }

  // Releases P, which allocate returned.
  void deallocate(T* p, std::size_t) noexcept { give_back(p); }
};

template <class T, class U>
constexpr bool operator==(const Allocator<T>&, const Allocator<U>&) noexcept {
  return true;
}

template <class T, class U>
constexpr bool operator!=(const Allocator<T>&, const Allocator<U>&) noexcept {
  return false;
}

}  // namespace node_arena
