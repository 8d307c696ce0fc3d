// term_evaluator - a(n) from terms near n/2 through the doubling identities, memoized in D.
//
//   a(2k)   = a(k)^2 + a(k-1)^2 + 2 a(k-1) a(k-2)
//   a(2k+1) = a(k) a(k+1) + a(k-1) a(k) + a(k-1)^2 + a(k-2) a(k)
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include "term_evaluator.h"

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "node_arena.h"

#ifdef TRIBONACCI_PROBE
#include <algorithm>
#include <iterator>

#include "term_evaluator_probe.h"
#endif

namespace {

constexpr std::int64_t M = 100000007;

// Index -> term; 0 marks a term not computed yet. Nodes never move, so a reference to an
// entry survives the insertions made while its term is being computed. They live in the
// static node arena, which a long-lived caller outgrows into the heap.
std::map<std::int32_t, std::int32_t, std::less<std::int32_t>,
         node_arena::Allocator<std::pair<const std::int32_t, std::int32_t>>>
    D;

// References to entries of D, cached by a hash of the index. A computation visits a few
// indices near n/2 several times each; a hit serves such a repeat visit without searching
// the tree. Index 0 never has an entry, so the zeroed slots start out unused.
struct Recent {
  std::int32_t index;
  std::int32_t* term;
};
Recent recent[64];

#ifdef TRIBONACCI_PROBE
std::uint64_t calls = 0;
#endif

// Returns D[N], inserting it with 0 if absent.
std::int32_t& entry(std::int32_t n) {
  Recent& slot = recent[static_cast<std::uint32_t>(n) * 0x9E3779B1u >> 26];  // top 6 bits
  if (slot.index != n) slot = {n, &D[n]};
  return *slot.term;
}

// Returns (SCALE * f2(I)) * f2(J) mod M, calling f2 for I before J.
std::int32_t product(std::int32_t i, std::int32_t j, std::int64_t scale = 1) {
  const std::int64_t left = scale * f2(i);
  const std::int64_t right = f2(j);
  return static_cast<std::int32_t>(left * right % M);
}

// Returns a(2k) mod M.
std::int32_t even_term(std::int32_t k) {
  const std::int32_t a = product(k, k);
  const std::int32_t b = product(k - 1, k - 1);
  const std::int32_t c = product(k - 1, k - 2, 2);
  return (a + b + c) % static_cast<std::int32_t>(M);
}

// Returns a(2k+1) mod M.
std::int32_t odd_term(std::int32_t k) {
  const std::int32_t a = product(k, k + 1);
  const std::int32_t b = product(k - 1, k);
  const std::int32_t c = product(k - 1, k - 1);
  const std::int32_t e = product(k - 2, k);
  return (a + b + c + e) % static_cast<std::int32_t>(M);
}

}  // namespace

std::int64_t f2(std::int32_t n) {
#ifdef TRIBONACCI_PROBE
  ++calls;
#endif
  if (n < 0) return 0;
  if (n <= 1) return 1;
  if (n == 2) return 2;
  std::int32_t& term = entry(n);
  if (term == 0) term = n % 2 == 0 ? even_term(n / 2) : odd_term(n / 2);
  return term;
}

#ifdef TRIBONACCI_PROBE
namespace probe {

std::size_t table_size() { return D.size(); }

std::size_t entries_in_arena() {
  return static_cast<std::size_t>(std::count_if(
      D.begin(), D.end(), [](const auto& entry) { return node_arena::holds(&entry); }));
}

std::uint64_t invocations() { return calls; }

void reset() {
  D.clear();
  node_arena::reset();
  std::fill(std::begin(recent), std::end(recent), Recent{});
  calls = 0;
}

}  // namespace probe
#endif
