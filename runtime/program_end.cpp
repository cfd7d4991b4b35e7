// The three ends of the program, the closing wait, and the ends by signal.
#include "runtime/program_end.h"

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

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE};

void setHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void onEndSignal(int signalNumber) {
  if (signalNumber != SIGPIPE) flushOutputFromSignal();
  leaveRawMode();
  closeAllFilesFromSignal();
  ::_exit(128 + signalNumber);
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  resumeRawMode();
  errno = savedErrno;
}

extern "C" void onStop(int) {
  const int savedErrno = errno;
  flushOutputFromSignal();
  suspendRawMode();
  // Stop for real, then take over again when continued.
  setHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  setHandler(SIGTSTP, onStop);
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
  if (tryReadTerminalKey(key)) discardTypedAhead();
  printLine("");
}

[[noreturn]] void finish(int exitCode) {
  flushConsole();
  restoreTerminal();
  std::exit(exitCode);
}

}  // namespace

void installEndSignals() {
  for (int signalNumber : kEndSignals) setHandler(signalNumber, onEndSignal);
  setHandler(SIGTSTP, onStop);
  setHandler(SIGCONT, onContinue);
  std::set_terminate(onTerminate);
}

void endProgram() {
  closeFilesOrReport();
  finish(0);
}

void endWithErrorReport(const RunTimeError& error) {
  printStraight(errorReportText(error));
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
