// tribonacci - print term n of 1, 1, 2, 4, 7, 13, 24, ... modulo 100000007.
//
// Input:  one decimal integer n on standard input, as "%d" reads it (white space, an
//         optional sign, digits); anything after it is left unread. Arguments are ignored.
// Output: the term, in decimal, and a newline on standard output; 0 for negative n.
// Exit:   0 on success; 1 with one line "tribonacci: ..." on standard error when the input
//         holds no integer, the integer is outside the 32-bit range, or a read or write fails.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "index_reader.h"
#include "term_evaluator.h"

namespace {

// Reports a failure on standard error and returns the failure status.
int fail(const char* what, const char* reason = nullptr) {
  if (reason)
    std::fprintf(stderr, "tribonacci: %s: %s\n", what, reason);
  else
    std::fprintf(stderr, "tribonacci: %s\n", what);
  return EXIT_FAILURE;
}

}  // namespace

int main() {
  const IndexRead read = read_index(stdin);
  switch (read.status) {
    case ReadStatus::ok:
      break;
    case ReadStatus::no_integer:
      return fail("expected an integer index on standard input");
    case ReadStatus::too_large:
      return fail("index too large (largest is 2147483647)");
    case ReadStatus::too_small:
      return fail("index too small (smallest is -2147483648)");
    case ReadStatus::read_error:
      return fail("cannot read standard input", std::strerror(read.error));
  }
  const auto term = static_cast<int>(f2(read.value));
  // Closing reports what the file system defers to close (NFS, quotas) as well.
  errno = 0;
  if (std::printf("%d\n", term) < 0 || std::fclose(stdout) != 0)
    return fail("write error", std::strerror(errno != 0 ? errno : EIO));
  return EXIT_SUCCESS;
}
