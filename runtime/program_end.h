// The ends of the program, in one place: the three ends the program takes
// itself, the closing wait, and the ends by signal with stopping and
// continuing at a terminal. Nothing below this layer ends the program.
#pragma once

#include "runtime/errors.h"

namespace tavrin {

// Installs the handling of every signal by what it is (the table in
// program_end.cpp): the ending ones (the console output written, at a
// terminal the row ended, the terminal restored, the files closed keeping
// their whole lines, then the end by the signal itself), the faults, SIGXFSZ
// ignored, the stops and continues of job control, SIGWINCH; a signal
// ignored at the start stays ignored. Blocks SIGTTOU for good. Called once,
// from the program's entry, before the console starts.
void installEndSignals();

// A row of standard error that a program without the console leaves open
// (a progress bar) while `open` is set: an end by signal ends it with a line
// end, as it ends the console's row. Safe to call at any time.
void noteErrorRowOpen(bool open);

// The normal end: closes every file (an error in closing gets the error
// report), restores the terminal, exit code 0.
[[noreturn]] void endProgram();
// The error report on the console, every file closed (a second error is not
// reported over the first), the closing wait, exit code 255.
[[noreturn]] void endWithErrorReport(const RunTimeError& error);
// After the break key: every file closed, the closing wait, exit code 0.
[[noreturn]] void endAfterBreak();

}  // namespace tavrin
