#include "tests/support/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tavrin::harness {

namespace {

// Serves as both the user id and the group id when `start` gives up root's rights.
constexpr uid_t kNobody = 65534;
// How often a wait looks at what no file descriptor announces (a file that
// grows, the program's state): it also wakes at once on output and the end.
constexpr int kTickMs = 5;
// `reportText` puts this between message and address, and `maskAddresses` finds an address by its
// last words, so the two must change together.
constexpr std::string_view kReportWords = " in Zeile 0 von Modul TAVRIN   an Adresse ";

// Takes the reason from errno, so nothing that may change errno can come between the failed call
// and this one.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Never negative, because poll takes a negative time as "wait for ever". Parts of a millisecond
// are cut off, so 0.9 ms left gives 0, and the cap keeps a very long limit within an int.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// A test writing keys to a program that has ended must see an error, not die.
void ignoreBrokenPipes() {
  // The static's initialiser runs once per process. With the signal ignored, a write to a closed
  // pipe returns an error, which `type` takes as the program having gone.
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// The -1 marks the slot as empty for the `>= 0` checks elsewhere, and makes a second close
// harmless.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// `readAvailable` reads until EAGAIN, so a pipe or terminal it drains must have this flag, or the
// read would block as soon as nothing is left.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
void setCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The descriptor becomes readable when the process ends, so one poll can wait for output and the
// end together. On failure it is -1, and the callers fall back on looking at short intervals.
int openPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// In the child, before the program starts: every signal at its default
// and unblocked, then what the launch ignores and blocks.
void setStartSignals(const Launch& launch) {
  // Exec resets handlers by itself but leaves ignored signals ignored, among them the SIGPIPE of
  // `ignoreBrokenPipes`. The two signals left out cannot be changed.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    if (signalNumber != SIGKILL && signalNumber != SIGSTOP) signal(signalNumber, SIG_DFL);
  for (int signalNumber : launch.ignoredSignals) signal(signalNumber, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signalNumber : launch.blockedSignals) sigaddset(&blocked, signalNumber);
  // Replaces the whole mask rather than adding to it, since a mask inherited from the test's
  // process would last through the exec.
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

// Closes every descriptor from 3 up but those in `kept`.
void closeAllBut(std::vector<int> kept) {
  // Sorted, the kept descriptors leave gaps that can each be closed as one range. With 9, 5 and 7
  // kept, this closes 3 to 4, then 6, then 8, and at the end everything from 10 up.
  std::sort(kept.begin(), kept.end());
  unsigned from = 3;
  for (int fd : kept) {
    // Passes over 0 to 2, duplicates and -1. The comparison is signed so that -1 does not turn
    // into the largest number.
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) syscall(SYS_close_range, from, fd - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  syscall(SYS_close_range, from, ~0U, 0);
}

// Ends the way the job ended: by the same exit code or the same signal.
[[noreturn]] void endLike(int status) {
  // Expects the status of a job that has ended, not of one that was stopped; the waitpid in
  // `runShell` reports no others.
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int signalNumber = WTERMSIG(status);
  // The shell ignores some signals itself, and an ignored or blocked one would not end it. Default
  // action and unblocking must both come before the kill.
  signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signalNumber);
  // Reached only if the signal did not end the process. The code follows the shells' habit, as in
  // `shellStatus`: signal 15 gives 143.
  _exit(128 + signalNumber);
}

// The shell's part under job control, in the job's session: runs the
// program as its job (at a terminal, the foreground job), tells the test its
// pid once the program runs (exec'd, its signals set), moves the terminal between the job's group
// and its own on the test's commands ('b', 'f'; answered by one byte, 0 or the errno), and ends as
// the job ends.
[[noreturn]] void runShell(const Launch& launch, bool terminal, const char* binary,
                           char* const* argv, char* const* envp, int commands, int answers,
                           int report) {
  // While the job leads the terminal, the shell is in a background group, where tcsetpgrp raises
  // SIGTTOU. Unless it is ignored, the shell would be stopped when it takes the terminal back.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  // `go` lets the job start once it leads the terminal; `started` ends at
  // the job's exec, after which its signals are the launch's.
  int go[2];
  int started[2];
  if (pipe2(go, O_CLOEXEC) != 0 || pipe2(started, O_CLOEXEC) != 0) _exit(126);
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // Shell and job both make this call, since either may run first. Either way the group exists
    // before the shell hands it the terminal.
    setpgid(0, 0);
    setStartSignals(launch);
    char byte;
    // Holds the program back until its group leads the terminal. Without this, its first read from
    // there could come too early and stop it with SIGTTIN.
    if (read(go[0], &byte, 1) != 1) _exit(125);
    execve(binary, argv, envp);
    _exit(123);
  }
  setpgid(job, job);
  if (terminal && tcsetpgrp(0, job) != 0) _exit(127);
  if (write(go[1], "g", 1) != 1) _exit(127);
  close(go[0]);
  close(go[1]);
  // The shell's own copy of the write end must go first, or the read below would never see the end
  // of the pipe.
  close(started[1]);
  char none;
  // Nothing is ever written here: the read returns 0 when the job's copy closes. That happens at
  // the exec, but also if the exec fails, and then the job's exit code 123 tells.
  while (read(started[0], &none, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(127);
  close(report);
  const int jobFd = openPidFd(job);
  for (;;) {
    pollfd wanted[2] = {{commands, POLLIN, 0}, {jobFd, POLLIN, 0}};
    // Without a descriptor for the job, poll cannot announce its end, so the loop looks every 10
    // ms instead of sleeping until something happens.
    const int ready = poll(wanted, 2, jobFd >= 0 ? -1 : 10);
    if (ready < 0 && errno != EINTR) _exit(127);
    int status = 0;
    // A merely stopped job is not reported here, since WUNTRACED is not given. The shell goes on
    // taking commands while the job is stopped.
    if (waitpid(job, &status, WNOHANG) == job) endLike(status);
    if (commands >= 0 && (wanted[0].revents & (POLLIN | POLLHUP))) {
      char command = 0;
      const ssize_t got = read(commands, &command, 1);
      if (got <= 0) {
        commands = -1;  // the test has gone: poll ignores the slot from now on
        continue;
      }
      const pid_t group = command == 'b' ? getpgrp() : job;
      // The test waits for exactly one byte per command, so a failure is answered too, with the
      // errno as the byte.
      const unsigned char answer = !terminal                  ? ENOTTY
                                   : tcsetpgrp(0, group) == 0 ? 0
                                                              : static_cast<unsigned char>(errno);
      if (write(answers, &answer, 1) != 1) _exit(127);
    }
  }
}

// The environment of the test with the launch's entries added (an entry
// replaces the test's of the same name).
std::vector<std::string> environmentFor(const Launch& launch) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  for (const std::string& added : launch.environment) {
    // The name keeps its '=', so adding TERM=dumb removes TERM=xterm but leaves TERMINFO=/x alone.
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(entries, [&](const std::string& e) { return e.starts_with(name); });
    entries.push_back(added);
  }
  return entries;
}

// The pointers reach into `texts`, which must stay alive and unchanged until the exec. The null at
// the end is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what `fd` has without waiting; false at its end.
bool readAvailable(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // True means only "nothing more for now". The end of the input and any other error both give
    // false.
    return got < 0 && errno == EAGAIN;
  }
}

// Everything the console and the terminal have now.
void readEverything(Program& p) {
  // A terminal's bytes count as console output only if the console is the terminal. If just the
  // keyboard is one, the echo of typed keys, for example, goes to `atTerminal` and the screen but
  // not to `shown`.
  if (p.master >= 0) {
    std::string bytes;
    readAvailable(p.master, bytes);
    if (!bytes.empty()) {
      p.atTerminal += bytes;
      feedScreen(p.screen, bytes);
      if (p.console == Console::terminal) p.shown += bytes;
    }
  }
  // The end of a file is only its end so far: the program may still add to it. The result is
  // therefore ignored and the descriptor stays open.
  if (p.consoleFd >= 0 && p.console == Console::file) {
    readAvailable(p.consoleFd, p.shown);
  } else if (p.consoleFd >= 0 && p.console == Console::pipe) {
    // At a pipe the end is final. An ended pipe left open would make every later poll return at
    // once, and the waits would spin.
    if (!readAvailable(p.consoleFd, p.shown)) closeFd(p.consoleFd);
  }
}

// Gives nothing while the child still runs. A child can be collected only once, so callers first
// check that `ending` is not set. The time runs up to this call, not to the exact moment of the
// end.
std::optional<Ending> collect(Program& p, bool block) {
  int status = 0;
  rusage usage{};
  pid_t done;
  do done = wait4(p.pid, &status, block ? 0 : WNOHANG, &usage);
  while (done < 0 && errno == EINTR);
  if (done != p.pid) return std::nullopt;
  Ending ending;
  if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.killedBy = WTERMSIG(status);
  ending.peakRssKb = usage.ru_maxrss;
  ending.seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
  return ending;
}

// What the child wrote before it ended can still be read afterwards. Because of the last read
// here, whoever finds `ending` set finds that output in `shown` as well.
void noteEnd(Program& p, Ending ending) {
  p.ending = ending;
  closeFd(p.pidFd);
  readEverything(p);  // the last words
}

// Under job control the job is killed before the shell, as killing only the shell would leave the
// job running. The blocking `collect` then returns an ending, provided the child was not collected
// before.
void killHung(Program& p) {
  if (p.program > 0 && p.program != p.pid) kill(p.program, SIGKILL);
  kill(p.pid, SIGKILL);
  Ending ending = *collect(p, true);
  ending.hung = true;
  noteEnd(p, ending);
}

// A console file is left out because poll calls a regular file ready at all times, so no wait
// would ever sleep. Its growth is noticed at the next tick instead.
void addPollFds(const Program& p, std::vector<pollfd>& fds) {
  if (p.master >= 0) fds.push_back({p.master, POLLIN, 0});
  if (p.consoleFd >= 0 && p.console == Console::pipe) fds.push_back({p.consoleFd, POLLIN, 0});
  if (p.pidFd >= 0 && !p.ending) fds.push_back({p.pidFd, POLLIN, 0});
}

// Reads what there is, and notes the end when the child has ended.
void takeNews(Program& p) {
  readEverything(p);
  // Once `ending` is set the pid is free and may come to belong to another process, so it must not
  // be waited for again.
  if (!p.ending && p.pid > 0)
    if (auto ending = collect(p, false)) noteEnd(p, *ending);
}

// Waits at most `waitMs` for news from the program, then takes it.
void pump(Program& p, int waitMs) {
  std::vector<pollfd> fds;
  addPollFds(p, fds);
  if (waitMs > 0) poll(fds.data(), fds.size(), waitMs);
  takeNews(p);
}

void commandShell(Program& p, char command) {
  if (p.shellCommands < 0) throw std::logic_error("the program runs without job control");
  if (p.master < 0) throw std::logic_error("the program runs without a terminal");
  if (write(p.shellCommands, &command, 1) != 1) fail("the shell's stand-in");
  pollfd wanted{p.shellAnswers, POLLIN, 0};
  if (poll(&wanted, 1, static_cast<int>(kLimit.count())) != 1) fail("the shell's stand-in");
  unsigned char answer = 0;
  if (read(p.shellAnswers, &answer, 1) != 1) fail("the shell's stand-in");
  // The byte is the errno from the shell's process. It is put into errno here so that `fail` can
  // word it.
  if (answer != 0) {
    errno = answer;
    fail("tcsetpgrp");
  }
}

// Goes into the names of the keyboard and console files, so that several programs started in one
// scratch directory do not share them.
int gRunNumber = 0;

}  // namespace

fs::path tavrinBinary() { return TAVRIN_BINARY; }
fs::path consoleDriverBinary() { return CONSOLE_DRIVER; }
fs::path diskDriverBinary() { return DISK_DRIVER; }
fs::path failingAllocationBinary() { return FAILING_ALLOCATION_BINARY; }
fs::path makeCorpusBinary() { return MAKE_CORPUS_BINARY; }

// ---- files ---------------------------------------------------------------------

std::string readBytes(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string());
  std::string bytes;
  // The size only saves reallocations. The loop reads to the real end, so a file that grows, or
  // one under /proc that gives its size as 0, is read whole too.
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  char piece[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got > 0) {
      bytes.append(piece, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      close(fd);
      throw std::runtime_error("cannot read " + path.string());
    }
  }
  close(fd);
  return bytes;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A missing file gives -1, which keeps it apart from an empty one with 0.
long long sizeOf(const fs::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "tavrin-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  // mkdtemp writes the final name into `pattern`, so the path may be taken from it only after the
  // call.
  root = pattern;
  // Keyboard files, console files and the copied binary go into `root`. A snapshot of `work`
  // therefore does not see them.
  work = root / "work";
  fs::create_directory(work);
}

Scratch::~Scratch() {
  // A directory gets its rights back before the increment opens it, so one that a test locked is
  // entered as well. Links are passed over because a change of rights would follow them to their
  // targets. Errors are dropped, as a destructor must not throw.
  std::error_code ignored;
  // Every entry removable again, whatever a test did to its rights.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

DirectorySnapshot snapshotOf(const fs::path& directory) {
  DirectorySnapshot snapshot;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    // is_regular_file follows links, so a link to a plain file has to be ruled out separately.
    // Links, directories and the like are kept by name only, and subdirectories are not entered.
    if (entry.is_regular_file() && !entry.is_symlink())
      snapshot.files[name] = readBytes(entry.path());
    else
      snapshot.others.insert(name);
  }
  return snapshot;
}

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

::testing::AssertionResult keptIntact(const DirectorySnapshot& before, const fs::path& directory,
                                      const std::set<std::string>& mayAppear) {
  const DirectorySnapshot after = snapshotOf(directory);
  for (const auto& [name, bytes] : before.files) {
    const auto found = after.files.find(name);
    if (found == after.files.end())
      return ::testing::AssertionFailure() << name << " is gone or no plain file any more";
    if (found->second != bytes)
      return ::testing::AssertionFailure() << name << " changed: " << bytes.size()
                                           << " bytes before, " << found->second.size() << " after";
  }
  for (const std::string& name : before.others)
    if (!after.others.count(name)) return ::testing::AssertionFailure() << name << " is gone";
  // Names in `mayAppear` are allowed but not required: none of them has to exist afterwards.
  for (const std::string& name : namesIn(directory)) {
    if (before.files.count(name) || before.others.count(name) || mayAppear.count(name)) continue;
    return ::testing::AssertionFailure() << "a new entry " << name << " was left behind";
  }
  return ::testing::AssertionSuccess();
}

void makeCorpus(const fs::path& path, std::string_view size) {
  // Both strings are made before the fork, so that the child does little more than system calls
  // before its exec.
  const std::string argument(size);
  const std::string binary = makeCorpusBinary().string();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(120);
    execl(binary.c_str(), "make_corpus", argument.c_str(), static_cast<char*>(nullptr));
    _exit(123);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("make_corpus " + argument + " failed");
}

// ---- the error report --------------------------------------------------------

std::string reportText(std::string_view message) {
  // The address is already in masked form, so this text matches only output that has gone through
  // `maskAddresses`.
  return "\r\n" + std::string(message) + std::string(kReportWords) + "####:####\r\n";
}

std::string maskAddresses(std::string_view text) {
  constexpr std::string_view kWord = " an Adresse ";
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::string masked(text);
  std::size_t at = 0;
  while ((at = masked.find(kWord, at)) != std::string::npos) {
    const std::size_t digits = at + kWord.size();
    // Moves past the word before the checks, so that a `continue` cannot find the same place
    // again.
    at = digits;
    // An address is four digits, a colon and four digits, nine characters in all. For the word at
    // 30 the digits begin at 42, the text must be at least 51 long, and the colon must be at 46.
    // 1A2B:00FF then becomes ####:####; lower-case digits do not count.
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

::testing::AssertionResult isReport(std::string_view text, std::string_view message) {
  const std::string masked = maskAddresses(text);
  const std::string report = reportText(message);
  // Accepts the report with its line breaks at both ends or with neither; the substr cuts two
  // characters from each end.
  if (masked == report || masked == report.substr(2, report.size() - 4))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "not the report of \"" << visible(message) << "\": \"" << visible(text) << "\"";
}

::testing::AssertionResult endsWithReport(std::string_view console, std::string_view message) {
  if (maskAddresses(console).ends_with(reportText(message))) return ::testing::AssertionSuccess();
  // Shows at most the last 120 bytes, with the addresses unmasked: of a console of 500 bytes,
  // those from 380 on.
  const std::string_view last = console.substr(console.size() > 120 ? console.size() - 120 : 0);
  return ::testing::AssertionFailure()
         << "the console does not end with the report of \"" << visible(message)
         << "\"; it ends with \"" << visible(last) << "\"";
}

std::string visible(std::string_view bytes) {
  std::string out;
  // Taken as unsigned, a byte such as 0xE4 prints as \xE4. A line feed is shown as \n and also
  // breaks the line, so long output stays readable.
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

// ---- starting a program ---------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  out << "exit code " << ending.exitCode;
  if (ending.killedBy) out << ", killed by signal " << ending.killedBy;
  if (ending.hung) out << ", hung";
  return out << ", " << ending.seconds << " s, peak RSS " << ending.peakRssKb << " kB";
}

int shellStatus(const Ending& ending) {
  return ending.killedBy ? 128 + ending.killedBy : ending.exitCode;
}

// A test that leaves early, by a failed assertion or an exception, must not leave the program
// running. `keysFd` and `consoleFd` may be the same descriptor as `master`, which must be closed
// only once.
Program::~Program() {
  if (pid > 0 && !ending) {
    if (program > 0 && program != pid) kill(program, SIGKILL);
    kill(pid, SIGKILL);
    collect(*this, true);
  }
  for (int* fd : {&keysFd, &consoleFd, &master, &slave, &pidFd, &shellCommands, &shellAnswers})
    if (*fd >= 0 && !(fd == &consoleFd && consoleFd == master) &&
        !(fd == &keysFd && keysFd == master))
      close(*fd);
}

// Expects a fresh `p`, since its descriptors are overwritten without being closed. They are stored
// as soon as they are opened, so the destructor of `p` closes them if a later step throws.
void start(Program& p, const Scratch& scratch, const Launch& launch) {
  ignoreBrokenPipes();
  const bool terminal =
      launch.keyboard == Keyboard::terminal || launch.console == Console::terminal;
  const fs::path directory = launch.directory.empty() ? scratch.work : launch.directory;
  const int number = ++gRunNumber;
  p.keyboard = launch.keyboard;
  p.console = launch.console;

  fs::path binary = launch.binary;
  // When the test does not run as root, `asNobody` changes nothing and the program keeps the
  // test's own rights.
  const bool dropRights = launch.asNobody && geteuid() == 0;
  if (dropRights) {
    // The build tree may be closed to other users; a copy in the scratch
    // root is not.
    const fs::path copy = scratch.root / binary.filename();
    if (!fs::exists(copy)) fs::copy_file(binary, copy);
    fs::permissions(copy, fs::perms(0755));
    // mkdtemp gives the directory to its owner alone, so without this the other user could not
    // reach the copy. The working directory is opened fully so that the program can create files
    // there.
    fs::permissions(scratch.root, fs::perms(0755));
    fs::permissions(directory, fs::perms(0777));
    binary = copy;
  }

  if (terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.rows);
    size.ws_col = static_cast<unsigned short>(launch.columns);
    if (openpty(&p.master, &p.slave, nullptr, nullptr, &size) != 0) fail("openpty");
    setCloseOnExec(p.master);
    setCloseOnExec(p.slave);
    // Taken before the program exists, as the state that `settingsAsBefore` later compares with.
    if (tcgetattr(p.slave, &p.before) != 0) fail("the terminal's settings");
    if (launch.keyboard == Keyboard::terminal && !launch.keys.empty() &&
        write(p.master, launch.keys.data(), launch.keys.size()) !=
            static_cast<ssize_t>(launch.keys.size()))
      fail("typing ahead");
    // Only after typing ahead, so that the write above still waits for room instead of giving up
    // with EAGAIN.
    setNonBlocking(p.master);
    p.screen = makeScreen(launch.rows, launch.columns);
  }

  int input = -1;
  switch (launch.keyboard) {
    case Keyboard::file: {
      const fs::path path = scratch.root / ("keys-" + std::to_string(number) + ".in");
      writeBytes(path, launch.keys);
      input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (input < 0) fail("the keyboard file");
      break;
    }
    case Keyboard::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
      input = ends[0];
      p.keysFd = ends[1];
      // A full pipe must not block the test: `type` has to go on reading the program's output
      // meanwhile.
      setNonBlocking(p.keysFd);
      break;
    }
    case Keyboard::terminal:
      input = p.slave;
      p.keysFd = p.master;
      break;
  }
  int output = -1;
  switch (launch.console) {
    case Console::file: {
      const fs::path path = scratch.root / ("console-" + std::to_string(number) + ".out");
      output = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // Opened a second time rather than duplicated, so that it has its own position and reading
      // does not move the place where the program writes.
      p.consoleFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (output < 0 || p.consoleFd < 0) fail("the console file");
      break;
    }
    case Console::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
      p.consoleFd = ends[0];
      output = ends[1];
      setNonBlocking(p.consoleFd);
      break;
    }
    case Console::terminal:
      output = p.slave;
      p.consoleFd = p.master;
      break;
  }
  // `commands` runs from the test to the shell. `answers` and `report` run back, the latter once,
  // with the job's pid.
  int commands[2] = {-1, -1};
  int answers[2] = {-1, -1};
  int report[2] = {-1, -1};
  if (launch.jobControl && (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0 ||
                            pipe2(report, O_CLOEXEC) != 0))
    fail("pipe");

  // Everything the child needs, made before the fork.
  std::vector<std::string> arguments = {binary.filename().string()};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> environment = environmentFor(launch);
  std::vector<char*> envp = pointersTo(environment);
  const std::string binaryPath = binary.string();

  p.started = Clock::now();
  p.pid = fork();
  if (p.pid < 0) fail("fork");
  // A step that fails in the child shows up as an exit code: 120 for the streams, 121 for the
  // directory, 122 for the rights, 123 for the exec, 124 for a limit. _exit keeps the child from
  // running the test's exit handlers and flushing its buffers.
  if (p.pid == 0) {
    // Only the leader of a session without a terminal can take one as its controlling terminal, so
    // this has to come before TIOCSCTTY.
    if ((terminal || launch.jobControl) && setsid() < 0) _exit(126);
    if (terminal && ioctl(p.slave, TIOCSCTTY, 0) != 0) _exit(126);
    // The copies made by dup2 stay open across the exec, unlike the originals. Descriptor 2
    // remains the test's own.
    if (dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(120);
    if (chdir(directory.c_str()) != 0) _exit(121);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Set while the child still has its old rights, because raising a hard limit takes privilege.
    // Soft and hard limit get the same value.
    for (const Limit& limit : launch.limits) {
      const rlimit value{limit.value, limit.value};
      if (setrlimit(limit.resource, &value) != 0) _exit(124);
    }
    // The user id goes last: after it the process would no longer have the right to change its
    // groups.
    if (dropRights && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(122);
    if (launch.jobControl) {
      // No exec before the job's: only what the stand-in uses stays open.
      closeAllBut({commands[0], answers[1], report[1]});
      runShell(launch, terminal, binaryPath.c_str(), argv.data(), envp.data(), commands[0],
               answers[1], report[1]);
    }
    setStartSignals(launch);
    execve(binaryPath.c_str(), argv.data(), envp.data());
    _exit(123);
  }
  // The test must not keep the child's ends. With the write end of the console pipe still open
  // here, its end would never be seen. The slave stays open for looking at the settings and the
  // unread keys.
  if (input != p.slave) close(input);
  if (output != p.slave) close(output);
  p.pidFd = openPidFd(p.pid);
  p.program = p.pid;
  if (launch.jobControl) {
    close(commands[0]);
    close(answers[1]);
    // With this end closed, a shell that dies early makes the read below return 0 instead of
    // waiting for ever.
    close(report[1]);
    p.shellCommands = commands[1];
    p.shellAnswers = answers[0];
    // Blocks until the job has exec'd, so signals sent after `start` meet the program with its own
    // signal settings.
    const ssize_t got = read(report[0], &p.program, sizeof p.program);
    close(report[0]);
    if (got != static_cast<ssize_t>(sizeof p.program)) {
      // The field may hold part of a pid after a short read, and the destructor would send a
      // signal to that number.
      p.program = p.pid;
      fail("the job's start");
    }
  }
  if (launch.keyboard == Keyboard::pipe && !launch.keys.empty()) type(p, launch.keys);
}

RunResult runToEnd(const Scratch& scratch, const Launch& launch, std::chrono::milliseconds limit) {
  Program program;
  start(program, scratch, launch);
  RunResult run;
  run.ending = waitForEnd(program, limit);
  run.console = program.shown;
  return run;
}

// ---- the keyboard and the console -------------------------------------------------

void type(Program& p, std::string_view keys) {
  if (p.keyboard == Keyboard::file) throw std::logic_error("a keyboard file takes no keys");
  // Noted before the first key is written, so that `isReading` can tell a read begun after these
  // keys from one that was already waiting for them.
  p.readsBeforeKeys = readCalls(p.program);
  const auto deadline = Clock::now() + kLimit;
  while (!keys.empty() && p.keysFd >= 0 && !p.ending) {
    const ssize_t written = write(p.keysFd, keys.data(), keys.size());
    if (written > 0) {
      keys.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return;  // the program has gone; its ending tells
    if (Clock::now() > deadline) throw std::runtime_error("the keyboard stays full");
    std::vector<pollfd> fds{{p.keysFd, POLLOUT, 0}};
    // Output is watched along with the keyboard. A program stuck on writing to a full console
    // would never get to its keys if nobody read what it wrote.
    addPollFds(p, fds);
    poll(fds.data(), fds.size(), kTickMs);
    takeNews(p);
  }
}

// Closing the pipe is how the program comes to see the end of its input. At a terminal the
// descriptor is `master`, which also carries the output and so stays open.
void closeKeys(Program& p) {
  if (p.keyboard == Keyboard::pipe) closeFd(p.keysFd);
}

// Anything not yet read is lost to `shown`, and the program's later writes fail if nobody else
// holds the read end.
void closeConsole(Program& p) {
  if (p.console == Console::pipe) closeFd(p.consoleFd);
}

// ---- bounded waits -------------------------------------------------------------

bool waitFor(Program& p, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  takeNews(p);
  while (!done()) {
    // Asks once more at the end, since the last news may have met the condition just as the
    // program ended or the time ran out. Even a limit of 0 gets a proper look.
    if (p.ending || Clock::now() > deadline) return done();
    pump(p, std::min(kTickMs, millisecondsLeft(deadline)));
  }
  return true;
}

bool waitForText(Program& p, std::string_view text, std::size_t from,
                 std::chrono::milliseconds limit) {
  return waitFor(
      p, [&] { return p.shown.size() >= from && p.shown.find(text, from) != std::string::npos; },
      limit);
}

bool waitForScreen(Program& p, std::string_view text, std::chrono::milliseconds limit) {
  return waitFor(
      p, [&] { return screenShows(p.screen, text); }, limit);
}

bool waitForRow(Program& p, int row, std::string_view text, std::chrono::milliseconds limit) {
  return waitFor(
      p, [&] { return rowText(p.screen, row) == text; }, limit);
}

bool waitUntilReading(Program& p, std::chrono::milliseconds limit) {
  if (!waitFor(
          p, [&] { return isReading(p); }, limit))
    return false;
  takeNews(p);  // it wrote everything before it began to read
  return true;
}

Ending waitForEnd(Program& p, std::chrono::milliseconds limit) {
  // Afterwards `ending` is set in either case: the program ended by itself, or it was killed and
  // its ending is marked `hung`.
  if (!waitFor(
          p, [&] { return p.ending.has_value(); }, limit))
    killHung(p);
  return *p.ending;
}

void waitForEnds(std::span<Program> programs, std::chrono::milliseconds limit) {
  // One deadline for all the programs together, not one for each.
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Built anew in each round, because `takeNews` may have closed descriptors since the last one.
    std::vector<pollfd> fds;
    bool running = false;
    for (Program& p : programs) {
      takeNews(p);
      if (!p.ending) running = true;
      addPollFds(p, fds);
    }
    if (!running) return;
    if (Clock::now() > deadline) break;
    poll(fds.data(), fds.size(), std::min(kTickMs, millisecondsLeft(deadline)));
  }
  for (Program& p : programs)
    if (!p.ending) killHung(p);
}

// ---- the program's state -------------------------------------------------------

std::optional<Blocked> blockedIn(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Missing permission is an error of its own. Treated as "not blocked", it would only make each
  // wait run out its time without a reason.
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fail("the tests may not look at " + path);
  if (fd < 0) return std::nullopt;  // the process has gone
  char text[256];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got < 0 && (errno == EACCES || errno == EPERM)) fail("the tests may not look at " + path);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  std::istringstream in(text);
  std::string number, first;
  // A running process gives the single word "running", so the second extraction fails and the
  // answer is "not blocked".
  if (!(in >> number >> first) || number == "running") return std::nullopt;
  Blocked blocked;
  blocked.number = std::strtol(number.c_str(), nullptr, 10);
  // The kernel writes -1 for a process that is blocked outside a system call.
  if (blocked.number < 0) return std::nullopt;
  // The call's number is decimal but its arguments are hexadecimal. On x86-64 a line beginning "0
  // 0x0" is a read from descriptor 0.
  blocked.firstArgument = static_cast<long>(std::strtoul(first.c_str(), nullptr, 16));
  return blocked;
}

bool isReading(const Program& p) {
  if (p.ending || p.keyboard == Keyboard::file) return false;
  const auto readingKeys = [&] {
    const std::optional<Blocked> blocked = blockedIn(p.program);
    return blocked && blocked->number == SYS_read && blocked->firstArgument == 0;
  };
  // One and the same read, blocked before and after the look at the keys:
  // no read call ended in between.
  const unsigned long long readsBefore = readCalls(p.program);
  // The kernel counts a read when it returns. If `type` noted 7 while the program was waiting in a
  // read, the keys end that read and the count becomes 8; until then the old read must not pass
  // for a new one.
  if (readsBefore <= p.readsBeforeKeys || !readingKeys()) return false;
  int unread = 0;
  if (p.keyboard == Keyboard::terminal) {
    // A look at the slave side first moves keys still on their way through
    // the terminal's buffers to where the count sees them.
    pollfd look{p.slave, POLLIN, 0};
    poll(&look, 1, 0);
    if (ioctl(p.slave, FIONREAD, &unread) != 0) return false;
  } else if (p.keysFd >= 0 && ioctl(p.keysFd, FIONREAD, &unread) != 0) {
    return false;
  }
  // Unread keys mean the blocked read is about to return, so the program is not yet waiting for
  // more.
  return unread == 0 && readingKeys() && readCalls(p.program) == readsBefore;
}

unsigned long long readCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string word;
  while (in >> word) {
    if (word == "syscr:") {
      unsigned long long count = 0;
      in >> count;
      return count;
    }
  }
  // Also the result when the process has gone. `isReading` then says no, because 0 can never
  // exceed the noted count.
  return 0;
}

bool isStopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The state follows the command name in parentheses.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() &&
         (line[nameEnd + 2] == 'T' || line[nameEnd + 2] == 't');
}

// ---- the terminal --------------------------------------------------------------

struct termios terminalSettings(const Program& p) {
  struct termios now {};
  // Asks the test's own slave descriptor, so the settings can still be read after the program has
  // ended.
  if (p.slave < 0 || tcgetattr(p.slave, &now) != 0) fail("the terminal's settings");
  return now;
}

// Looks at line-by-line input alone; echo and the other flags are not considered.
bool inRawMode(const Program& p) { return !(terminalSettings(p).c_lflag & ICANON); }

::testing::AssertionResult sameSettings(const struct termios& was, const struct termios& now) {
  auto result = ::testing::AssertionSuccess();
  bool same = true;
  const auto differs = [&](const char* field, unsigned long a, unsigned long b) {
    if (a == b) return;
    // Only the first difference swaps in a failure. Doing so again would throw away the
    // differences already written to it.
    if (same) result = ::testing::AssertionFailure();
    same = false;
    result << field << " was 0" << std::oct << a << ", is 0" << b << std::dec << "; ";
  };
  differs("c_iflag", was.c_iflag, now.c_iflag);
  differs("c_oflag", was.c_oflag, now.c_oflag);
  differs("c_cflag", was.c_cflag, now.c_cflag);
  differs("c_lflag", was.c_lflag, now.c_lflag);
  differs("c_line", was.c_line, now.c_line);
  for (std::size_t i = 0; i < NCCS; ++i) differs("c_cc", was.c_cc[i], now.c_cc[i]);
  differs("input speed", cfgetispeed(&was), cfgetispeed(&now));
  differs("output speed", cfgetospeed(&was), cfgetospeed(&now));
  return result;
}

::testing::AssertionResult settingsAsBefore(const Program& p) {
  return sameSettings(p.before, terminalSettings(p));
}

void resizeTerminal(Program& p, int rows, int columns) {
  if (p.master < 0) throw std::logic_error("the program runs without a terminal");
  takeNews(p);  // what it wrote so far, at the old size
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the foreground group of a changed size by SIGWINCH. Nothing is read between
  // here and the change of the screen, so what the program draws in answer meets the new size.
  if (ioctl(p.master, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  resizeScreen(p.screen, rows, columns);
}

// The job is not stopped by this itself. If it reads from the terminal while in the background,
// though, SIGTTIN by default stops it, which `isStopped` can show.
void toBackground(Program& p) { commandShell(p, 'b'); }
void toForeground(Program& p) { commandShell(p, 'f'); }

}  // namespace tavrin::harness
