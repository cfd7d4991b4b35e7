// The signals of the system, in one place: which there are and what the
// program does with each, the handlers' installation, holding them back, and
// the end by a signal. The program ends (runtime/program_end.cpp) give the
// handlers, the file channels hold the signals back around their temporary
// file; nothing else speaks to the system about signals. Everything here
// but installSignalHandlers is safe inside a signal handler.
#pragma once

#include <cerrno>

namespace tavrin {

// A handler, given the signal's number.
using SignalHandler = void (*)(int);

// Installs the program's handlers, each for its signals; a signal that was
// ignored when the program started stays ignored:
//   onEnd       SIGHUP SIGINT SIGQUIT SIGTERM SIGPIPE SIGUSR1 SIGUSR2 SIGALRM
//               SIGVTALRM SIGPROF SIGXCPU SIGIO SIGPWR SIGSTKFLT and the
//               real-time signals;
//   onFault     SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS, once (the
//               default action again inside it);
//   onStop      SIGTSTP SIGTTIN;
//   onContinue  SIGCONT;
//   onResize    SIGWINCH.
// SIGXFSZ is ignored (ignoreFileSizeSignal). SIGTTOU is kept blocked and
// pending as the witness of the continues (stopUnlessContinued), so a change
// of the terminal's settings or a write from the background never stops the
// program. One handler runs at a time.
void installSignalHandlers(SignalHandler onEnd, SignalHandler onFault, SignalHandler onStop,
                           SignalHandler onContinue, SignalHandler onResize);

// Ignores SIGXFSZ, so that a write beyond the file-size limit fails (and is
// reported as a full medium) instead of killing the program. Once is enough.
void ignoreFileSizeSignal();

// Ends the process by `signal` itself, with its default action; should that
// not end it, with the exit code a shell shows for it (128 + its number).
[[noreturn]] void dieBySignal(int signal);

// Inside the handler of a stop signal: the stop itself, unless a continue
// has come since the signal (the witness tells); afterwards the witness is
// pending again. A stop may be missed, a continue never.
void stopUnlessContinued(int signal);
// Inside the handler of the continue: the witness made pending again.
void keepContinueWitness();

// Every signal held back for the lifetime of the guard, then the signals
// blocked before let through again.
struct SignalsHeld {
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the mask before, as the system keeps it
};

// errno kept for the lifetime of the guard: a handler's calls leave the
// interrupted code's reason as it was.
struct SystemErrorKept {
  SystemErrorKept() : saved_(errno) {}
  ~SystemErrorKept() { errno = saved_; }
  SystemErrorKept(const SystemErrorKept&) = delete;
  SystemErrorKept& operator=(const SystemErrorKept&) = delete;

 private:
  int saved_;
};

}  // namespace tavrin
