// Memory that runs out and stays exhausted, at every allocation of a run in
// turn: the program with the allocation hook fails every allocation from
// the Nth on. Whatever N, the program ends by itself, with the report of
// exhausted memory (7, or 14 for a text) and exit code 255, or with its
// normal end when the run needs fewer allocations; never by an abort or a
// crash, and its output holds whole lines of what a whole run writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// What one run with allocations failing from `from` on left.
struct ExhaustedRun {
  Ending ending;
  std::string console;
  bool outputMade = false;
  std::string output;
};

ExhaustedRun runExhausted(const Scratch& scratch, const std::string& keys, long from) {
  fs::remove(scratch.file("OUTPUT.SCA"));
  const RunResult run =
      runToEnd(scratch, {.binary = failingAllocationBinary(),
                         .keys = keys,
                         .environment = {"TAVRIN_FAIL_ALLOCATION_FROM=" + std::to_string(from)}});
  ExhaustedRun exhausted;
  exhausted.ending = run.ending;
  exhausted.console = run.console;
  exhausted.outputMade = fs::exists(scratch.file("OUTPUT.SCA"));
  if (exhausted.outputMade) exhausted.output = readBytes(scratch.file("OUTPUT.SCA"));
  return exhausted;
}

// The run ended as it must with memory exhausted; `full` is the output of a
// run whose allocations all succeed.
::testing::AssertionResult endedWell(const ExhaustedRun& run, const std::string& full) {
  if (run.ending.killedBy != 0 || run.ending.hung)
    return ::testing::AssertionFailure() << "no end of its own: " << run.ending;
  if (run.ending.exitCode == 255) {
    if (!endsWithReport(run.console, kOutOfMemory) &&
        !endsWithReport(run.console, kOutOfStringSpace))
      return ::testing::AssertionFailure()
             << "exit code 255 without the report of exhausted memory: "
             << endsWithReport(run.console, kOutOfMemory).message();
  } else if (run.ending.exitCode != 0) {
    return ::testing::AssertionFailure() << "an end of neither kind: " << run.ending;
  }
  if (run.ending.exitCode == 0 && run.output != full)
    return ::testing::AssertionFailure() << "a normal end without the whole output";
  if (!run.output.empty() && !run.output.ends_with("\r\n"))
    return ::testing::AssertionFailure() << "the output ends inside a line";
  if (run.output.size() > full.size() || full.compare(0, run.output.size(), run.output) != 0)
    return ::testing::AssertionFailure() << "the output is not the start of a whole run's";
  return ::testing::AssertionSuccess();
}

class ExhaustedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer has an allocator of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer has an allocator of its own";
#endif
#endif
  }

  // Fails the allocations from the first on, then from the second on, and
  // so on, until a run has all it needs; then a few far beyond that.
  void everyAllocationInTurn(const std::string& keys) {
    const ExhaustedRun whole = runExhausted(scratch, keys, 0);
    ASSERT_EQ(whole.ending.exitCode, 0) << whole.ending;
    long from = 1;
    for (;; ++from) {
      SCOPED_TRACE(::testing::Message() << "allocations failing from number " << from << " on");
      ASSERT_LT(from, 10000) << "the run never got all it needs";
      const ExhaustedRun run = runExhausted(scratch, keys, from);
      EXPECT_TRUE(endedWell(run, whole.output)) << visible(run.console);
      if (run.ending.exitCode == 0) break;
    }
    EXPECT_GT(from, 1) << "no allocation failed";
    for (long beyond : {from + 1, 10 * from, 1000 * from}) {
      SCOPED_TRACE(::testing::Message() << "allocations failing from number " << beyond << " on");
      const ExhaustedRun run = runExhausted(scratch, keys, beyond);
      EXPECT_EQ(run.ending.exitCode, 0) << run.ending;
      EXPECT_TRUE(endedWell(run, whole.output));
    }
  }

  Scratch scratch;
};

TEST_F(ExhaustedMemory, ASmallDialogue) {
  writeBytes(scratch.file("AIRFIELD.SCA"), kAirfield);
  everyAllocationInTurn(dialogueKeys("AIRFIELD.SCA", "3600", "-1800"));
}

// Longer lines and many more of them, so the texts grow in the file run.
TEST_F(ExhaustedMemory, ALargerFile) {
  makeCorpus(scratch.file("CORPUS.SCA"), "1M");
  everyAllocationInTurn(dialogueKeys("CORPUS.SCA", "3600", "-1800"));
}

// One allocation failed at a time, by the LD_PRELOAD hook, of malloc and of
// operator new, for every N from the first to the last of a whole run:
// wherever the shortage comes, also while a name is looked up or probed
// (the input in a directory, OUTPUT.SCA taken), it is reported as exhausted
// memory (7, or 14 for a text) and never as anything else, or the run ends
// normally with the whole output.
TEST_F(ExhaustedMemory, OneAllocationFailingAtATime) {
  fs::create_directory(scratch.file("sub"));
  writeBytes(scratch.file("sub/AIRFIELD.SCA"), kAirfield);
  writeBytes(scratch.file("OUTPUT.SCA"), "taken\r\n");
  const std::string keys = dialogueKeys("sub/AIRFIELD.SCA", "3600", "-1800");
  const std::string preload = std::string("LD_PRELOAD=") + FAILING_MALLOC_LIBRARY;
  const auto runFailing = [&](const std::string& failing) {
    fs::remove(scratch.file("OUTPUT1.SCA"));
    ExhaustedRun exhausted;
    const RunResult run = runToEnd(
        scratch, {.keys = keys,
                  .environment = {preload, failing,
                                  "TAVRIN_ALLOCATION_COUNTS=" + scratch.file("counts").string()}});
    exhausted.ending = run.ending;
    exhausted.console = run.console;
    exhausted.outputMade = fs::exists(scratch.file("OUTPUT1.SCA"));
    if (exhausted.outputMade) exhausted.output = readBytes(scratch.file("OUTPUT1.SCA"));
    return exhausted;
  };
  const ExhaustedRun whole = runFailing("TAVRIN_FAIL_MALLOC_AT=0");
  ASSERT_EQ(whole.ending.exitCode, 0) << whole.ending << visible(whole.console);
  long mallocs = 0, news = 0;
  {
    std::istringstream counts(readBytes(scratch.file("counts")));
    counts >> mallocs >> news;
  }
  EXPECT_GT(mallocs, 5);
  EXPECT_GT(news, 5);
  for (const auto& [variable, last] :
       {std::pair{"TAVRIN_FAIL_MALLOC_AT=", mallocs}, std::pair{"TAVRIN_FAIL_NEW_AT=", news}}) {
    for (long n = 1; n <= last; ++n) {
      SCOPED_TRACE(::testing::Message() << variable << n);
      const ExhaustedRun run = runFailing(variable + std::to_string(n));
      EXPECT_TRUE(endedWell(run, whole.output)) << visible(run.console);
    }
  }
  EXPECT_EQ(readBytes(scratch.file("OUTPUT.SCA")), "taken\r\n");
}

}  // namespace
}  // namespace tavrin::harness
