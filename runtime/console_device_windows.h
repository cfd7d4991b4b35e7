// The Windows console under the terminal of Windows, in plain fields: its
// input records, the UTF-16 text written to its screen, the width of its
// window, its modes and the keys typed ahead. The calls are made in
// runtime/console_device_windows.cpp, alone in a library of their own, so
// that a test can link a console double in its place.
#pragma once

#include <cstddef>

namespace tavrin {

// A key event as the console reports it (KEY_EVENT_RECORD): pressed or let
// go, the virtual key, the character typed (UTF-16, 0 for none) and the
// state of Ctrl, Alt and Shift (dwControlKeyState).
struct ConsoleKeyEvent {
  bool down = true;
  unsigned short virtualKey = 0;
  wchar_t character = 0;
  unsigned long controlState = 0;
};

// What an input record of the console is: a key event, a change of the
// screen buffer's size, or something the terminal passes over (the mouse,
// the focus, the menu).
enum class ConsoleRecordKind { key, resized, other };

// One input record. A held key arrives as one key event with the count of
// its repeats (wRepeatCount, as the console gives it: 0 is possible).
struct ConsoleRecord {
  ConsoleRecordKind kind = ConsoleRecordKind::other;
  ConsoleKeyEvent key;
  unsigned short repeats = 1;
};

// The two sides of the console whose modes the terminal sets.
enum class ConsoleSide { input, screen };

// Whether the descriptor is a console's input or screen buffer (rather than
// a file or a pipe). Raises nothing.
bool isConsoleDescriptor(int fd);

// The console's input and screen that every call below reaches: the
// descriptors' handles. Raises nothing.
void attachConsoleDevice(int inputFd, int outputFd);

// Waits for the next input record of the console's input and fills
// `record`; false when the input cannot be read. Raises nothing.
bool readConsoleRecord(ConsoleRecord& record);

// Writes UTF-16 units to the console's screen; what the console does not
// take is lost, there is nowhere to report it. Async-signal-safe; raises
// nothing.
void writeConsoleUnits(const wchar_t* units, std::size_t count);

// The columns of the console's window (not of its buffer), 0 when the
// screen reports none. Raises nothing.
int consoleWindowColumns();

// The side's mode (GetConsoleMode's flags) in `mode`; false when the side
// is no console. Raises nothing.
bool getConsoleModeOf(ConsoleSide side, unsigned long& mode);
// Sets the side's mode; false when the console refuses it.
// Async-signal-safe; raises nothing.
bool setConsoleModeOf(ConsoleSide side, unsigned long mode);

// Forgets the input records waiting (the keys typed ahead). Raises nothing.
void flushConsoleInput();

}  // namespace tavrin
