// errno_text - prints the C library's message for an errno name, so that tests expect the
// platform's own wording rather than a copy of it.
//
// Usage: errno_text ENOSPC|EBADF|EPERM|EISDIR|EIO|EFBIG
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const struct {
    const char* name;
    int code;
  } known[] = {{"ENOSPC", ENOSPC}, {"EBADF", EBADF}, {"EPERM", EPERM},
               {"EISDIR", EISDIR}, {"EIO", EIO},     {"EFBIG", EFBIG}};
  if (argc != 2) return 2;
  for (const auto& k : known) {
    if (std::strcmp(argv[1], k.name) == 0) {
      std::printf("%s\n", std::strerror(k.code));
      return 0;
    }
  }
  return 2;
}
