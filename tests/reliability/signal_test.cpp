// SIGTERM and SIGHUP end the program wherever it stands: while a question
// waits, with the keyboard a pipe that stays open or at a terminal, and in
// the middle of a large file. Each time the program ends by the signal itself,
// a terminal's settings are as they were before the program started, the
// output file holds exactly the whole lines written so far (the start of an
// unlimited run's output) and nothing else is left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// The airfield's run asks in the middle, at the statement without a pair:
// one Enter more than a plain dialogue.
const std::string kAirfieldKeys = dialogueKeys("AIRFIELD.SCA", "3600", "0") + "\r";
const std::string kCorpusKeys = dialogueKeys("CORPUS.SCA", "3600", "-1800");

const int kSignals[] = {SIGTERM, SIGHUP};

// Where a question waits: the keys that lead there, the text that shows it
// has been asked, and how much of the whole output the file holds then
// (npos: there is no output file yet).
struct Question {
  const char* what;
  std::size_t answers;  // how many of kAirfieldKeys' answers lead there
  std::string_view shown;
  bool outputMade;
};
const Question kQuestions[] = {
    {"the north shift", 3, "nach Norden verschoben werden? ", false},
    {"the statement without a pair", 6, "Fehler aufgetreten!!!!", true},
    {"the closing wait", 7, "Ausgabedatei: OUTPUT.SCA", true},
};

std::string firstAnswers(std::string_view keys, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count; ++i) end = keys.find('\r', end) + 1;
  return std::string(keys.substr(0, end));
}

class Signals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    writeBytes(scratch_->work / "AIRFIELD.SCA", kAirfieldAsking);
    airfieldOutput_ = new std::string(unlimitedOutput(kAirfieldKeys));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete airfieldOutput_;
    delete corpusOutput_;
  }

  static std::string unlimitedOutput(const std::string& keys) {
    const RunResult run = runToEnd(*scratch_, {.keys = keys});
    EXPECT_EQ(run.ending.exitCode, 0) << run.ending;
    const std::string output = readBytes(scratch_->work / "OUTPUT.SCA");
    fs::remove(scratch_->work / "OUTPUT.SCA");
    return output;
  }

  // A fresh directory holding the airfield.
  void SetUp() override {
    fs::copy_file(scratch_->work / "AIRFIELD.SCA", scratch.work / "AIRFIELD.SCA");
    before = snapshotOf(scratch.work);
  }

  // The output holds whole lines and is the start of an unlimited run's.
  static ::testing::AssertionResult wholeLinesOf(const std::string& output,
                                                 const std::string& full) {
    if (!output.empty() && !output.ends_with("\r\n"))
      return ::testing::AssertionFailure() << "the output ends inside a line";
    if (output.size() > full.size() || full.compare(0, output.size(), output) != 0)
      return ::testing::AssertionFailure() << "the output is not the start of an unlimited run's";
    return ::testing::AssertionSuccess();
  }

  // Made only for the test that needs it: it is the slow one.
  static const std::string& corpusOutput() {
    if (!corpusOutput_) {
      makeCorpus(scratch_->work / "CORPUS.SCA", "16M");
      corpusOutput_ = new std::string(unlimitedOutput(kCorpusKeys));
    }
    return *corpusOutput_;
  }

  static std::string airfieldBeforeNoPair() {
    return airfieldOutput_->substr(0, airfieldOutput_->find("Area( no pair here )"));
  }

  static Scratch* scratch_;
  static std::string* airfieldOutput_;
  static std::string* corpusOutput_;

  Scratch scratch;
  DirectorySnapshot before;
};
Scratch* Signals::scratch_ = nullptr;
std::string* Signals::airfieldOutput_ = nullptr;
std::string* Signals::corpusOutput_ = nullptr;

TEST_F(Signals, WhileAQuestionWaitsForAPipeThatStaysOpen) {
  for (const Question& question : kQuestions) {
    for (int signalNumber : kSignals) {
      SCOPED_TRACE(::testing::Message() << question.what << ", signal " << signalNumber);
      fs::remove(scratch.work / "OUTPUT.SCA");
      Program program;
      start(program, scratch, {.keyboard = Keyboard::pipe});
      type(program, firstAnswers(kAirfieldKeys, question.answers));
      ASSERT_TRUE(waitForText(program, question.shown)) << visible(program.shown);
      ASSERT_TRUE(waitForText(program, "? ", program.shown.rfind(question.shown)));
      ASSERT_TRUE(waitUntilReading(program));
      kill(program.program, signalNumber);
      const Ending ending = waitForEnd(program);

      EXPECT_EQ(ending.killedBy, signalNumber) << ending;
      if (question.outputMade) {
        const std::string output = readBytes(scratch.work / "OUTPUT.SCA");
        EXPECT_EQ(output, question.answers == 6 ? airfieldBeforeNoPair() : *airfieldOutput_);
      }
      EXPECT_TRUE(keptIntact(
          before, scratch.work,
          question.outputMade ? std::set<std::string>{"OUTPUT.SCA"} : std::set<std::string>{}));
    }
  }
}

// Starts the program on a terminal and waits until it reads raw keys.
void startAtTerminal(Program& program, const Scratch& scratch, bool jobControl = false) {
  start(program, scratch,
        {.keyboard = Keyboard::terminal, .console = Console::terminal, .jobControl = jobControl});
  ASSERT_TRUE(waitForText(program, kContinueQuestion)) << visible(program.shown);
  ASSERT_TRUE(waitFor(program, [&] { return inRawMode(program); })) << "no raw mode";
}

TEST_F(Signals, WhileAQuestionWaitsAtATerminal) {
  for (const Question& question : kQuestions) {
    for (int signalNumber : kSignals) {
      SCOPED_TRACE(::testing::Message() << question.what << ", signal " << signalNumber);
      fs::remove(scratch.work / "OUTPUT.SCA");
      Program program;
      ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
      type(program, firstAnswers(kAirfieldKeys, question.answers));
      ASSERT_TRUE(waitForText(program, question.shown)) << visible(program.shown);
      ASSERT_TRUE(waitForText(program, "? ", program.shown.rfind(question.shown)));
      ASSERT_TRUE(waitUntilReading(program));
      kill(program.program, signalNumber);
      const Ending ending = waitForEnd(program);

      EXPECT_EQ(ending.killedBy, signalNumber) << ending;
      EXPECT_TRUE(settingsAsBefore(program));
      if (question.outputMade) {
        const std::string output = readBytes(scratch.work / "OUTPUT.SCA");
        EXPECT_EQ(output, question.answers == 6 ? airfieldBeforeNoPair() : *airfieldOutput_);
      }
      EXPECT_TRUE(keptIntact(
          before, scratch.work,
          question.outputMade ? std::set<std::string>{"OUTPUT.SCA"} : std::set<std::string>{}));
    }
  }
}

TEST_F(Signals, WhileALargeFileIsProcessed) {
  ASSERT_FALSE(corpusOutput().empty());
  fs::copy_file(scratch_->work / "CORPUS.SCA", scratch.work / "CORPUS.SCA");
  before = snapshotOf(scratch.work);
  const fs::path output = scratch.work / "OUTPUT.SCA";
  // The ends: a signal, or for a redirected console its reader going away,
  // which the program learns from SIGPIPE at its next progress dot.
  struct End {
    const char* what;
    int signalNumber;
    bool terminal;
  } ends[] = {
      {"SIGTERM, redirected", SIGTERM, false},       {"SIGHUP, redirected", SIGHUP, false},
      {"the console's reader gone", SIGPIPE, false}, {"SIGTERM at a terminal", SIGTERM, true},
      {"SIGHUP at a terminal", SIGHUP, true},
  };
  // Early in the run and well into it.
  for (long long written : {64LL << 10, 4LL << 20}) {
    for (const End& end : ends) {
      SCOPED_TRACE(::testing::Message() << end.what << " after " << written << " bytes");
      fs::remove(output);
      const auto outputGrown = [&] { return sizeOf(output) >= written; };
      Ending ending;
      Program program;
      if (end.terminal) {
        ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
      } else {
        start(program, scratch, {.keyboard = Keyboard::pipe});
      }
      type(program, kCorpusKeys);
      ASSERT_TRUE(waitFor(program, outputGrown));
      if (end.signalNumber == SIGPIPE)
        closeConsole(program);
      else
        kill(program.program, end.signalNumber);
      ending = waitForEnd(program);
      if (end.terminal) {
        EXPECT_TRUE(settingsAsBefore(program));
      }

      EXPECT_EQ(ending.killedBy, end.signalNumber) << ending;
      const std::string kept = readBytes(output);
      EXPECT_GE(static_cast<long long>(kept.size()), written);
      EXPECT_LT(kept.size(), corpusOutput().size()) << "the run had ended before the signal";
      EXPECT_TRUE(wholeLinesOf(kept, corpusOutput()));
      EXPECT_TRUE(keptIntact(before, scratch.work, {"OUTPUT.SCA"}));
    }
  }
}

// A stop signal at a terminal (kill -TSTP from another window) hands the
// terminal back as it was found; continued, the program takes raw keys again
// and finishes its run.
TEST_F(Signals, AStopAtATerminalGivesTheTerminalBackUntilContinued) {
  Program program;
  ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch, true));
  type(program, firstAnswers(kAirfieldKeys, 3));
  ASSERT_TRUE(waitForText(program, kNorthQuestion)) << visible(program.shown);

  kill(program.program, SIGTSTP);
  ASSERT_TRUE(waitFor(program, [&] { return isStopped(program.program); })) << "not stopped";
  EXPECT_TRUE(settingsAsBefore(program));
  kill(program.program, SIGCONT);
  ASSERT_TRUE(waitFor(program, [&] { return inRawMode(program) && !isStopped(program.program); }));

  type(program, std::string_view(kAirfieldKeys).substr(firstAnswers(kAirfieldKeys, 3).size()));
  const Ending ending = waitForEnd(program);
  EXPECT_EQ(ending.exitCode, 0) << ending;
  EXPECT_TRUE(settingsAsBefore(program));
  EXPECT_EQ(readBytes(scratch.work / "OUTPUT.SCA"), *airfieldOutput_);
}

}  // namespace
}  // namespace tavrin::harness
