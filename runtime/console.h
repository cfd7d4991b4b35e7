// The console: an 80-column screen with the program's own column count,
// the asking operations with their answer editor, and the break key.
// At a terminal the keyboard is read raw and the texts are shown in UTF-8;
// redirected, bytes pass as they are and every line end is CR LF.
#pragma once

#include <string_view>

#include "runtime/text.h"

namespace tavrin {

// Where the console reads keys and writes characters; tests may hand it
// files or pipes.
struct ConsoleDevice {
  int inputFd = 0;
  int outputFd = 1;
};

// Attaches the console to its device, finds out which sides are terminals
// and, when the keyboard is one, enters raw mode (left again by every end).
void startConsole(ConsoleDevice device = {});

bool keyboardIsTerminal();
bool screenIsTerminal();

void clearScreen();
void printLine(std::string_view text);
void printText(std::string_view text);
// The number's text followed by one blank, as one item.
void printNumber(float value);

// Writes a text at the cursor as it is, without the fitting test; a CR LF
// pair is one line end (the error report).
void printStraight(std::string_view text);

Text askText(std::string_view prompt);
float askNumber(std::string_view prompt);
void waitForEnter(std::string_view prompt);

// Writes what waits in the console's output buffer.
void flushConsole();

// Leaves raw mode, restoring the keyboard's settings as they were at start;
// harmless when not in raw mode. Safe to call from a signal handler.
void restoreTerminal();

}  // namespace tavrin
