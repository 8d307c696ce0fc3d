// trial - one trial of whole runs of several programs, in equal page-cache states.
//
// Usage: trial ROUNDS INPUT REFERENCE PROGRAM...
// First drops every program file from the page cache and runs each once, so that all are
// paged in the same way (4 KiB pages, as an installed program is after a reboot). Then runs
// ROUNDS rounds, each running every program once in a new shuffled order, standard input
// from INPUT and standard output to /dev/null. Prints, for each PROGRAM, the median over
// the rounds of its wall time divided by REFERENCE's in the same round, and the median
// wall times. Linux only (posix_spawn, posix_fadvise).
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
#include <numeric>
#include <random>
#include <vector>

extern char** environ;

namespace {

// Prints MESSAGE about PROGRAM with errno's text and exits the driver.
[[noreturn]] void die(const char* program, const char* message) {
  std::fprintf(stderr, "trial: %s: ", program);
  std::perror(message);
  std::exit(1);
}

// Writes back and drops PROGRAM's pages from the page cache.
void evict(const char* program) {
  const int fd = open(program, O_RDONLY);
  if (fd < 0) die(program, "open");
  if (fdatasync(fd) != 0) die(program, "fdatasync");
  if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) die(program, "posix_fadvise");
  close(fd);
}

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
  if (posix_spawn(&pid, program, &files, nullptr, argv, environ) != 0) die(program, "spawn");
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&files);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "trial: %s failed (status %d)\n", program, status);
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
  if (argc < 5) {
    std::fprintf(stderr, "usage: trial ROUNDS INPUT REFERENCE PROGRAM...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  if (rounds < 1) {
    std::fprintf(stderr, "trial: ROUNDS must be a positive count\n");
    return 2;
  }
  const char* input = argv[2];
  const std::vector<const char*> programs(argv + 3, argv + argc);  // the reference first
  for (const char* program : programs) evict(program);
  for (const char* program : programs) run_once(program, input);

  std::vector<std::size_t> order(programs.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffle{std::random_device{}()};
  std::vector<std::vector<double>> times(programs.size()), ratios(programs.size());
  std::vector<double> round(programs.size());
  for (int r = 0; r < rounds; ++r) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t i : order) round[i] = run_once(programs[i], input);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      times[i].push_back(round[i]);
      ratios[i].push_back(round[i] / round[0]);
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i)
    std::printf("%s %.4f %.1f\n", programs[i], median(ratios[i]), median(times[i]) * 1e6);
  return 0;
}
