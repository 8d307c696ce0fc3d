// Benchmarks of f2 against the ways a user might compute the same term otherwise.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "term_evaluator.h"
#include "term_evaluator_probe.h"

namespace {

constexpr std::int64_t M = 100000007;

using Matrix = std::array<std::array<std::int64_t, 3>, 3>;

// Returns X * Y with every entry reduced modulo M.
Matrix multiply(const Matrix& x, const Matrix& y) {
  Matrix z{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      std::int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += x[i][k] * y[k][j] % M;
      z[i][j] = sum % M;
    }
  return z;
}

// Returns a(N) mod M from the N-th power of the recurrence's companion matrix.
std::int64_t matrix_power_term(std::int32_t n) {
  if (n < 0) return 0;
  // (a(i+2), a(i+1), a(i)) = C^i (a(2), a(1), a(0)) with a(0..2) = 1, 1, 2.
  Matrix power{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Matrix base{{{1, 1, 1}, {1, 0, 0}, {0, 1, 0}}};
  for (std::uint32_t e = static_cast<std::uint32_t>(n); e != 0; e >>= 1) {
    if (e & 1) power = multiply(power, base);
    base = multiply(base, base);
  }
  return (power[2][0] * 2 + power[2][1] + power[2][2]) % M;
}

// Returns a(N) mod M by stepping the recurrence N times.
std::int64_t stepped_term(std::int32_t n) {
  if (n < 0) return 0;
  std::int64_t a = 1, b = 1, c = 2;  // a(i), a(i+1), a(i+2)
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t next = (a + b + c) % M;
    a = b;
    b = c;
    c = next;
  }
  return a;
}

// Marks STATE as failed unless PEER agrees with f2 at index N.
bool agrees(benchmark::State& state, std::int64_t (*peer)(std::int32_t), std::int32_t n) {
  probe::reset();
  if (peer(n) == f2(n)) return true;
  state.SkipWithError("disagrees with f2");
  return false;
}

void f2_empty_table(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    probe::reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(f2(n));
  }
}

void f2_warm_table(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  probe::reset();
  f2(n);
  for (auto _ : state) benchmark::DoNotOptimize(f2(n));
}

void matrix_power(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  if (!agrees(state, matrix_power_term, n)) return;
  for (auto _ : state) {
    std::int32_t index = n;
    benchmark::DoNotOptimize(index);  // keeps the work inside the loop
    benchmark::DoNotOptimize(matrix_power_term(index));
  }
}

void stepped_recurrence(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  if (!agrees(state, stepped_term, n)) return;
  for (auto _ : state) {
    std::int32_t index = n;
    benchmark::DoNotOptimize(index);
    benchmark::DoNotOptimize(stepped_term(index));
  }
}

BENCHMARK(f2_empty_table)->Arg(1000000)->Arg(1000000000)->Arg(2147483647);
BENCHMARK(f2_warm_table)->Arg(2147483647);
BENCHMARK(matrix_power)->Arg(1000000)->Arg(1000000000)->Arg(2147483647);
BENCHMARK(stepped_recurrence)->Arg(1000000)->Arg(10000000);

}  // namespace

BENCHMARK_MAIN();
