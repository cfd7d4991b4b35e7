// A console for unit tests: it records everything printed and answers the
// questions from a queue (an empty answer when the queue is empty).
#pragma once

#include <deque>
#include <string>

namespace tavrin::testing {

struct ConsoleRecord {
  std::string printed;              // every printed byte; line ends as "\n"
  int waits = 0;                    // waitForEnter calls
  std::deque<std::string> answers;  // answers for askText, askNumber and waits
};

// The record the double works on; reset it at the start of a test.
ConsoleRecord& consoleRecord();
void resetConsoleRecord();

}  // namespace tavrin::testing
