// The console's control events: which signal's end each is, and the
// hand-over of the end from the handler's thread to the program's.
#include "runtime/signals_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "runtime/signals.h"

namespace tavrin {
namespace {

TEST(ConsoleEvents, EachEventAsTheSignalOfItsEndAndItsExitCode) {
  const struct {
    DWORD event;
    int signal;
    int exitCode;
  } kCases[] = {
      {CTRL_C_EVENT, 2, 130},       {CTRL_BREAK_EVENT, 21, 149},    {CTRL_CLOSE_EVENT, 1, 129},
      {CTRL_LOGOFF_EVENT, 15, 143}, {CTRL_SHUTDOWN_EVENT, 15, 143},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(signalOfConsoleEvent(c.event), c.signal) << c.event;
    EXPECT_EQ(exitCodeOfSignal(signalOfConsoleEvent(c.event)), c.exitCode) << c.event;
  }
  EXPECT_EQ(signalOfConsoleEvent(99), 0);  // left to the system
}

std::atomic<long> gTicks{0};
std::atomic<bool> gInsideSpan{false};

// The end as the program's handler would run it, checking first what it
// meets: no span of SignalsHeld open, and the program's thread stopped.
void endSeenFromHandler(int signal) {
  if (gInsideSpan.load()) ::TerminateProcess(::GetCurrentProcess(), 98);
  const long before = gTicks.load();
  ::Sleep(50);
  if (gTicks.load() != before) ::TerminateProcess(::GetCurrentProcess(), 99);
  dieBySignal(signal);
}

// The program's thread spends nearly all its time holding the ends back;
// the end comes from another thread, as the console's handler does.
[[noreturn]] void workWhileTheEndComes() {
  noteProgramThread();
  std::thread handler([] {
    ::Sleep(20);
    runEndOnProgramThread(endSeenFromHandler, 2);
  });
  handler.detach();
  for (;;) {
    {
      const SignalsHeld held;
      gInsideSpan = true;
      for (int i = 0; i < 20000; ++i) gTicks.fetch_add(1);
      gInsideSpan = false;
    }
    gTicks.fetch_add(1);
  }
}

TEST(ConsoleEvents, TheEndWaitsOutTheHeldSpansAndStopsTheProgramsThread) {
  for (int round = 0; round < 5; ++round)
    EXPECT_EXIT(workWhileTheEndComes(), ::testing::ExitedWithCode(130), "") << "round " << round;
}

}  // namespace
}  // namespace tavrin
