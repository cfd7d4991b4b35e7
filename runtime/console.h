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

// Thrown by the asking operations when the break key (Ctrl+C) was pressed,
// after "*Unterbrochen*" was shown; the program's entry ends the program
// with endAfterBreak. Not an error: it carries nothing.
struct BreakKeyPressed {};

// Attaches the console to its device, finds out which sides are terminals
// and, when the keyboard is one, enters raw mode (left again by every end).
// Called once, from the program's entry, before anything is shown.
void startConsole(ConsoleDevice device = {});

// Whether the keyboard (the screen) is a terminal, as startConsole found.
bool keyboardIsTerminal();
bool screenIsTerminal();

// Clears the screen (at a terminal only) and puts the column back to 1.
void clearScreen();
// Shows a text as one item by the printing rule (it starts a new row when
// it does not fit into the rest of the row), then ends the row.
void printLine(std::string_view text);
// The same without ending the row.
void printText(std::string_view text);
// printText of one character, as a file run shows a dot for every
// statement: where the screen is no terminal, without the general steps.
void printCharacter(char c);
// The number's text followed by one blank, as one item.
void printNumber(float value);

// Writes a text at the cursor as it is, without the fitting test; a CR LF
// pair is one line end (the error report).
void printStraight(std::string_view text);

// Shows the prompt and "? ", reads an answer with the answer editor and
// takes it by the text answer rule; an unusable answer shows "Eingabe
// korrigieren" and asks again. Raises 62 when the keyboard input ends;
// throws BreakKeyPressed for the break key.
Text askText(std::string_view prompt);
// The same for a number answer: an answer that is no number, or whose
// reading raises an error (its message is shown), is asked again.
float askNumber(std::string_view prompt);
// A question whose answer is not used: waits for Enter.
void waitForEnter(std::string_view prompt);

// Writes what waits in the console's output buffer.
void flushConsole();
// For a signal that ends the program: writes what waits and, at a terminal,
// ends the row when something stands on it, so that what follows starts on
// a row of its own. Async-signal-safe.
void endRowFromSignal();

// Leaves raw mode, restoring the keyboard's settings as they were at start;
// harmless when not in raw mode. Safe to call from a signal handler.
void restoreTerminal();

}  // namespace tavrin
