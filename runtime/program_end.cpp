// The three ends of the program, the closing wait, and what each signal
// does (runtime/signals.h lists them and installs the handlers):
//   ending    the console's output written, at a terminal the row ended, the
//             terminal restored, every output file cut to its whole lines
//             and closed; then the program ends by the same signal, so the
//             shell sees 128 + its number.
//   faults    the terminal restored, then the default action.
//   ignored   SIGXFSZ, from the start: a write beyond the file-size limit
//             fails and is reported as a full medium instead of killing.
//   job control  a stop: the terminal's settings put back, then the stop,
//             unless a continue has come since; the continue: raw mode
//             again, but only while the program is in the foreground.
//   SIGWINCH  the terminal's new size noted: the row takes the new width and
//             an answer being edited is drawn again on a fresh row.
#include "runtime/program_end.h"

#include <csignal>
#include <cstdlib>
#include <exception>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/signals.h"
#include "runtime/terminal.h"

namespace tavrin {

namespace {

// How long the closing wait shows its text before it takes a key, so that a
// key meant for the last question does not end the program unseen.
constexpr int kClosingPauseMs = 300;

// A row of standard error left open by a progress bar.
volatile std::sig_atomic_t gErrorRowOpen = 0;

extern "C" void onEndSignal(int signalNumber) {
  // Also for SIGPIPE: it need not come from the console (kill -PIPE), and a
  // console pipe whose reader has gone refuses the bytes at once.
  endRowFromSignal();
  if (gErrorRowOpen) errorLineEndFromSignal();
  leaveRawMode();
  closeAllFilesFromSignal();
  dieBySignal(signalNumber);
}

extern "C" void onFault(int signalNumber) {
  leaveRawMode();
  dieBySignal(signalNumber);
}

extern "C" void onResize(int) { noteScreenResizedFromSignal(); }

extern "C" void onContinue(int) {
  const SystemErrorKept kept;
  keepContinueWitness();
  resumeRawMode();
}

// A stop: the terminal's settings as found, then the stop itself unless a
// continue has come.
extern "C" void onStop(int signalNumber) {
  const SystemErrorKept kept;
  flushOutputFromSignal();
  suspendRawMode();
  stopUnlessContinued(signalNumber);
  resumeRawMode();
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
  installSignalHandlers(onEndSignal, onFault, onStop, onContinue, onResize);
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
