// Beside the signals of Windows: the console's control events as the
// signals whose ends they are, and the hand-over of an end to the program's
// thread (the system calls a control handler on a thread of its own).
#pragma once

namespace tavrin {

// The signal whose end a console control event is: Ctrl+C SIGINT (2),
// Ctrl+Break SIGBREAK (21), the console window closed SIGHUP (1), logoff and
// shutdown SIGTERM (15); 0 for an event the program leaves to the system.
// Raises nothing.
int signalOfConsoleEvent(unsigned long event);

// The exit code of the end by `signal`: 128 + its number, as a POSIX shell
// shows it. Raises nothing.
int exitCodeOfSignal(int signal);

// Runs `end` (given `signal`) on behalf of the program's thread, from any
// other thread: the program's thread is stopped first, outside every span
// of SignalsHeld, so `end` meets it as a signal handler meets the code it
// interrupts. Ends of several threads run one at a time; `end` does not
// return (it ends the process). For the console's control handler and its
// test. Shows nothing itself.
void runEndOnProgramThread(void (*end)(int), int signal);

// The thread that counts as the program's: the one that calls it (the
// entry, through installSignalHandlers). Raises nothing.
void noteProgramThread();

}  // namespace tavrin
