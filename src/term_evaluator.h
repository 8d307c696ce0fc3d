// term_evaluator - terms of the tribonacci sequence 1, 1, 2, 4, 7, ... modulo 100000007.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Returns term N (0 for negative N) reduced modulo 100000007, in 0..100000006. Each term it
// computes is kept for later calls in one process-wide table that only grows; not thread-safe.
std::int64_t f2(std::int32_t n);
