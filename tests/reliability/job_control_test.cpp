// Job control, as a shell does it: a stop (Ctrl+Z, kill -TSTP) hands the
// terminal back as it was found; a continue (fg, bg) never gets lost, even
// when it follows the stop at once; raw mode is in force only while the
// program is the terminal's foreground group, so after bg the shell has its
// echo and line editing while the program works on, and after fg (with or
// without a continue) the keys are raw again before the program reads one.
// Every run started here is under job control, where a stop stops for real.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

const std::string kCorpusKeys = dialogueKeys("CORPUS.SCA", "3600", "-1800");
// The keys up to the end of the reference run's wait: after them the file
// run starts, and the summary's wait is the next read.
const std::string kKeysToTheFileRun = kCorpusKeys.substr(0, kCorpusKeys.size() - 1);

// A run that is stopped for good shows within seconds.
constexpr std::chrono::seconds kShortLimit{5};

// A corpus of some tens of megabytes, long enough to stop, continue and move
// between the groups in the middle of its file run, and what an undisturbed
// run makes of it.
class JobControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    makeCorpus(scratch_->work / "CORPUS.SCA", "32M");
    const RunResult run = runToEnd(*scratch_, {.keys = kCorpusKeys});
    ASSERT_EQ(run.ending.exitCode, 0) << run.ending;
    undisturbed_ = new std::string(readBytes(scratch_->work / "OUTPUT.SCA"));
    fs::remove(scratch_->work / "OUTPUT.SCA");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete undisturbed_;
  }

  void SetUp() override {
    ASSERT_NE(undisturbed_, nullptr);
    fs::create_hard_link(scratch_->work / "CORPUS.SCA", scratch.work / "CORPUS.SCA");
  }

  fs::path output() const { return scratch.work / "OUTPUT.SCA"; }
  // The output is that of an undisturbed run.
  ::testing::AssertionResult outputComplete() const {
    const std::string bytes = readBytes(output());
    if (bytes == *undisturbed_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the output has " << bytes.size() << " bytes, an "
                                         << "undisturbed run's " << undisturbed_->size();
  }
  // Waits until the file run has written `bytes` more than it had.
  bool waitForGrowth(Program& program, long long bytes) {
    const long long from = std::max(sizeOf(output()), 0LL);
    return waitFor(program, [&] { return sizeOf(output()) >= from + bytes; });
  }
  // fg: the program in the foreground again and continued, back in raw mode
  // and waiting for a key.
  static void bringToForeground(Program& program) {
    toForeground(program);
    kill(program.program, SIGCONT);  // fg
    ASSERT_TRUE(waitFor(program, [&] { return inRawMode(program) && !isStopped(program.program); }))
        << "no raw mode after fg";
    ASSERT_TRUE(waitUntilReading(program));
  }
  // The last answers typed: the program ends normally, the shell's settings
  // as before and the output that of an undisturbed run.
  void answerToTheEnd(Program& program, std::string_view keys) {
    type(program, keys);
    const Ending ending = waitForEnd(program);
    EXPECT_EQ(ending.exitCode, 0) << ending;
    EXPECT_TRUE(settingsAsBefore(program));
    EXPECT_TRUE(outputComplete());
  }

  static Scratch* scratch_;
  static std::string* undisturbed_;
  Scratch scratch;
};
Scratch* JobControl::scratch_ = nullptr;
std::string* JobControl::undisturbed_ = nullptr;

Launch atTerminal() {
  return {.keyboard = Keyboard::terminal, .console = Console::terminal, .jobControl = true};
}

// Starts the program at the terminal and waits until it reads raw keys.
void startAtTerminal(Program& program, const Scratch& scratch,
                     const Launch& launch = atTerminal()) {
  start(program, scratch, launch);
  ASSERT_TRUE(waitForText(program, kContinueQuestion)) << visible(program.shown);
  ASSERT_TRUE(waitFor(program, [&] { return inRawMode(program); })) << "no raw mode";
}

bool stopped(Program& program) {
  return waitFor(program, [&] { return isStopped(program.program); });
}
bool running(Program& program, std::chrono::milliseconds limit = kLimit) {
  return waitFor(
      program, [&] { return !isStopped(program.program); }, limit);
}

// Busy for a few microseconds: the gap between a stop and its continue,
// too short to wait for anything.
void spinFor(std::chrono::microseconds gap) {
  const auto until = Clock::now() + gap;
  while (Clock::now() < until) {
  }
}

// A hundred stops each followed at once by a continue, sent to one long file
// run: after every pair the program runs on, and its output is that of an
// undisturbed run. The gaps between the two (none up to some 30
// microseconds) let the continue come before, while and after the program
// handles its stop.
TEST_F(JobControl, AContinueRightAfterAStopIsNeverLost) {
  constexpr int kPairs = 100;
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "at a terminal" : "redirected");
    fs::remove(output());
    Program program;
    if (terminal) {
      ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
    } else {
      start(program, scratch, {.keyboard = Keyboard::pipe, .jobControl = true});
    }
    type(program, kCorpusKeys);
    ASSERT_TRUE(waitFor(program, [&] { return sizeOf(output()) >= (64 << 10); }));

    // The stop is real here.
    kill(program.program, SIGTSTP);
    ASSERT_TRUE(stopped(program)) << "a stop does not stop the program";
    kill(program.program, SIGCONT);
    ASSERT_TRUE(running(program));

    for (int pair = 1; pair <= kPairs; ++pair) {
      ASSERT_FALSE(program.ending) << "the run ended after " << pair - 1 << " pairs";
      kill(program.program, SIGTSTP);
      spinFor(std::chrono::microseconds(pair % 8 * 4));
      kill(program.program, SIGCONT);
      ASSERT_TRUE(running(program, kShortLimit)) << "stopped for good after pair " << pair;
    }
    ASSERT_LT(sizeOf(output()), static_cast<long long>(undisturbed_->size()))
        << "the pairs came after the file run";

    const Ending ending = waitForEnd(program, std::chrono::seconds(60));
    EXPECT_EQ(ending.exitCode, 0) << ending;
    EXPECT_FALSE(isStopped(program.program));
    EXPECT_TRUE(outputComplete());
    if (terminal) {
      EXPECT_TRUE(settingsAsBefore(program));
    }
  }
}

// A stop at a terminal (kill -TSTP from another window) hands the terminal
// back as it was found; continued, the program takes raw keys again and
// finishes its run. So too when SIGTTOU was ignored at the start, which
// leaves the program without its witness of the continues.
TEST_F(JobControl, AStopAtAQuestionGivesTheTerminalBackUntilContinued) {
  for (bool ttouIgnored : {false, true}) {
    SCOPED_TRACE(ttouIgnored ? "SIGTTOU ignored at the start" : "every signal at its default");
    fs::remove(output());
    Launch launch = atTerminal();
    if (ttouIgnored) launch.ignoredSignals = {SIGTTOU};
    Program program;
    ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch, launch));
    type(program, "\rCORPUS.SCA\r\r");
    ASSERT_TRUE(waitForText(program, kNorthQuestion)) << visible(program.shown);
    ASSERT_TRUE(waitUntilReading(program));

    kill(program.program, SIGTSTP);
    ASSERT_TRUE(stopped(program)) << "not stopped";
    EXPECT_TRUE(settingsAsBefore(program));
    kill(program.program, SIGCONT);
    ASSERT_TRUE(
        waitFor(program, [&] { return inRawMode(program) && !isStopped(program.program); }));

    type(program, "3600\r-1800\r\r\r");
    const Ending ending = waitForEnd(program);
    EXPECT_EQ(ending.exitCode, 0) << ending;
    EXPECT_TRUE(settingsAsBefore(program));
    EXPECT_TRUE(outputComplete());
  }
}

// Ctrl+Z and bg at a question: continued in the background, the program
// asks for the keyboard and is stopped by the terminal, the shell's
// settings in force all the while; fg brings raw keys back and the dialogue
// goes on to its normal end.
TEST_F(JobControl, StoppedAtAQuestionThenBgAndFg) {
  Program program;
  ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
  type(program, "\rCORPUS.SCA\r\r");
  ASSERT_TRUE(waitForText(program, kNorthQuestion)) << visible(program.shown);
  ASSERT_TRUE(waitUntilReading(program));

  kill(program.program, SIGTSTP);
  ASSERT_TRUE(stopped(program));
  EXPECT_TRUE(settingsAsBefore(program));
  const unsigned long long readsWhenStopped = readCalls(program.program);
  toBackground(program);
  kill(program.program, SIGCONT);  // bg
  // It reads the keyboard again, from the background, and the terminal
  // stops it.
  ASSERT_TRUE(waitFor(program, [&] {
    return readCalls(program.program) > readsWhenStopped && isStopped(program.program);
  })) << "not stopped again by its read in the background";
  EXPECT_TRUE(settingsAsBefore(program)) << "the shell's settings while in the background";

  ASSERT_NO_FATAL_FAILURE(bringToForeground(program));
  answerToTheEnd(program, "3600\r-1800\r\r\r");
}

// Ctrl+Z and bg in the file run: the program works on in the background with
// the shell's settings in force, and when it comes to its next question there
// the terminal stops it; fg, and it asks in raw mode again and ends normally.
TEST_F(JobControl, StoppedInTheFileRunThenBgAndFg) {
  Program program;
  ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
  type(program, kKeysToTheFileRun);
  ASSERT_TRUE(waitFor(program, [&] { return sizeOf(output()) >= (64 << 10); }));

  kill(program.program, SIGTSTP);
  ASSERT_TRUE(stopped(program));
  EXPECT_TRUE(settingsAsBefore(program));
  toBackground(program);
  kill(program.program, SIGCONT);  // bg
  ASSERT_TRUE(running(program));
  ASSERT_TRUE(waitForGrowth(program, 1 << 20)) << "the file run does not go on in the background";
  EXPECT_TRUE(settingsAsBefore(program)) << "the shell's settings while in the background";

  // The summary's wait reads the keyboard in the background: stopped there.
  ASSERT_TRUE(waitFor(program, [&] {
    return screenShows(program.screen, "Ausgabedatei: OUTPUT.SCA") && isStopped(program.program);
  })) << screenDump(program.screen);
  EXPECT_TRUE(settingsAsBefore(program));

  ASSERT_NO_FATAL_FAILURE(bringToForeground(program));
  answerToTheEnd(program, "\r");
}

// fg without a continue, as some shells bring a running job back: the
// program, working in the background, finds itself in the foreground again
// when it next reads the keyboard, and reads in raw mode.
TEST_F(JobControl, BroughtBackWithoutAContinueItReadsInRawMode) {
  Program program;
  ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
  type(program, kKeysToTheFileRun);
  ASSERT_TRUE(waitFor(program, [&] { return sizeOf(output()) >= (64 << 10); }));

  kill(program.program, SIGTSTP);
  ASSERT_TRUE(stopped(program));
  toBackground(program);
  kill(program.program, SIGCONT);  // bg
  ASSERT_TRUE(running(program));
  ASSERT_TRUE(waitForGrowth(program, 1 << 20));
  EXPECT_TRUE(settingsAsBefore(program));

  toForeground(program);  // fg, without a continue
  ASSERT_FALSE(screenShows(program.screen, "Ausgabedatei:"))
      << "the file run had ended before the program was brought back";
  ASSERT_TRUE(waitForScreen(program, "Ausgabedatei: OUTPUT.SCA")) << screenDump(program.screen);
  ASSERT_TRUE(waitUntilReading(program)) << "stopped: " << isStopped(program.program);
  EXPECT_TRUE(inRawMode(program)) << "the summary's wait reads without raw mode";
  answerToTheEnd(program, "\r");
}

}  // namespace
}  // namespace tavrin::harness
