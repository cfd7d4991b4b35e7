// The signals of Windows: there are none to speak of, only the console's
// control events (runtime/signals_windows.h), which the system reports on a
// thread of its own. That thread stops the program's thread where no span
// of SignalsHeld holds the ends back, and then runs the end the handler of
// the event's signal would run on POSIX: the program's thread meets it as
// it would meet a signal. There are no stops, continues or file-size
// signals; a resize arrives among the console's input events.
#include "runtime/signals_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "runtime/signals.h"

namespace tavrin {

namespace {

constexpr int kSignalHangUp = 1;
constexpr int kSignalInterrupt = 2;
constexpr int kSignalTerminate = 15;
constexpr int kSignalBreak = 21;
constexpr int kSignalSegmentation = 11;

std::atomic<int> gHeld{0};  // spans of SignalsHeld open on the program's thread
// An end waiting for the last span to close: the span's end tells it by the
// event and parks the program's thread, which the end stops.
std::atomic<bool> gEndWaiting{false};
HANDLE gSpansClosed = nullptr;
HANDLE gProgramThread = nullptr;
DWORD gProgramThreadId = 0;
SRWLOCK gOneEnd = SRWLOCK_INIT;  // one end at a time
SignalHandler gOnEnd = nullptr;
SignalHandler gOnFault = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int signal = signalOfConsoleEvent(event);
  if (signal == 0 || gOnEnd == nullptr) return FALSE;
  runEndOnProgramThread(gOnEnd, signal);
  return TRUE;
}

LONG WINAPI onException(EXCEPTION_POINTERS*) {
  if (gOnFault != nullptr) gOnFault(kSignalSegmentation);
  return EXCEPTION_CONTINUE_SEARCH;
}

// The standard streams in binary mode before the program's entry (the
// runtime opens them as text, reading CR LF as LF and Ctrl-Z as the end and
// writing LF as CR LF): the bytes are the program's, as on POSIX. Here, as
// every program that links the ends links this file.
struct BinaryStandardStreams {
  BinaryStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
  }
};
const BinaryStandardStreams gBinaryStandardStreams;

// The console's output code page as found, when the program changed it to
// UTF-8 for the reports it writes as bytes (tavrin-batch's); 0 when not.
UINT gFoundOutputCodePage = 0;

void restoreOutputCodePage() {
  if (gFoundOutputCodePage != 0) ::SetConsoleOutputCP(gFoundOutputCodePage);
  gFoundOutputCodePage = 0;
}

bool isConsole(DWORD which) {
  DWORD mode;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

int signalOfConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kSignalInterrupt;
    case CTRL_BREAK_EVENT:
      return kSignalBreak;
    case CTRL_CLOSE_EVENT:
      return kSignalHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kSignalTerminate;
    default:
      return 0;
  }
}

int exitCodeOfSignal(int signal) { return 128 + signal; }

void noteProgramThread() {
  if (gProgramThread != nullptr) return;
  gProgramThreadId = ::GetCurrentThreadId();
  gSpansClosed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                    &gProgramThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
}

void runEndOnProgramThread(void (*end)(int), int signal) {
  ::AcquireSRWLockExclusive(&gOneEnd);  // never released: the end ends the process
  const bool fromOtherThread =
      gProgramThread != nullptr && ::GetCurrentThreadId() != gProgramThreadId;
  if (fromOtherThread) {
    gEndWaiting = true;
    for (;;) {
      ::SuspendThread(gProgramThread);
      // The suspension is complete only once the thread's context is read.
      CONTEXT context{};
      context.ContextFlags = CONTEXT_CONTROL;
      ::GetThreadContext(gProgramThread, &context);
      if (gHeld.load() == 0) break;
      ::ResumeThread(gProgramThread);
      ::WaitForSingleObject(gSpansClosed, 10);  // the bound only for a lost event
    }
  }
  end(signal);
}

void installSignalHandlers(SignalHandler onEnd, SignalHandler onFault, SignalHandler, SignalHandler,
                           SignalHandler) {
  noteProgramThread();
  gOnEnd = onEnd;
  gOnFault = onFault;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(onException);
  // The bytes of UTF-8 written to a console shown as such, whatever its
  // code page; the code page found is put back on every end.
  const UINT found = ::GetConsoleOutputCP();
  if (found != 0 && found != CP_UTF8 &&
      (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) &&
      ::SetConsoleOutputCP(CP_UTF8)) {
    gFoundOutputCodePage = found;
    std::atexit(restoreOutputCodePage);
  }
}

void ignoreFileSizeSignal() {}

[[noreturn]] void dieBySignal(int signal) {
  restoreOutputCodePage();
  // TerminateProcess, not ExitProcess: the program's thread is stopped
  // wherever it was, perhaps holding the heap's lock, which an orderly
  // exit would wait for.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCodeOfSignal(signal)));
  for (;;) ::Sleep(INFINITE);
}

void stopUnlessContinued(int) {}

void keepContinueWitness() {}

SignalsHeld::SignalsHeld() : saved_{} { gHeld.fetch_add(1); }

SignalsHeld::~SignalsHeld() {
  if (gHeld.fetch_sub(1) == 1 && gEndWaiting.load() && gSpansClosed != nullptr &&
      ::GetCurrentThreadId() == gProgramThreadId) {
    ::SetEvent(gSpansClosed);
    for (;;) ::Sleep(INFINITE);  // the end stops this thread here
  }
}

}  // namespace tavrin
