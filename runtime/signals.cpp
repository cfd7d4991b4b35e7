// The signals of a POSIX system: their lists, the handlers' installation,
// the witness of the continues and the end by a signal.
#include "runtime/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <new>

namespace tavrin {

namespace {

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

bool isPending(int signalNumber) {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  return sigismember(&pending, signalNumber) == 1;
}

void setBlocked(int how, int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(how, &only, nullptr);
}

bool gFileSizeSignalIgnored = false;

}  // namespace

void installSignalHandlers(SignalHandler onEnd, SignalHandler onFault, SignalHandler onStop,
                           SignalHandler onContinue, SignalHandler onResize) {
  ignoreFileSizeSignal();
  for (int signalNumber : kEndSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onEnd);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onEnd);
  for (int signalNumber : kFaultSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onFault, SA_RESETHAND | SA_NODEFER);
  if (!ignoredAtStart(kWitness)) {
    setHandler(kWitness, SIG_DFL);
    setBlocked(SIG_BLOCK, kWitness);
    gWitnessKept = 1;
    keepContinueWitness();
  }
  for (int signalNumber : kStopSignals)
    if (!ignoredAtStart(signalNumber)) setHandler(signalNumber, onStop);
  setHandler(SIGCONT, onContinue);
  setHandler(SIGWINCH, onResize);
}

void ignoreFileSizeSignal() {
  if (gFileSizeSignalIgnored) return;
  setHandler(SIGXFSZ, SIG_IGN);
  gFileSizeSignalIgnored = true;
}

[[noreturn]] void dieBySignal(int signalNumber) {
  setHandler(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // pending while the handler blocks it
  setBlocked(SIG_UNBLOCK, signalNumber);
  ::_exit(128 + signalNumber);
}

// Makes the witness pending again after a continue took it.
void keepContinueWitness() {
  if (gWitnessKept && !isPending(kWitness)) ::raise(kWitness);
}

// The stop is raised again while blocked and let through only while the
// witness is still pending: a continue before the raise took the witness,
// one after it discards the raised stop, so none is lost. With the witness
// gone already, a continue not yet taken came with this stop and the
// program goes on. Without a witness the pending continue is looked at
// before the raise.
void stopUnlessContinued(int signalNumber) {
  if (gWitnessKept ? isPending(kWitness) : !isPending(SIGCONT)) {
    struct sigaction own = {};
    ::sigaction(signalNumber, nullptr, &own);  // the handler running now, put back below
    setHandler(signalNumber, SIG_DFL);
    ::raise(signalNumber);  // blocked here: pending until let through
    if (!gWitnessKept || isPending(kWitness)) {
      setBlocked(SIG_UNBLOCK, signalNumber);  // stops here, unless continued since
      setBlocked(SIG_BLOCK, signalNumber);
    } else {
      setHandler(signalNumber, SIG_IGN);  // continued since: the raised stop discarded
    }
    ::sigaction(signalNumber, &own, nullptr);
  }
  keepContinueWitness();
}

static_assert(sizeof(sigset_t) <= 128, "the mask fits the guard's room");

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, new (saved_) sigset_t);
}

SignalsHeld::~SignalsHeld() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace tavrin
