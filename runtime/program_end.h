// The ends of the program, in one place: the three ends the program takes
// itself, the closing wait, and the ends by signal with stopping and
// continuing at a terminal. Nothing below this layer ends the program.
#pragma once

#include "runtime/errors.h"

namespace tavrin {

// Installs the handlers of the signals that end the program (SIGTERM,
// SIGHUP, SIGQUIT, SIGINT, SIGPIPE: the console output written, the terminal
// restored, the files closed keeping their whole lines, exit code 128 + the
// signal's number) and of SIGTSTP and SIGCONT (raw mode left and entered
// again). Called once, from the program's entry, before the console starts.
void installEndSignals();

// The normal end: closes every file (an error in closing gets the error
// report), restores the terminal, exit code 0.
[[noreturn]] void endProgram();
// The error report on the console, every file closed (a second error is not
// reported over the first), the closing wait, exit code 255.
[[noreturn]] void endWithErrorReport(const RunTimeError& error);
// After the break key: every file closed, the closing wait, exit code 0.
[[noreturn]] void endAfterBreak();

}  // namespace tavrin
