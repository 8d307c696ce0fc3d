// term_evaluator_probe - test-only view of the evaluator's table and call count.
//
// Defined only when the evaluator is built with TRIBONACCI_PROBE; the program never is.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace probe {

// Returns the number of entries in the memo table.
std::size_t table_size();

// Returns the number of entries of the memo table whose nodes lie in the node arena's
// static block.
std::size_t entries_in_arena();

// Returns the number of calls of f2 since the last reset, outermost calls included.
std::uint64_t invocations();

// Empties the memo table and zeroes the call count.
void reset();

}  // namespace probe
