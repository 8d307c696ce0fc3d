// with_stdout - runs a program with a standard output that fails in a chosen way (Linux).
//
// Usage: with_stdout closed|sealed PROGRAM [ARG...]
//   closed  standard output is closed, as "PROGRAM >&-" starts it: writes fail with EBADF
//   sealed  standard output is a memory file sealed against writing: writes fail with EPERM
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Makes descriptor 1 a memory file that refuses every write; returns false on failure.
bool seal_stdout() {
  const int fd = memfd_create("sealed-stdout", MFD_ALLOW_SEALING);
  if (fd < 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) return false;
  return dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: with_stdout closed|sealed PROGRAM [ARG...]\n");
    return 2;
  }
  const bool ready = std::strcmp(argv[1], "closed") == 0   ? close(STDOUT_FILENO) == 0
                     : std::strcmp(argv[1], "sealed") == 0 ? seal_stdout()
                                                           : false;
  if (!ready) {
    std::fprintf(stderr, "with_stdout: cannot make a %s standard output\n", argv[1]);
    return 2;
  }
  execv(argv[2], argv + 2);
  std::perror("with_stdout: exec");
  return 2;
}
