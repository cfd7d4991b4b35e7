/*
 * Replaces the console with one that touches no terminal. Printing appends to one shared record;
 * questions and waits go through askText, which notes the prompt and takes the next queued answer.
 * A wait uses up an answer too, so a test queues one for it in its place.
 */
#include "tests/support/console_double.h"

#include "runtime/console.h"
#include "runtime/number_text.h"

namespace tavrin::testing {

ConsoleRecord& consoleRecord() {
  static ConsoleRecord record;
  return record;
}

void resetConsoleRecord() { consoleRecord() = ConsoleRecord(); }

namespace {

std::string nextAnswer() {
  ConsoleRecord& record = consoleRecord();
  // Taking the front of an empty deque is undefined, hence the early return.
  if (record.answers.empty()) return std::string();
  std::string answer = record.answers.front();
  record.answers.pop_front();
  return answer;
}

}  // namespace

}  // namespace tavrin::testing

namespace tavrin {

using testing::consoleRecord;

void startConsole(ConsoleDevice) {}
bool keyboardIsTerminal() { return false; }
bool screenIsTerminal() { return false; }
void clearScreen() {}
void printLine(std::string_view text) {
  consoleRecord().printed.append(text);
  consoleRecord().printed += '\n';
}
void printText(std::string_view text) { consoleRecord().printed.append(text); }
void printNumber(float value) {
  consoleRecord().printed += singleToText(value);
  consoleRecord().printed += ' ';
}
Text askText(std::string_view prompt) {
  consoleRecord().printed.append(prompt);
  consoleRecord().printed += "? \n";
  return testing::nextAnswer();
}
// The result stays 0 unless readNumberAnswer stores a number.
float askNumber(std::string_view prompt) {
  float value = 0;
  readNumberAnswer(askText(prompt), value);
  return value;
}
void waitForEnter(std::string_view prompt) {
  ++consoleRecord().waits;
  askText(prompt);
}
void flushConsole() {}
void restoreTerminal() {}

}  // namespace tavrin
