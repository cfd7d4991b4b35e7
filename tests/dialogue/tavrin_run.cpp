/*
 * Runs the program's binary as a child process with its keyboard and console redirected to files,
 * and gives back the exit code and the console bytes. A Workspace supplies the temporary
 * directory: the program runs in its work subdirectory, while the redirection files lie one level
 * above, out of its current directory. Two text helpers then make console bytes comparable between
 * runs and readable in a failure message.
 */
#include "tests/dialogue/tavrin_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace tavrin::testing {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr auto kTimeLimit = std::chrono::seconds(30);

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Waits for the child; kills it when it outlives the limit.
int waitForExit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives -1, as do the time limit and a failing waitpid.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

Workspace::Workspace() {
  std::string pattern = (fs::temp_directory_path() / "tavrin-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  work = root / "work";
  fs::create_directory(work);
}

Workspace::~Workspace() {
  // The error_code overloads keep failures from throwing out of the destructor. Each directory
  // gets its rights before increment descends into it.
  std::error_code ignored;
  // Make every entry removable again, whatever a test did to its rights.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult runRedirected(const Workspace& ws, std::string_view keys, RunOptions options) {
  const fs::path keysFile = ws.root / "keys.in";
  const fs::path consoleFile = ws.root / "console.out";
  writeFile(keysFile, keys);
  // The child opens this file without O_CREAT, so it must exist by then.
  writeFile(consoleFile, "");

  fs::path binary = TAVRIN_BINARY;
  const bool dropRights = options.asOrdinaryUser && geteuid() == 0;
  if (dropRights) {
    // The build tree may not be open to other users; a copy beside the
    // working directory is.
    const fs::path copy = ws.root / "tavrin";
    fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
    binary = copy;
    // mkdtemp gives the directory to its owner alone; the other user must be able to pass through
    // it and create files in work.
    fs::permissions(ws.root, fs::perms(0755));
    fs::permissions(ws.work, fs::perms(0777));
    fs::permissions(copy, fs::perms(0755));
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open(keysFile.c_str(), O_RDONLY);
    const int out = open(consoleFile.c_str(), O_WRONLY | O_TRUNC);
    // Codes 120 to 123 tell which step before the program's start failed; _exit leaves the
    // parent's copied stdio buffers unflushed.
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(120);
    close(in);
    close(out);
    if (chdir(ws.work.c_str()) != 0) _exit(121);
    // The user id goes last: without root's rights the groups could no longer be changed.
    if (dropRights && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(122);
    execl(binary.c_str(), "tavrin", static_cast<char*>(nullptr));
    _exit(123);
  }
  RunResult result;
  result.exitCode = waitForExit(pid);
  result.console = readFile(consoleFile);
  return result;
}

std::string maskAddresses(std::string_view console) {
  constexpr std::string_view kWord = " an Adresse ";
  std::string masked(console);
  std::size_t at = 0;
  while ((at = masked.find(kWord, at)) != std::string::npos) {
    const std::size_t digits = at + kWord.size();
    // Moving on before the checks lets every continue advance the search. For " an Adresse
    // 01AB:23CD" the nine characters become "####:####"; lower-case digits stay unmasked.
    at = digits;
    if (masked.size() < digits + 9 || masked[digits + 4] != ':') continue;
    bool hex = true;
    for (std::size_t i = 0; i < 9; ++i)
      if (i != 4 && !isHex(masked[digits + i])) hex = false;
    if (!hex) continue;
    for (std::size_t i = 0; i < 9; ++i)
      if (i != 4) masked[digits + i] = '#';
  }
  return masked;
}

std::string visible(std::string_view bytes) {
  std::string out;
  // Unsigned, so that byte 0xE4 compares as 228 and prints as \xE4, not as a negative number.
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tavrin::testing
