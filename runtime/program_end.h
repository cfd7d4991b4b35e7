// The ends of the program that do not come from the program itself: the
// signals that end it, and stopping and continuing it at a terminal.
#pragma once

namespace tavrin {

// SIGTERM, SIGHUP, SIGQUIT, SIGINT and SIGPIPE end the program: the console
// output written, the terminal restored, the files closed keeping what was
// written, exit code 128 + the signal's number. SIGTSTP and SIGCONT leave
// and re-enter raw mode. An exception nobody catches restores the terminal
// before the abort.
void installEndSignals();

}  // namespace tavrin
