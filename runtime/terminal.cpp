// The escape sequences this program sends to a terminal, all of them:
//   ESC [ H ESC [ 2 J   clear the screen, cursor to the top left (clearScreen)
//   ESC [ n A           cursor n rows up (the answer editor, across rows)
//   ESC [ n C           cursor n columns right
//   ESC [ n D           cursor n columns left
//   ESC [ J             clear from the cursor to the end of the screen (an
//                       answer drawn again after the terminal's resize)
// and the control bytes CR, LF (line ends, always as CR LF), BS (cursor one
// column left) and BEL (the bell). Nothing else: no colours, no modes.
#include "runtime/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/terminal_screen.h"

namespace tavrin {

namespace {

int gInputFd = 0;
int gOutputFd = 1;

// The keyboard's settings as found; whether raw mode is wanted (from
// enterRawMode to leaveRawMode) and whether its settings are in force now
// (only while the program is in the terminal's foreground). Read by the
// signal handlers.
struct termios gSavedSettings;
struct termios gRawSettings;
volatile std::sig_atomic_t gRawWanted = 0;
volatile std::sig_atomic_t gRawApplied = 0;

// Bytes that were queued at the keyboard before raw mode came into force and
// are not decoded yet: the terminal's normal mode turned their Enter into an
// LF, which still counts as Enter.
std::size_t gTypedBeforeRaw = 0;

// Keys typed at a terminal and not yet decoded.
constexpr std::size_t kPendingSize = 256;
char gPending[kPendingSize];
std::size_t gPendingLength = 0;

// A redirected keyboard, read in blocks.
constexpr std::size_t kInputBlock = 4096;
char gInput[kInputBlock];
std::size_t gInputLength = 0;
std::size_t gInputPosition = 0;
bool gLastRedirectedWasCr = false;

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int kSequenceWaitMs = 50;

// Waits until the keyboard has bytes, at most `milliseconds` (-1: no limit).
bool waitForInput(int milliseconds) {
  struct pollfd wanted = {gInputFd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&wanted, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

void applyRawIfForeground();

// What reading the terminal keyboard gave.
enum class ReadOutcome { bytes, end, resized };

// Reads what the terminal keyboard has into the pending keys: the end of the
// input (a hung-up or closed terminal), or a resize of the terminal noted
// while waiting.
ReadOutcome readPending() {
  for (;;) {
    if (screenResizeNoted()) return ReadOutcome::resized;
    applyRawIfForeground();
    const ssize_t got = ::read(gInputFd, gPending + gPendingLength, kPendingSize - gPendingLength);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ReadOutcome::end;
    gPendingLength += static_cast<std::size_t>(got);
    return ReadOutcome::bytes;
  }
}

void consumePending(std::size_t count) {
  std::memmove(gPending, gPending + count, gPendingLength - count);
  gPendingLength -= count;
  gTypedBeforeRaw = gTypedBeforeRaw > count ? gTypedBeforeRaw - count : 0;
}

// Whether the program's process group is the terminal's foreground group:
// only then may it change the terminal's settings. Async-signal-safe.
bool inForeground() { return ::tcgetpgrp(gInputFd) == ::getpgrp(); }

// Puts raw mode in force when it is wanted, not in force, and the program is
// in the foreground. Async-signal-safe.
void applyRawIfForeground() {
  if (!gRawWanted || gRawApplied || !inForeground()) return;
  if (::tcsetattr(gInputFd, TCSANOW, &gRawSettings) == 0) gRawApplied = 1;
}

}  // namespace

// Writes all of it, as far as the device takes it; an output that fails
// (a closed pipe, a hung-up terminal) loses the bytes, there is nowhere to
// report it.
void writeScreenBytes(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(gOutputFd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

long long screenClockMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

void attachTerminal(int inputFd, int outputFd) {
  gInputFd = inputFd;
  gOutputFd = outputFd;
}

void enterRawMode() {
  if (gRawWanted) return;
  if (::tcgetattr(gInputFd, &gSavedSettings) != 0) return;
  gRawSettings = gSavedSettings;
  gRawSettings.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  gRawSettings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  gRawSettings.c_cc[VMIN] = 1;
  gRawSettings.c_cc[VTIME] = 0;
  gRawWanted = 1;
  applyRawIfForeground();
  // What was typed before is readable now; its Enter keys arrived as LF.
  int queued = 0;
  if (gRawApplied && ::ioctl(gInputFd, FIONREAD, &queued) == 0 && queued > 0)
    gTypedBeforeRaw = static_cast<std::size_t>(queued);
}

void leaveRawMode() {
  if (gRawApplied) ::tcsetattr(gInputFd, TCSANOW, &gSavedSettings);
  gRawApplied = 0;
  gRawWanted = 0;
}

void suspendRawMode() {
  if (gRawApplied) ::tcsetattr(gInputFd, TCSANOW, &gSavedSettings);
  gRawApplied = 0;
}

void resumeRawMode() { applyRawIfForeground(); }

void errorLineEndFromSignal() {
  const int savedErrno = errno;
  while (::write(2, "\n", 1) < 0 && errno == EINTR) {
  }
  errno = savedErrno;
}

int screenColumns() {
  struct winsize size = {};
  if (::ioctl(gOutputFd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool tryReadTerminalKey(Key& key) {
  for (;;) {
    if (gPendingLength > 0) {
      const std::string_view pending(gPending, gPendingLength);
      KeyDecoding decoding = decodeTerminalKey(pending, true);
      if (decoding.used == 0) {
        // The start of a sequence: the rest comes at once or not at all.
        flushOutput();
        if (waitForInput(kSequenceWaitMs) && gPendingLength < kPendingSize &&
            readPending() == ReadOutcome::bytes)
          continue;
        decoding = decodeTerminalKey(pending, false);
      }
      // An Enter typed before raw mode arrived as LF.
      if (gTypedBeforeRaw > 0 && gPending[0] == '\n') decoding.key = Key{KeyKind::enter, 0};
      consumePending(decoding.used);
      key = decoding.key;
      return true;
    }
    flushOutput();
    const ReadOutcome outcome = readPending();
    if (outcome == ReadOutcome::resized) {
      key = Key{KeyKind::resized, 0};
      return true;
    }
    if (outcome == ReadOutcome::end) return false;
  }
}

Key readTerminalKey() {
  Key key;
  if (!tryReadTerminalKey(key)) raiseError(kInputPastEnd);
  return key;
}

Key readRedirectedKey() {
  if (gInputPosition == gInputLength) {
    flushOutput();
    for (;;) {
      const ssize_t got = ::read(gInputFd, gInput, kInputBlock);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) raiseError(kInputPastEnd);
      gInputLength = static_cast<std::size_t>(got);
      gInputPosition = 0;
      break;
    }
  }
  // An LF ends an answer as a CR does, unless it follows a CR: CR LF is
  // one line end, so CR and CR LF answer streams read alike.
  const unsigned char byte = static_cast<unsigned char>(gInput[gInputPosition++]);
  const bool afterCr = gLastRedirectedWasCr;
  gLastRedirectedWasCr = byte == '\r';
  if (byte == '\n' && !afterCr) return Key{KeyKind::enter, 0};
  return keyOfByte(byte);
}

void discardTypedAhead() {
  ::tcflush(gInputFd, TCIFLUSH);
  gPendingLength = 0;
  gTypedBeforeRaw = 0;
}

void pauseMilliseconds(int milliseconds) {
  flushOutput();
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace tavrin
