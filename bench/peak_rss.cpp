// Runs a program and writes its peak resident memory in KiB to a file:
//   peak_rss <result file> <program> [arguments...]
// The kernel keeps a process's peak across exec, so a program started
// straight from a large parent (the benchmark's Python) reports the parent's
// memory as its own. This launcher is small: the child it forks starts from
// its few pages, and the peak it reads with wait4 is the program's. Standard
// input and output pass through; the exit code is the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_rss <result file> <program> [arguments...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  FILE* result = std::fopen(argv[1], "w");
  if (!result) return 2;
  std::fprintf(result, "%ld\n", usage.ru_maxrss);
  std::fclose(result);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
