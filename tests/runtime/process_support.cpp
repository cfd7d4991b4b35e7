/*
 * Runs the console driver as a child process and shows what it did. One path gives it files for
 * input and output and collects its exit code and bytes. The other starts it on a pseudo-terminal,
 * where keys go in at the master side and output gathers in the run's shown text. That text grows
 * only while one of the waits here is reading, so the waits also keep the driver from blocking on
 * a full terminal buffer. Separately, a small screen model replays such bytes into rows of
 * characters.
 */
#include "tests/runtime/process_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::testing {

namespace {

// The process id keeps test processes running side by side apart, and the counter keeps calls
// within one process apart. Only a name is made, no file.
std::string temporaryPath(const char* what) {
  static int counter = 0;
  return "/tmp/tavrin_console_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) +
         "_" + what;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Starts the driver with the given standard input and output; with a
// terminal, it becomes the driver's controlling terminal.
pid_t spawnDriver(const std::vector<std::string>& steps, int input, int output, int terminal) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid must come
    // before the ioctl. Redirected runs pass -1 and stay in the caller's session.
    if (terminal >= 0) {
      ::setsid();
      ::ioctl(terminal, TIOCSCTTY, 0);
    }
    ::dup2(input, 0);
    ::dup2(output, 1);
    std::vector<char*> argv;
    static const char kDriver[] = CONSOLE_DRIVER;
    argv.push_back(const_cast<char*>(kDriver));
    for (const std::string& step : steps) argv.push_back(const_cast<char*>(step.c_str()));
    // execv finds the end of the arguments by this null. It returns only on failure, and _exit
    // then reports 127 without flushing stdio buffers copied from the parent.
    argv.push_back(nullptr);
    ::execv(kDriver, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Follows the shell's convention for signals: a driver ended by SIGKILL, signal 9, gives 137.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads what the master side has, waiting at most `timeoutMs`; false when
// nothing came.
bool readSome(PtyRun& run, int timeoutMs) {
  struct pollfd wanted = {run.master, POLLIN, 0};
  if (::poll(&wanted, 1, timeoutMs) <= 0) return false;
  char block[4096];
  const ssize_t got = ::read(run.master, block, sizeof block);
  if (got <= 0) return false;
  run.shown.append(block, static_cast<std::size_t>(got));
  return true;
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever". The cast drops
// fractions, so less than a whole millisecond already counts as expired.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Picks the shortest form by range. U+00E9 takes two bytes: 0xE9 >> 6 is 3, giving C3, and the low
// six bits 0x29 give A9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Keeps the column. On the bottom row the top row is dropped and a blank one added, so the number
// of rows stays equal to the height.
void lineFeed(Screen& screen) {
  if (screen.row + 1 < screen.height) {
    ++screen.row;
  } else {
    screen.rows.erase(screen.rows.begin());
    screen.rows.push_back(std::u32string(static_cast<std::size_t>(screen.width), U' '));
  }
}

// A character in the last column leaves the cursor there and only notes the wrap. On 80 columns
// the 80th character stays at column 79, and the 81st goes to column 0 of the next row. A full
// bottom row therefore does not scroll until more text comes.
void putCode(Screen& screen, char32_t code) {
  if (screen.pendingWrap) {
    screen.column = 0;
    lineFeed(screen);
    screen.pendingWrap = false;
  }
  screen.rows[static_cast<std::size_t>(screen.row)][static_cast<std::size_t>(screen.column)] = code;
  if (screen.column + 1 < screen.width)
    ++screen.column;
  else
    screen.pendingWrap = true;
}

}  // namespace

RunResult runRedirected(const std::vector<std::string>& steps, std::string_view input) {
  const std::string inPath = temporaryPath("in");
  const std::string outPath = temporaryPath("out");
  writeFile(inPath, input);
  const int in = ::open(inPath.c_str(), O_RDONLY);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawnDriver(steps, in, out, -1);
  ::close(in);
  ::close(out);
  RunResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitCode = exitCodeOf(status);
      break;
    }
    // At the deadline the driver is killed and reaped, and exitCode keeps the value RunResult
    // started with. What was written until then is still returned.
    if (millisecondsLeft(deadline) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(2000);
  }
  // Read only after the driver has been reaped, so its writes are all in the file.
  result.output = readFile(outPath);
  ::unlink(inPath.c_str());
  ::unlink(outPath.c_str());
  return result;
}

// The settings are saved before the driver starts, so a test can later check that they were
// restored. The terminal becomes the controlling one even when both sides are files.
PtyRun startOnPty(const std::vector<std::string>& steps, Side keyboard, Side screen,
                  std::string_view keyboardFile) {
  PtyRun run;
  struct winsize size = {24, 80, 0, 0};
  if (::openpty(&run.master, &run.slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  ::tcgetattr(run.slave, &run.before);
  int input = run.slave;
  int output = run.slave;
  if (keyboard == Side::file) {
    const std::string inPath = temporaryPath("keys");
    writeFile(inPath, keyboardFile);
    // The name can go at once: the open descriptor, and the driver's copy of it, keep the contents
    // readable.
    input = ::open(inPath.c_str(), O_RDONLY);
    ::unlink(inPath.c_str());
  }
  // Here the name has to stay, since the path is handed to the caller in outputPath; closeRun
  // removes the file.
  if (screen == Side::file) {
    run.outputPath = temporaryPath("screen");
    output = ::open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  run.pid = spawnDriver(steps, input, output, run.slave);
  // The driver has its own copies by now. The slave stays open here because currentSettings reads
  // the terminal through it, even after the driver has ended.
  if (input != run.slave) ::close(input);
  if (output != run.slave) ::close(output);
  return run;
}

bool waitForRawMode(PtyRun& run, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Raw mode is recognised by line editing (ICANON) being off. The short read serves as the pause
  // between checks and keeps the output moving.
  while ((currentSettings(run).c_lflag & ICANON) != 0) {
    if (millisecondsLeft(deadline) == 0) return false;
    readSome(run, 5);
  }
  return true;
}

void typeKeys(PtyRun& run, std::string_view bytes) {
  while (!bytes.empty()) {
    // The terminal may accept only part of the bytes, so the rest is offered again. A failed write
    // ends the typing silently.
    const ssize_t written = ::write(run.master, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Searches everything from `from` on after each read, so a text split over two reads is still
// found. Passing the earlier length of shown skips older output. The text is looked for once even
// with a timeout of 0.
bool waitForShown(PtyRun& run, std::string_view text, std::size_t from, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (run.shown.size() >= from && run.shown.find(text, from) != std::string::npos) return true;
    const int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    readSome(run, left);
  }
}

// Each block that arrives starts the wait afresh: quietMs is the length of the gap, not of the
// whole wait.
void waitForQuiet(PtyRun& run, int quietMs) {
  while (readSome(run, quietMs)) {
  }
}

int waitForExit(PtyRun& run, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Drained before asking for the exit, since a driver blocked on writing to a full terminal
    // could not end.
    while (readSome(run, 0)) {
    }
    const pid_t done = ::waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    if (millisecondsLeft(deadline) == 0) {
      ::kill(run.pid, SIGKILL);
      ::waitpid(run.pid, &status, 0);
      run.pid = -1;
      return -1;
    }
    readSome(run, 10);
  }
  // The process is reaped, so its id may be reused; -1 keeps closeRun from signalling it. The last
  // output can still be in the terminal and is read until 20 ms pass without any.
  run.pid = -1;
  while (readSome(run, 20)) {
  }
  return exitCodeOf(status);
}

struct termios currentSettings(const PtyRun& run) {
  struct termios now {};
  ::tcgetattr(run.slave, &now);
  return now;
}

// Ends a driver that is still running. The id and both descriptors become -1, so a second call
// signals and closes nothing.
void closeRun(PtyRun& run) {
  if (run.pid > 0) {
    ::kill(run.pid, SIGKILL);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    run.pid = -1;
  }
  if (run.master >= 0) ::close(run.master);
  if (run.slave >= 0) ::close(run.slave);
  run.master = run.slave = -1;
  if (!run.outputPath.empty()) ::unlink(run.outputPath.c_str());
}

// Compares the whole structure, control characters included, not just the mode flags.
bool sameSettings(const struct termios& a, const struct termios& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

Screen makeScreen(int width, int height) {
  Screen screen;
  screen.width = width;
  screen.height = height;
  screen.rows.assign(static_cast<std::size_t>(height),
                     std::u32string(static_cast<std::size_t>(width), U' '));
  return screen;
}

// The cursor and a pending wrap carry over between calls, but a half-received sequence does not:
// escape sequences and UTF-8 characters must lie whole within one call's bytes.
void feedScreen(Screen& screen, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      // ESC [ digits final
      std::size_t j = i + 1;
      if (j < bytes.size() && bytes[j] == '[') {
        ++j;
        int number = 0;
        bool hasNumber = false;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
          number = number * 10 + (bytes[j] - '0');
          hasNumber = true;
          ++j;
        }
        if (j < bytes.size()) {
          const char final = bytes[j];
          // A missing number means 1. With a width of 80 and the cursor at column 78, ESC [ 5 C
          // stops at 79.
          const int n = hasNumber ? number : 1;
          screen.pendingWrap = false;
          if (final == 'A') {
            screen.row = std::max(0, screen.row - n);
          } else if (final == 'C') {
            screen.column = std::min(screen.width - 1, screen.column + n);
          } else if (final == 'D') {
            screen.column = std::max(0, screen.column - n);
          } else if (final == 'H' && !hasNumber) {
            screen.row = screen.column = 0;
          } else if (final == 'J' && number == 2) {
            // Blanks the cells but leaves the cursor where it is.
            for (auto& row : screen.rows) row.assign(static_cast<std::size_t>(screen.width), U' ');
          } else {
            screen.unknown.push_back(std::string(bytes.substr(i, j + 1 - i)));
          }
          i = j + 1;
          continue;
        }
      }
      // Reached when no [ follows or the bytes end inside the sequence. Its end cannot be told, so
      // the whole rest is recorded as unknown.
      screen.unknown.push_back(std::string(bytes.substr(i)));
      return;
    }
    if (c == '\r') {
      screen.column = 0;
      screen.pendingWrap = false;
    } else if (c == '\n') {
      // Clearing the wrap afterwards makes a line feed behind a full row move down one row, not
      // two.
      lineFeed(screen);
      screen.pendingWrap = false;
    } else if (c == '\b') {
      if (screen.column > 0) --screen.column;
      screen.pendingWrap = false;
    } else if (c == '\a') {
      ++screen.bells;
    } else if (c < 0x20 || c == 0x7F) {
      screen.unknown.push_back(std::string(1, static_cast<char>(c)));
    } else {
      // UTF-8
      char32_t code = c;
      std::size_t extra = 0;
      // The lead byte tells how many bytes follow, and each adds six bits: E2 94 80 goes from 2 to
      // 0x94 to 0x2500.
      if (c >= 0xF0) {
        code = c & 0x07;
        extra = 3;
      } else if (c >= 0xE0) {
        code = c & 0x0F;
        extra = 2;
      } else if (c >= 0xC0) {
        code = c & 0x1F;
        extra = 1;
      }
      for (std::size_t k = 1; k <= extra && i + k < bytes.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += extra;
      putCode(screen, code);
    }
    ++i;
  }
}

// Trailing blanks are cut, so written spaces at the end look the same as untouched cells.
std::string screenRow(const Screen& screen, int r) {
  std::u32string row = screen.rows[static_cast<std::size_t>(r)];
  while (!row.empty() && row.back() == U' ') row.pop_back();
  std::string out;
  for (char32_t code : row) appendUtf8(out, code);
  return out;
}

std::string screenText(const Screen& screen) {
  std::string out;
  // Empty rows below the last text are left out, while those above it stay as empty lines. A blank
  // screen gives an empty string.
  int last = -1;
  for (int r = 0; r < screen.height; ++r)
    if (!screenRow(screen, r).empty()) last = r;
  for (int r = 0; r <= last; ++r) {
    if (r > 0) out += '\n';
    out += screenRow(screen, r);
  }
  return out;
}

}  // namespace tavrin::testing
