/*
 * Keeps one console in memory behind both the test helpers and the device functions. The helpers
 * put key and resize records at the back of its queue and readConsoleRecord takes them from the
 * front, while written text and modes collect in the same object for a test to inspect. This state
 * outlives a single test, so resetConsole has to run before a test queues its input.
 */
#include "tests/windows/console_double.h"

namespace tavrin {

namespace {

testing::ConsoleDouble gConsole;

}  // namespace

namespace testing {

ConsoleDouble& theConsole() { return gConsole; }

void resetConsole() { gConsole = ConsoleDouble(); }

void queueKey(unsigned short virtualKey, wchar_t character, unsigned long controlState,
              unsigned short repeats) {
  ConsoleRecord record;
  record.kind = ConsoleRecordKind::key;
  record.key = ConsoleKeyEvent{true, virtualKey, character, controlState};
  record.repeats = repeats;
  gConsole.input.push_back(record);
  // The release reuses the record with a count of 1, so a key held for 4 strokes queues two
  // records: a press with repeats 4, then one release.
  record.key.down = false;
  record.repeats = 1;
  gConsole.input.push_back(record);
}

void queueCharacters(std::wstring_view characters) {
  for (wchar_t c : characters) {
    unsigned short virtualKey = VK_PACKET;
    if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z')) virtualKey = c;
    // The virtual key of a letter is its upper-case code: L'q' is sent with key 'Q', character
    // L'q' and no shift.
    if (c >= L'a' && c <= L'z') virtualKey = static_cast<unsigned short>(c - L'a' + L'A');
    queueKey(virtualKey, c, c >= L'A' && c <= L'Z' ? SHIFT_PRESSED : 0);
  }
}

void resizeWindow(int columns) {
  gConsole.columns = columns;
  ConsoleRecord record;
  record.kind = ConsoleRecordKind::resized;
  gConsole.input.push_back(record);
}

}  // namespace testing

bool isConsoleDescriptor(int) { return true; }

void attachConsoleDevice(int, int) {}

bool readConsoleRecord(ConsoleRecord& record) {
  // The hook runs at most once a read and the queue is checked again after it, so a hook that
  // queues nothing ends the read with false.
  if (gConsole.input.empty() && gConsole.whenWaiting) gConsole.whenWaiting();
  if (gConsole.input.empty()) return false;
  record = gConsole.input.front();
  gConsole.input.pop_front();
  return true;
}

void writeConsoleUnits(const wchar_t* units, std::size_t count) {
  gConsole.written.append(units, count);
}

int consoleWindowColumns() { return gConsole.columns; }

bool getConsoleModeOf(ConsoleSide side, unsigned long& mode) {
  mode = side == ConsoleSide::input ? gConsole.inputMode : gConsole.screenMode;
  return true;
}

bool setConsoleModeOf(ConsoleSide side, unsigned long mode) {
  if (side == ConsoleSide::input) {
    gConsole.inputMode = mode;
    gConsole.inputModesSet.push_back(mode);
  } else {
    gConsole.screenMode = mode;
    gConsole.screenModesSet.push_back(mode);
  }
  return true;
}

void flushConsoleInput() {
  gConsole.input.clear();
  ++gConsole.flushes;
}

}  // namespace tavrin
