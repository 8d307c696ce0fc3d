// whole_run - times whole runs of two programs side by side, each fed the same input file.
//
// Usage: whole_run RUNS INPUT PROGRAM_A PROGRAM_B
// Runs A, B, A, B, ... RUNS times each, standard input from INPUT and standard output to
// /dev/null, and prints each program's median wall time and the median of the pairwise
// ratios A/B. Linux only (posix_spawn).
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

// Returns the wall time in seconds of one run of PROGRAM with standard input from INPUT;
// exits the driver if the run cannot be made or fails.
double run_once(const char* program, const char* input) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, &files, nullptr, argv, environ) != 0) {
    std::perror(program);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&files);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", program, status);
    std::exit(1);
  }
  return elapsed.count();
}

// Returns the median of VALUES.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: whole_run RUNS INPUT PROGRAM_A PROGRAM_B\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "whole_run: RUNS must be a positive count\n");
    return 2;
  }
  std::vector<double> a, b, ratio;
  for (int i = 0; i < runs; ++i) {
    a.push_back(run_once(argv[3], argv[2]));
    b.push_back(run_once(argv[4], argv[2]));
    ratio.push_back(a.back() / b.back());
  }
  std::printf("A %-40s median %8.1f us\n", argv[3], median(a) * 1e6);
  std::printf("B %-40s median %8.1f us\n", argv[4], median(b) * 1e6);
  std::printf("A/B median of %d pairwise ratios: %.3f\n", runs, median(ratio));
  return 0;
}
