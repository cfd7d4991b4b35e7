/*
 * Runs the program under test as a separate process, with its keyboard and console on pipes or on
 * a pseudo terminal, and measures how it ended. A start function forks the child and fills in the
 * caller's structure; the wait functions then move console output into `shown` while they poll a
 * condition, and collect the process into `ending`. Once `ending` is set it stands for the run,
 * because a process can be collected a single time. A wait for the end that runs out kills the
 * child and marks it hung, and the destructors do the same for a child not yet collected. The rest
 * supports such runs: scratch directories, directory snapshots, checks of terminal settings and
 * error reports, and byte-exact file access.
 */
#include "tests/reliability/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

namespace tavrin::reliability {

namespace {

using Clock = std::chrono::steady_clock;

// Serves as both the user id and the group id when a child gives up root.
constexpr uid_t kNobody = 65534;
// The signals a test sends or the program meets; the child starts with each
// at its default whatever the test process does with it.
constexpr int kChildDefaults[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

// Call it directly after the failing call: the message is taken from errno, which later calls may
// overwrite.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A test writing keys to a child that has ended must see an error, not die.
void ignoreBrokenPipes() {
  // The static's initializer runs once per process, so repeated starts cost nothing. An ignored
  // signal stays ignored through fork and exec, which is why the child has to undo this in
  // resetSignals.
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// In the child, before exec: the signals at their defaults, none blocked.
void resetSignals() {
  for (int signalNumber : kChildDefaults) signal(signalNumber, SIG_DFL);
  sigset_t none;
  // The signal mask also survives exec, so a signal blocked in the test process would otherwise
  // stay blocked in the program.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Reads what `fd` has within `waitMs`; false at its end (or an error).
bool drain(int fd, std::string& into, int waitMs) {
  pollfd wanted{fd, POLLIN, 0};
  const int ready = poll(&wanted, 1, waitMs);
  // Nothing came within the wait, or poll was interrupted. The stream counts as still open, and
  // the callers' loops try again until their deadline.
  if (ready <= 0) return true;
  char buffer[65536];
  // poll also reports a closed other end as ready; read then yields 0 on a pipe, which becomes
  // false below.
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Collects a child that has ended, or reports that it has not.
std::optional<Ending> reap(pid_t pid, Clock::time_point started, bool block) {
  int status = 0;
  rusage usage{};
  pid_t done;
  // wait4 gives the resource usage of this one child along with its status. With WNOHANG it
  // returns 0 while the child still runs, which ends as nullopt below.
  do done = wait4(pid, &status, block ? 0 : WNOHANG, &usage);
  while (done < 0 && errno == EINTR);
  if (done != pid) return std::nullopt;
  Ending ending;
  if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.killedBy = WTERMSIG(status);
  // Linux gives this value in kilobytes.
  ending.peakRssKb = usage.ru_maxrss;
  ending.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return ending;
}

// The pid must be a child not yet collected, since the result of reap is dereferenced unchecked.
// SIGKILL can be neither caught nor ignored, so the blocking wait comes to an end.
Ending killHung(pid_t pid, Clock::time_point started) {
  kill(pid, SIGKILL);
  Ending ending = *reap(pid, started, true);
  ending.hung = true;
  return ending;
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "tavrin-reliability-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the path is taken from `pattern`
  // afterwards.
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  root = pattern;
  work = root / "work";
  fs::create_directory(work);
}

// A test may have taken rights away from its files. The owner's rights are given back to an entry
// before the iterator steps into it, so that closed directories can be entered and emptied. Errors
// go to `ignored` because a destructor must not throw.
Scratch::~Scratch() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

// Looks at the top level of the directory. Plain files are kept with their bytes; symbolic links,
// directories and the like by name alone. The extra symlink test is needed because is_regular_file
// follows a link to its target.
DirectorySnapshot snapshotOf(const fs::path& directory) {
  DirectorySnapshot snapshot;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !entry.is_symlink())
      snapshot.files[name] = readBytes(entry.path());
    else
      snapshot.others.insert(name);
  }
  return snapshot;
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
  // The names of both kinds are joined to find newcomers. With A before, A and B after, and B in
  // `mayAppear`, the check passes; without B there it fails. A name in `mayAppear` need not turn
  // up.
  std::set<std::string> all;
  for (const auto& entry : after.files) all.insert(entry.first);
  all.insert(after.others.begin(), after.others.end());
  for (const std::string& name : all) {
    if (before.files.count(name) || before.others.count(name) || mayAppear.count(name)) continue;
    return ::testing::AssertionFailure() << "a new entry " << name << " was left behind";
  }
  return ::testing::AssertionSuccess();
}

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  out << "exit code " << ending.exitCode;
  if (ending.killedBy) out << ", killed by signal " << ending.killedBy;
  if (ending.hung) out << ", hung";
  return out << ", " << ending.seconds << " s, peak RSS " << ending.peakRssKb << " kB";
}

Child::~Child() {
  if (pid > 0 && !ending) killHung(pid, started);
  if (keys >= 0) close(keys);
  if (console >= 0) close(console);
}

void startProgram(Child& child, const fs::path& workDirectory, const fs::path& scratch,
                  const ChildOptions& options) {
  ignoreBrokenPipes();
  fs::path binary = TAVRIN_BINARY;
  // Changing the user takes root; a test process that is not root already runs as an ordinary
  // user.
  const bool dropRights = options.asNobody && geteuid() == 0;
  if (dropRights) {
    // The build tree may be closed to other users; a copy in the scratch
    // directory is not.
    const fs::path copy = scratch / "tavrin";
    fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0755));
    // mkdtemp creates the directory for its owner alone, so other users could not reach the copy
    // inside. The work directory is opened for writing too, so that the program can create files
    // there.
    fs::permissions(scratch, fs::perms(0755));
    fs::permissions(workDirectory, fs::perms(0777));
    binary = copy;
  }

  int keysPipe[2] = {-1, -1};
  int keysFile = -1;
  // With a keys file the program reads to the file's end, and `child.keys` is not set here.
  // Otherwise the keyboard is a pipe that stays open until closeKeys.
  if (options.keysFile) {
    const fs::path path = scratch / "keys.in";
    writeBytes(path, *options.keysFile);
    keysFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (keysFile < 0) fail("open keys");
  } else if (pipe2(keysPipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  int consolePipe[2];
  // Close-on-exec keeps the program from inheriting the spare pipe ends. If it held the write end
  // of its own keyboard, closing the keys would not give it an end of file. The copies made by
  // dup2 do not carry the flag and stay open.
  if (pipe2(consolePipe, O_CLOEXEC) != 0) fail("pipe");

  child.started = Clock::now();
  child.pid = fork();
  if (child.pid < 0) fail("fork");
  if (child.pid == 0) {
    // Comes before the file size options below, which would otherwise be reset to the default
    // again.
    resetSignals();
    const int in = keysFile >= 0 ? keysFile : keysPipe[0];
    // A distinct exit code marks the setup step that failed: 120 redirection, 121 directory, 122
    // rights, 123 exec, 124 limit. _exit leaves without running the test process's exit handlers
    // or flushing its copied buffers.
    if (dup2(in, 0) < 0 || dup2(consolePipe[1], 1) < 0) _exit(120);
    if (chdir(workDirectory.c_str()) != 0) _exit(121);
    // The groups go first: after setuid the process no longer has the right to change them.
    if (dropRights && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(122);
    if (options.fileSizeLimit) {
      // Soft and hard limit are set alike, so an ordinary user cannot raise it again. A write
      // beyond it raises SIGXFSZ, which kills by default; when the signal is ignored or blocked,
      // the write fails with EFBIG instead.
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    }
    if (options.fileSizeSignal == FileSizeSignal::ignored) signal(SIGXFSZ, SIG_IGN);
    if (options.fileSizeSignal == FileSizeSignal::blocked) {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGXFSZ);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
    }
    execl(binary.c_str(), "tavrin", static_cast<char*>(nullptr));
    _exit(123);
  }
  // As long as the test held this write end, the console would not come to its end and drain could
  // not report it.
  close(consolePipe[1]);
  child.console = consolePipe[0];
  if (keysFile >= 0) close(keysFile);
  if (keysPipe[0] >= 0) {
    // With the test's read end closed, typing to a program that has ended fails with EPIPE instead
    // of filling a pipe nobody reads.
    close(keysPipe[0]);
    child.keys = keysPipe[1];
  }
}

void typeKeys(Child& child, std::string_view keys) {
  if (child.keys < 0) return;
  while (!keys.empty()) {
    const ssize_t written = write(child.keys, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the child has gone; its ending will tell
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

void closeKeys(Child& child) {
  if (child.keys >= 0) close(child.keys);
  // Forgetting the number keeps the destructor from closing a descriptor that has since been
  // reused.
  child.keys = -1;
}

void closeConsole(Child& child) {
  if (child.console >= 0) close(child.console);
  child.console = -1;
}

// Reads the console in slices of 10 ms between checks of `done`. At the deadline or after the end,
// `done` is asked one last time, so output that came with the last read still counts.
bool waitUntil(Child& child, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (child.ending || Clock::now() > deadline) return done();
    if (child.console >= 0 && drain(child.console, child.shown, 10)) continue;
    if (child.console < 0) {
      // The test has closed the console itself, so there is no end of stream to watch for and the
      // process is polled instead.
      if (auto ending = reap(child.pid, child.started, false)) child.ending = ending;
      usleep(2000);
      continue;
    }
    // The console has closed: the program has ended, or is about to.
    waitForEnd(child,
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }
  return true;
}

bool waitForShown(Child& child, std::string_view text, std::size_t from) {
  return waitUntil(child, [&] {
    return child.shown.size() >= from && child.shown.find(text, from) != std::string::npos;
  });
}

// Reading on while the program runs keeps it from blocking on a full pipe. The console may close
// shortly before the process can be collected, hence the second loop.
Ending waitForEnd(Child& child, std::chrono::milliseconds limit) {
  if (child.ending) return *child.ending;
  const auto deadline = Clock::now() + limit;
  // The console closes when the program ends.
  while (child.console >= 0 && drain(child.console, child.shown, 20)) {
    if (Clock::now() > deadline) return *(child.ending = killHung(child.pid, child.started));
  }
  for (;;) {
    if (auto ending = reap(child.pid, child.started, false)) return *(child.ending = ending);
    if (Clock::now() > deadline) return *(child.ending = killHung(child.pid, child.started));
    usleep(2000);
  }
}

PtyChild::~PtyChild() {
  // Under job control `pid` is the shell and the program runs in a process group of its own, so
  // killing the shell does not kill it.
  if (program > 0 && program != pid && !ending) kill(program, SIGKILL);
  if (pid > 0 && !ending) killHung(pid, started);
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}

namespace {

// The shell's part: the program as its foreground job, waited for through
// its stops; its pid goes to the test through `report`.
[[noreturn]] void runAsJob(const char* binary, int report) {
  const pid_t program = fork();
  if (program < 0) _exit(126);
  if (program == 0) {
    setpgid(0, 0);
    // Waits until it is the terminal's foreground group.
    while (tcgetpgrp(0) != getpgrp()) usleep(1000);
    execl(binary, "tavrin", static_cast<char*>(nullptr));
    _exit(123);
  }
  // Done in both parent and child, because either may run first and tcsetpgrp needs the group to
  // exist.
  setpgid(program, program);
  // Set after the fork, so the program keeps the default action. The shell is about to become a
  // background process, which this signal could stop.
  signal(SIGTTOU, SIG_IGN);
  if (tcsetpgrp(0, program) != 0) _exit(127);
  // Sent after the terminal has been handed over: once the test knows the pid, the job is in the
  // foreground.
  if (write(report, &program, sizeof program) != sizeof program) _exit(127);
  close(report);
  for (;;) {
    int status = 0;
    if (waitpid(program, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(127);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // A stop matches neither test, so the loop waits on. A killed program is passed on in the
    // shell's manner: signal 9 gives exit code 137, and the test sees an exit code rather than a
    // signal.
    if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
  }
}

}  // namespace

void startOnTerminal(PtyChild& child, const fs::path& workDirectory, bool jobControl) {
  // `go` holds the child back until the settings are saved; `report` brings back the job's pid.
  int go[2];
  int report[2];
  if (pipe2(go, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) fail("pipe");
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child.started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) fail("forkpty");
  if (child.pid == 0) {
    resetSignals();
    close(go[1]);
    close(report[0]);
    char byte;
    // Starts only once the test has taken the terminal's settings.
    if (read(go[0], &byte, 1) != 1) _exit(125);
    if (chdir(workDirectory.c_str()) != 0) _exit(121);
    if (jobControl) runAsJob(TAVRIN_BINARY, report[1]);
    execl(TAVRIN_BINARY, "tavrin", static_cast<char*>(nullptr));
    _exit(123);
  }
  close(go[0]);
  // Needed for the read of the pid below, which could otherwise wait on the test's own open write
  // end.
  close(report[1]);
  // Holding the terminal side open lets the settings be read even after the program has ended.
  // O_NOCTTY keeps it from becoming the test's controlling terminal.
  child.slave = open(ptsname(child.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (child.slave < 0 || tcgetattr(child.slave, &child.before) != 0)
    fail("the terminal's settings");
  if (write(go[1], "g", 1) != 1) fail("start");
  close(go[1]);
  child.program = child.pid;
  if (jobControl && read(report[0], &child.program, sizeof child.program) !=
                        static_cast<ssize_t>(sizeof child.program))
    fail("the job's pid");
  close(report[0]);
}

bool isStopped(pid_t pid) {
  // In "12 (tavrin) T 1" the last parenthesis is at index 10 and the state at 12. The search runs
  // from the back because a command name may itself contain parentheses. A process that is gone
  // leaves the line empty and gives false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The state follows the command name in parentheses.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() &&
         (line[nameEnd + 2] == 'T' || line[nameEnd + 2] == 't');
}

void typeKeys(PtyChild& child, std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = write(child.master, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool waitUntil(PtyChild& child, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (child.ending || Clock::now() > deadline) return done();
    // The result is not used: the test's own open terminal side prevents a hang-up at the
    // program's end, so the end is found by reap.
    drain(child.master, child.shown, 10);
    if (auto ending = reap(child.pid, child.started, false)) {
      for (int i = 0; i < 10; ++i) drain(child.master, child.shown, 10);  // the last words
      child.ending = ending;
    }
  }
  return true;
}

bool waitForShown(PtyChild& child, std::string_view text, std::size_t from) {
  return waitUntil(child, [&] {
    return child.shown.size() >= from && child.shown.find(text, from) != std::string::npos;
  });
}

bool inRawMode(const PtyChild& child) {
  termios now{};
  return tcgetattr(child.slave, &now) == 0 && !(now.c_lflag & ICANON);
}

Ending waitForEnd(PtyChild& child, std::chrono::milliseconds limit) {
  if (!waitUntil(
          child, [&] { return child.ending.has_value(); }, limit))
    child.ending = killHung(child.pid, child.started);
  return *child.ending;
}

::testing::AssertionResult settingsAsBefore(const PtyChild& child) {
  termios now{};
  if (tcgetattr(child.slave, &now) != 0)
    return ::testing::AssertionFailure() << "cannot read the settings: " << std::strerror(errno);
  const termios& was = child.before;
  auto result = ::testing::AssertionSuccess();
  bool same = true;
  // The first difference turns the result into a failure and later ones are appended. Values are
  // shown in octal, for instance "c_cc was 03, is 04".
  const auto differs = [&](const char* field, unsigned long a, unsigned long b) {
    if (a == b) return;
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

::testing::AssertionResult endsWithReport(std::string_view console, std::string_view message) {
  const std::string start =
      "\r\n" + std::string(message) + " in Zeile 0 von Modul TAVRIN   an Adresse ";
  // The address is four upper-case hexadecimal digits, a colon and four more, 9 characters,
  // followed by CR LF. For a message of 20 characters, `start` has 2 + 20 + 42 = 64 and the whole
  // report 75.
  const std::size_t length = start.size() + 9 + 2;
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  if (console.size() >= length) {
    const std::string_view end = console.substr(console.size() - length);
    bool fits = end.substr(0, start.size()) == start && end.substr(length - 2) == "\r\n" &&
                end[start.size() + 4] == ':';
    for (std::size_t i = 0; i < 9 && fits; ++i)
      if (i != 4 && !isHex(end[start.size() + i])) fits = false;
    if (fits) return ::testing::AssertionSuccess();
  }
  const std::string_view last = console.substr(console.size() > 120 ? console.size() - 120 : 0);
  return ::testing::AssertionFailure() << "the console does not end with the report of \""
                                       << message << "\"; it ends with \"" << last << "\"";
}

void makeCorpus(const fs::path& path, std::string_view size) {
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The generator's standard output becomes the file itself, so a large corpus does not pass
    // through the test's memory.
    if (out < 0 || dup2(out, 1) < 0) _exit(120);
    const std::string argument(size);
    execl(MAKE_CORPUS_BINARY, "make_corpus", argument.c_str(), static_cast<char*>(nullptr));
    _exit(123);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed setup or exec in the child also arrives here, as exit code 120 or 123.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("make_corpus " + std::string(size) + " failed");
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A missing file gives -1, which tells it apart from an empty one with 0.
long long sizeOf(const fs::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

}  // namespace tavrin::reliability
