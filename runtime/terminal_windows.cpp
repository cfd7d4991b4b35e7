// The Windows console as the terminal under the console layer. The screen
// is the console's with its processing of the same few escape sequences as
// on POSIX (ENABLE_VIRTUAL_TERMINAL_PROCESSING) and the glyphs written as
// UTF-16 (WriteConsoleW), so the console's code page does not matter; the
// keyboard is the console's key events (ReadConsoleInputW) in place of a
// terminal's bytes. Raw mode is the input mode without line input, echo
// and Ctrl+C processing; the modes found are put back by leaveRawMode. A
// redirected keyboard or screen is read and written as bytes, as on POSIX.
// The console's own calls are runtime/console_device_windows.cpp's.
#include "runtime/terminal_windows.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "runtime/console_device_windows.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/terminal.h"
#include "runtime/terminal_screen.h"

namespace tavrin {

namespace {

HANDLE gInput = INVALID_HANDLE_VALUE;
HANDLE gOutput = INVALID_HANDLE_VALUE;
bool gOutputIsConsole = false;

// The console's modes as found, and whether the program's are in force.
unsigned long gSavedInputMode = 0;
unsigned long gSavedOutputMode = 0;
volatile std::sig_atomic_t gRawApplied = 0;
volatile std::sig_atomic_t gOutputModeApplied = 0;

// A redirected keyboard, read in blocks.
constexpr std::size_t kInputBlock = 4096;
char gInputBytes[kInputBlock];
std::size_t gInputLength = 0;
std::size_t gInputPosition = 0;
bool gLastRedirectedWasCr = false;

// A high surrogate typed, waiting for its low half.
wchar_t gHighSurrogate = 0;

// A held key reported once with its repeats: the key and how many remain.
Key gRepeatedKey;
int gRepeatsLeft = 0;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The console's escape sequences on, once the screen is written to.
void applyOutputMode() {
  if (gOutputModeApplied || !gOutputIsConsole) return;
  if (!getConsoleModeOf(ConsoleSide::screen, gSavedOutputMode)) return;
  setConsoleModeOf(ConsoleSide::screen, gSavedOutputMode | ENABLE_PROCESSED_OUTPUT |
                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                            DISABLE_NEWLINE_AUTO_RETURN);
  gOutputModeApplied = 1;
}

// Writes UTF-8 bytes to the console as UTF-16, piece by piece (no
// allocation); a character cut at a piece's end waits for the next one.
void writeConsole(const char* bytes, std::size_t length) {
  applyOutputMode();
  wchar_t wide[1024];
  while (length > 0) {
    std::size_t piece = length < 1024 ? length : 1024;
    while (piece < length && piece > 0 && (static_cast<unsigned char>(bytes[piece]) & 0xC0) == 0x80)
      --piece;
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(piece), wide, 1024);
    if (units > 0) writeConsoleUnits(wide, static_cast<std::size_t>(units));
    bytes += piece;
    length -= piece;
  }
}

bool ctrlHeld(unsigned long state) {
  return (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
}

Key keyOf(KeyKind kind) { return Key{kind, 0}; }

}  // namespace

// Writes all of it, as far as the device takes it; a failing output loses
// the bytes, there is nowhere to report it.
void writeScreenBytes(const char* bytes, std::size_t length) {
  if (gOutputIsConsole) {
    writeConsole(bytes, length);
    return;
  }
  while (length > 0) {
    DWORD written = 0;
    if (!::WriteFile(gOutput, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return;
    bytes += written;
    length -= written;
  }
}

long long screenClockMs() { return static_cast<long long>(::GetTickCount64()); }

bool keyOfConsoleEvent(const ConsoleKeyEvent& event, Key& key) {
  if (!event.down) return false;
  const bool ctrl = ctrlHeld(event.controlState);
  switch (event.virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    case VK_LEFT:
      key = keyOf(ctrl ? KeyKind::wordLeft : KeyKind::left);
      return true;
    case VK_RIGHT:
      key = keyOf(ctrl ? KeyKind::wordRight : KeyKind::right);
      return true;
    case VK_HOME:
      key = keyOf(KeyKind::home);
      return true;
    case VK_END:
      key = keyOf(ctrl ? KeyKind::deleteToEnd : KeyKind::end);
      return true;
    case VK_INSERT:
      key = keyOf(KeyKind::insert);
      return true;
    case VK_DELETE:
      key = keyOf(KeyKind::deleteKey);
      return true;
    case VK_BACK:
      key = keyOf(KeyKind::backspace);
      return true;
    case VK_TAB:
      key = keyOf(KeyKind::tab);
      return true;
    case VK_ESCAPE:
      key = keyOf(KeyKind::escape);
      return true;
    case VK_RETURN:
      key = keyOf(KeyKind::enter);
      return true;
    default:
      break;
  }
  const wchar_t c = event.character;
  if (c == 0) {
    key = keyOf(KeyKind::ignored);  // function keys and the like
    return true;
  }
  if (c < 0x20 || c == 0x7F) {
    key = keyOfByte(static_cast<unsigned char>(c));
    return true;
  }
  const int byte = unicodeToCp850(static_cast<char32_t>(c));
  key = byte < 0 ? keyOf(KeyKind::unknown)
                 : Key{KeyKind::character, static_cast<unsigned char>(byte)};
  return true;
}

bool isTerminal(int fd) { return isConsoleDescriptor(fd); }

void attachTerminal(int inputFd, int outputFd) {
  gInput = handleOf(inputFd);
  gOutput = handleOf(outputFd);
  gOutputIsConsole = isConsoleDescriptor(outputFd);
  attachConsoleDevice(inputFd, outputFd);
}

void enterRawMode() {
  if (gRawApplied || !getConsoleModeOf(ConsoleSide::input, gSavedInputMode)) return;
  // Without processed input Ctrl+C arrives as a key: the break key.
  const unsigned long raw =
      (gSavedInputMode | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS) &
      ~static_cast<unsigned long>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                  ENABLE_VIRTUAL_TERMINAL_INPUT);
  if (setConsoleModeOf(ConsoleSide::input, raw)) gRawApplied = 1;
}

void leaveRawMode() {
  if (gRawApplied) setConsoleModeOf(ConsoleSide::input, gSavedInputMode);
  gRawApplied = 0;
  if (gOutputModeApplied) setConsoleModeOf(ConsoleSide::screen, gSavedOutputMode);
  gOutputModeApplied = 0;
}

void suspendRawMode() {}

void resumeRawMode() {}

void errorLineEndFromSignal() {
  const DWORD saved = ::GetLastError();
  DWORD written = 0;
  ::WriteFile(handleOf(2), "\n", 1, &written, nullptr);
  ::SetLastError(saved);
}

int screenColumns() { return consoleWindowColumns(); }

bool tryReadTerminalKey(Key& key) {
  flushOutput();
  if (gRepeatsLeft > 0) {
    --gRepeatsLeft;
    key = gRepeatedKey;
    return true;
  }
  for (;;) {
    if (screenResizeNoted()) {
      key = keyOf(KeyKind::resized);
      return true;
    }
    ConsoleRecord record;
    if (!readConsoleRecord(record)) return false;
    if (record.kind == ConsoleRecordKind::resized) {
      noteScreenResizedFromSignal();
      continue;
    }
    if (record.kind != ConsoleRecordKind::key) continue;
    const ConsoleKeyEvent& event = record.key;
    if (event.down && event.character >= 0xD800 && event.character < 0xDC00) {
      gHighSurrogate = event.character;  // no character of the code page lies beyond
      continue;
    }
    if (gHighSurrogate != 0 && event.character >= 0xDC00 && event.character < 0xE000) {
      gHighSurrogate = 0;
      key = keyOf(KeyKind::unknown);
      return true;
    }
    const int repeats = record.repeats == 0 ? 1 : record.repeats;
    if (!keyOfConsoleEvent(event, key)) continue;
    // A held key arrives as one event with its repeats.
    gRepeatedKey = key;
    gRepeatsLeft = repeats - 1;
    return true;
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
    DWORD got = 0;
    if (!::ReadFile(gInput, gInputBytes, kInputBlock, &got, nullptr) || got == 0)
      raiseError(kInputPastEnd);
    gInputLength = got;
    gInputPosition = 0;
  }
  const unsigned char byte = static_cast<unsigned char>(gInputBytes[gInputPosition++]);
  const bool afterCr = gLastRedirectedWasCr;
  gLastRedirectedWasCr = byte == '\r';
  if (byte == '\n' && !afterCr) return Key{KeyKind::enter, 0};
  return keyOfByte(byte);
}

void discardTypedAhead() {
  flushConsoleInput();
  gRepeatsLeft = 0;
  gHighSurrogate = 0;
}

void pauseMilliseconds(int milliseconds) {
  flushOutput();
  ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace tavrin
