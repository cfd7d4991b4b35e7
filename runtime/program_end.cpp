// The three ends of the program, the closing wait, and every signal handled
// by what it is.
//
// The signals, in one place:
//   ending    SIGHUP SIGINT SIGQUIT SIGTERM SIGPIPE SIGUSR1 SIGUSR2 SIGALRM
//             SIGVTALRM SIGPROF SIGXCPU SIGIO SIGPWR SIGSTKFLT and the
//             real-time signals: the console's output written, at a
//             terminal the row ended, the terminal restored, every output
//             file cut to its whole lines and closed; then the program ends
//             by the same signal, so the shell sees 128 + its number.
//   faults    SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS: the
//             terminal restored, then the default action.
//   ignored   SIGXFSZ, from the start: a write beyond the file-size limit
//             fails and is reported as a full medium instead of killing.
//   job control  SIGTSTP SIGTTIN: the terminal's settings put back, then
//             the stop, unless a continue has come since; SIGCONT: raw mode
//             again, but only while the program is in the foreground.
//             SIGTTOU is kept blocked and pending as the witness of the
//             continues (see onStop), so a change of the terminal's settings
//             or a write from the background never stops the program.
//   SIGWINCH  the terminal's new size noted: the row takes the new width and
//             an answer being edited is drawn again on a fresh row.
// A signal that was ignored when the program started stays ignored.
#include "runtime/program_end.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/terminal.h"

namespace tavrin {

namespace {

// How long the closing wait shows its text before it takes a key, so that a
// key meant for the last question does not end the program unseen.
constexpr int kClosingPauseMs = 300;

constexpr int kEndSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN};

// The witness of the continues: a stop signal kept blocked and pending. A
// continue discards every pending stop signal, so while the witness is
// pending no continue has come since it was made pending; and a stop raised
// by the program discards a pending continue, but never the witness. Not
// used when it was ignored at the start (it stays ignored).
constexpr int kWitness = SIGTTOU;
volatile std::sig_atomic_t gWitnessKept = 0;

// A row of standard error left open by a progress bar.
volatile std::sig_atomic_t gErrorRowOpen = 0;

bool ignoredAtStart(int signalNumber) {
  struct sigaction current = {};
  return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void setHandler(int signalNumber, void (*handler)(int), int flags = 0) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);  // one handler at a time
  ::sigaction(signalNumber, &action, nullptr);
}

// Ends the process by the signal itself, with its default action; should
// that not end it, the exit code a shell shows for it.
[[noreturn]] void dieBy(int signalNumber) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signalNumber, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::raise(signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signalNumber);
}

extern "C" void onEndSignal(int signalNumber) {
  // Also for SIGPIPE: it need not come from the console (kill -PIPE), and a
  // console pipe whose reader has gone refuses the bytes at once.
  endRowFromSignal();
  if (gErrorRowOpen) {
    const int savedErrno = errno;
    if (::write(2, "\n", 1) < 0) {
    }  // nowhere to report it
    errno = savedErrno;
  }
  leaveRawMode();
  closeAllFilesFromSignal();
  dieBy(signalNumber);
}

extern "C" void onFault(int signalNumber) {
  leaveRawMode();
  dieBy(signalNumber);
}

extern "C" void onResize(int) { noteScreenResizedFromSignal(); }

bool isPending(int signalNumber) {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  return sigismember(&pending, signalNumber) == 1;
}

// Makes the witness pending again after a continue took it. Async-signal-safe.
void keepWitness() {
  if (gWitnessKept && !isPending(kWitness)) ::raise(kWitness);
}

void setBlocked(int how, int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(how, &only, nullptr);
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  keepWitness();
  resumeRawMode();
  errno = savedErrno;
}

// A stop: the terminal's settings as found, then the stop itself unless a
// continue has come. The stop is raised again while blocked and let through
// only while the witness is still pending: a continue before the raise took
// the witness, one after it discards the raised stop, so none is lost. With
// the witness gone already, a continue not yet taken came with this stop
// and the program goes on: a stop may be missed, a continue never. Without a
// witness the pending continue is looked at before the raise.
extern "C" void onStop(int signalNumber) {
  const int savedErrno = errno;
  flushOutputFromSignal();
  suspendRawMode();

  if (gWitnessKept ? isPending(kWitness) : !isPending(SIGCONT)) {
    setHandler(signalNumber, SIG_DFL);
    ::raise(signalNumber);  // blocked here: pending until let through
    if (!gWitnessKept || isPending(kWitness)) {
      setBlocked(SIG_UNBLOCK, signalNumber);  // stops here, unless continued since
      setBlocked(SIG_BLOCK, signalNumber);
    } else {
      setHandler(signalNumber, SIG_IGN);  // continued since: the raised stop discarded
    }
    setHandler(signalNumber, onStop);
  }
  keepWitness();
  resumeRawMode();
  errno = savedErrno;
}

void onTerminate() {
  flushOutput();
  leaveRawMode();
  std::abort();
}

// Closes every file; an error while closing (the last block does not fit on
// the medium) is reported like any other.
void closeFilesOrReport() {
  try {
    closeAllFiles();
  } catch (const RunTimeError& error) {
    endWithErrorReport(error);
  }
}

// The closing wait, only with a person at the terminal.
void closingWait() {
  if (!keyboardIsTerminal() || !screenIsTerminal()) return;
  printLine("");
  printText(anyKeyWord());
  pauseMilliseconds(kClosingPauseMs);
  discardTypedAhead();
  Key key;
  bool pressed = tryReadTerminalKey(key);
  while (pressed && key.kind == KeyKind::resized) {
    takeScreenResized();
    pressed = tryReadTerminalKey(key);
  }
  if (pressed) discardTypedAhead();
  printLine("");
}

[[noreturn]] void finish(int exitCode) {
  flushConsole();
  restoreTerminal();
  std::exit(exitCode);
}

}  // namespace

void noteErrorRowOpen(bool open) { gErrorRowOpen = open ? 1 : 0; }

void installEndSignals() {
  setHandler(SIGXFSZ, SIG_IGN);
  for (int signalNumber : kEndSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onEndSignal);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onEndSignal);
  for (int signalNumber : kFaultSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onFault, SA_RESETHAND | SA_NODEFER);
  if (!ignoredAtStart(kWitness)) {
    setHandler(kWitness, SIG_DFL);
    setBlocked(SIG_BLOCK, kWitness);
    gWitnessKept = 1;
    keepWitness();
  }
  for (int signalNumber : kStopSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onStop);
  setHandler(SIGCONT, onContinue);
  setHandler(SIGWINCH, onResize);
  std::set_terminate(onTerminate);
}

void endProgram() {
  closeFilesOrReport();
  finish(0);
}

void endWithErrorReport(const RunTimeError& error) {
  const ErrorReportText report = errorReportText(error);
  printStraight(report.view());
  // Every file is closed even when one fails; a second error is not
  // reported over the first.
  try {
    closeAllFiles();
  } catch (const RunTimeError&) {
  }
  closingWait();
  finish(255);
}

void endAfterBreak() {
  closeFilesOrReport();
  closingWait();
  finish(0);
}

}  // namespace tavrin
