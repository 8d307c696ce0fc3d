// with_stdout - runs a program with a standard output that fails in a chosen way (Linux).
//
// Usage: with_stdout closed|sealed|close_fails|over_limit PROGRAM [ARG...]   (PROGRAM found on
//        PATH too, so that an emulator can run a program built for another machine)
//   closed       standard output is closed, as "PROGRAM >&-" starts it: writes fail with EBADF
//   sealed       standard output is a memory file sealed against writing: writes fail with EPERM
//   close_fails  writes succeed, but closing descriptor 1 fails with EIO, as a file system that
//                reports errors only at close does (a seccomp filter, kept across exec)
//   over_limit   standard output is a file at the file size limit, with SIGXFSZ ignored, as
//                "trap '' XFSZ; ulimit -f N" leaves a file of N blocks: writes fail with EFBIG
// Exits 77 when this machine cannot make the output asked for, 2 on a usage or exec error.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Makes descriptor 1 a memory file that refuses every write; returns false on failure.
bool seal_stdout() {
  const int fd = memfd_create("sealed-stdout", MFD_ALLOW_SEALING);
  if (fd < 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) return false;
  return dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0;
}

// Makes descriptor 1 a file whose offset is at the file size limit, with SIGXFSZ ignored;
// the limit is 1 MiB, so that standard error, a file too in a test, can still be written.
// Returns false on failure.
bool over_size_limit() {
  constexpr rlim_t limit = 1 << 20;
  const int fd = memfd_create("over-limit-stdout", 0);  // a regular file that needs no path
  const rlimit at{limit, limit};
  return fd >= 0 && lseek(fd, limit, SEEK_SET) == static_cast<off_t>(limit) &&
         dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0 &&
         std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &at) == 0;
}

#if defined(__x86_64__)
constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned arch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned arch = AUDIT_ARCH_ARM;
#elif defined(__s390x__)
constexpr unsigned arch = AUDIT_ARCH_S390X;
#else
constexpr unsigned arch = 0;
#endif

// Makes every close(1) of this process and what it runs fail with EIO; false on failure.
bool fail_close_of_stdout() {
  if (arch == 0) return false;
  // The low 32 bits of the first argument, a 64-bit field.
  constexpr unsigned fd_low =
      offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fd_low),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A way to start the program, and how it is made, for the message when it cannot be.
struct Mode {
  const char* name;
  bool (*make)();
  const char* how;
};

const Mode modes[] = {
    {"closed", [] { return close(STDOUT_FILENO) == 0; }, "close(1)"},
    {"sealed", seal_stdout, "a write-sealed memfd"},
    {"close_fails", fail_close_of_stdout, "a seccomp filter (qemu-user refuses them)"},
    {"over_limit", over_size_limit, "a file at RLIMIT_FSIZE"},
};

// Returns the mode called NAME, or null.
const Mode* find_mode(const char* name) {
  for (const Mode& mode : modes) {
    if (std::strcmp(mode.name, name) == 0) return &mode;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const Mode* mode = argc < 3 ? nullptr : find_mode(argv[1]);
  if (!mode) {
    std::fprintf(stderr,
                 "usage: with_stdout closed|sealed|close_fails|over_limit PROGRAM [ARG...]\n");
    return 2;
  }
  if (!mode->make()) {
    // 77: the test cannot be made here, which the caller reports as skipped.
    std::fprintf(stderr, "with_stdout: cannot make a %s standard output here, with %s: %s\n",
                 mode->name, mode->how, std::strerror(errno));
    return 77;
  }
  execvp(argv[2], argv + 2);
  std::perror("with_stdout: exec");
  return 2;
}
