// The calls of the Windows console for the terminal of Windows: its input
// records read one by one, UTF-16 written, the window's width, the modes of
// its input and screen, the input waiting flushed.
#include "runtime/console_device_windows.h"

#include <io.h>
#include <windows.h>

namespace tavrin {

namespace {

HANDLE gInput = INVALID_HANDLE_VALUE;
HANDLE gScreen = INVALID_HANDLE_VALUE;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

HANDLE handleOf(ConsoleSide side) { return side == ConsoleSide::input ? gInput : gScreen; }

}  // namespace

bool isConsoleDescriptor(int fd) {
  const HANDLE handle = handleOf(fd);
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void attachConsoleDevice(int inputFd, int outputFd) {
  gInput = handleOf(inputFd);
  gScreen = handleOf(outputFd);
}

bool readConsoleRecord(ConsoleRecord& record) {
  INPUT_RECORD input;
  DWORD got = 0;
  if (!::ReadConsoleInputW(gInput, &input, 1, &got) || got == 0) return false;
  record = ConsoleRecord();
  if (input.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    record.kind = ConsoleRecordKind::resized;
  } else if (input.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& typed = input.Event.KeyEvent;
    record.kind = ConsoleRecordKind::key;
    record.key.down = typed.bKeyDown != 0;
    record.key.virtualKey = typed.wVirtualKeyCode;
    record.key.character = typed.uChar.UnicodeChar;
    record.key.controlState = typed.dwControlKeyState;
    record.repeats = typed.wRepeatCount;
  }
  return true;
}

void writeConsoleUnits(const wchar_t* units, std::size_t count) {
  DWORD written = 0;
  if (count > 0) ::WriteConsoleW(gScreen, units, static_cast<DWORD>(count), &written, nullptr);
}

int consoleWindowColumns() {
  CONSOLE_SCREEN_BUFFER_INFO information;
  if (!::GetConsoleScreenBufferInfo(gScreen, &information)) return 0;
  return information.srWindow.Right - information.srWindow.Left + 1;
}

bool getConsoleModeOf(ConsoleSide side, unsigned long& mode) {
  DWORD found = 0;
  if (!::GetConsoleMode(handleOf(side), &found)) return false;
  mode = found;
  return true;
}

bool setConsoleModeOf(ConsoleSide side, unsigned long mode) {
  return ::SetConsoleMode(handleOf(side), static_cast<DWORD>(mode)) != 0;
}

void flushConsoleInput() { ::FlushConsoleInputBuffer(gInput); }

}  // namespace tavrin
