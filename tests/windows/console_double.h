// A console for the Windows tests, linked in place of
// runtime/console_device_windows.cpp: every descriptor is a console; its
// input is the records the test queued, its window as wide as the test set
// it; the text written is collected and every mode set is recorded.
// Nothing here raises or shows anything.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console_device_windows.h"

namespace tavrin::testing {

// The modes a console of Windows starts with: line input with its echo,
// Ctrl+C processed, the mouse, insert and quick edit on; the screen with its
// processed output and the wrap at the end of a row.
inline constexpr unsigned long kFoundInputMode =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
    ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
inline constexpr unsigned long kFoundScreenMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

struct ConsoleDouble {
  std::deque<ConsoleRecord> input;  // the records waiting, read from the front
  int columns = 80;                 // the window's width
  unsigned long inputMode = kFoundInputMode;
  unsigned long screenMode = kFoundScreenMode;
  // Every mode set, in turn.
  std::vector<unsigned long> inputModesSet;
  std::vector<unsigned long> screenModesSet;
  std::wstring written;  // everything written to the screen
  int flushes = 0;       // the times the input waiting was forgotten
  // Called by a read that finds no record waiting, as a person sees the
  // program wait; it may queue more. The read fails when nothing is queued.
  std::function<void()> whenWaiting;
};

// The one console of the test program.
ConsoleDouble& theConsole();
// A fresh console: nothing queued or written, the modes as found, 80
// columns, no waiting hook.
void resetConsole();

// A key pressed (held for `repeats` strokes) and let go.
void queueKey(unsigned short virtualKey, wchar_t character = 0, unsigned long controlState = 0,
              unsigned short repeats = 1);
// Each character typed as its key: letters and digits by their virtual
// keys, everything else as a character without a key of its own
// (VK_PACKET), as an input method sends it.
void queueCharacters(std::wstring_view characters);
// The window made `columns` wide, and the console's record of the change.
void resizeWindow(int columns);

}  // namespace tavrin::testing
