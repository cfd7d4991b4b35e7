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

#include "tests/reliability/child_process.h"

namespace tavrin::reliability {
namespace {

std::string lines(std::initializer_list<std::string_view> texts) {
  std::string bytes;
  for (std::string_view text : texts) bytes += std::string(text) + "\r\n";
  return bytes;
}

// A statement without a pair makes the file run ask in the middle, with the
// output file open and lines waiting in its buffer.
const std::string kAirfield = lines(
    {"; before", "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )", "Area( no pair here )",
     "Macro( hangar.api N48:14:05.2500 E011:33:41.7500 0 0 10 )", "; after"});
const std::string kAirfieldKeys = "\rAIRFIELD.SCA\r\r3600\r0\r\r\r\r";
const std::string kCorpusKeys = "\rCORPUS.SCA\r\r3600\r-1800\r\r\r";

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
    writeBytes(scratch_->work / "AIRFIELD.SCA", kAirfield);
    airfieldOutput_ = new std::string(unlimitedOutput(kAirfieldKeys));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete airfieldOutput_;
    delete corpusOutput_;
  }

  static std::string unlimitedOutput(const std::string& keys) {
    Child child;
    ChildOptions options;
    options.keysFile = keys;
    startProgram(child, scratch_->work, scratch_->root, options);
    const Ending ending = waitForEnd(child);
    EXPECT_EQ(ending.exitCode, 0) << ending;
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
      Child child;
      startProgram(child, scratch.work, scratch.root, {});
      typeKeys(child, firstAnswers(kAirfieldKeys, question.answers));
      ASSERT_TRUE(waitForShown(child, question.shown)) << child.shown;
      ASSERT_TRUE(waitForShown(child, "? ", child.shown.rfind(question.shown)));
      kill(child.pid, signalNumber);
      const Ending ending = waitForEnd(child);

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
void startAtTerminal(PtyChild& child, const fs::path& work) {
  startOnTerminal(child, work);
  ASSERT_TRUE(waitForShown(child, "Continue ? ")) << child.shown;
  ASSERT_TRUE(waitUntil(child, [&] { return inRawMode(child); })) << "no raw mode";
}

TEST_F(Signals, WhileAQuestionWaitsAtATerminal) {
  for (const Question& question : kQuestions) {
    for (int signalNumber : kSignals) {
      SCOPED_TRACE(::testing::Message() << question.what << ", signal " << signalNumber);
      fs::remove(scratch.work / "OUTPUT.SCA");
      PtyChild child;
      ASSERT_NO_FATAL_FAILURE(startAtTerminal(child, scratch.work));
      typeKeys(child, firstAnswers(kAirfieldKeys, question.answers));
      ASSERT_TRUE(waitForShown(child, question.shown)) << child.shown;
      ASSERT_TRUE(waitForShown(child, "? ", child.shown.rfind(question.shown)));
      kill(child.pid, signalNumber);
      const Ending ending = waitForEnd(child);

      EXPECT_EQ(ending.killedBy, signalNumber) << ending;
      EXPECT_TRUE(settingsAsBefore(child));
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
      if (end.terminal) {
        PtyChild child;
        ASSERT_NO_FATAL_FAILURE(startAtTerminal(child, scratch.work));
        typeKeys(child, kCorpusKeys);
        ASSERT_TRUE(waitUntil(child, outputGrown));
        kill(child.pid, end.signalNumber);
        ending = waitForEnd(child);
        EXPECT_TRUE(settingsAsBefore(child));
      } else {
        Child child;
        startProgram(child, scratch.work, scratch.root, {});
        typeKeys(child, kCorpusKeys);
        ASSERT_TRUE(waitUntil(child, outputGrown));
        if (end.signalNumber == SIGPIPE)
          closeConsole(child);
        else
          kill(child.pid, end.signalNumber);
        ending = waitForEnd(child);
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
  PtyChild child;
  startOnTerminal(child, scratch.work, true);
  ASSERT_TRUE(waitForShown(child, "Continue ? ")) << child.shown;
  ASSERT_TRUE(waitUntil(child, [&] { return inRawMode(child); })) << "no raw mode";
  typeKeys(child, firstAnswers(kAirfieldKeys, 3));
  ASSERT_TRUE(waitForShown(child, "nach Norden verschoben werden? ")) << child.shown;

  kill(child.program, SIGTSTP);
  ASSERT_TRUE(waitUntil(child, [&] { return isStopped(child.program); })) << "not stopped";
  EXPECT_TRUE(settingsAsBefore(child));
  kill(child.program, SIGCONT);
  ASSERT_TRUE(waitUntil(child, [&] { return inRawMode(child) && !isStopped(child.program); }));

  typeKeys(child, std::string_view(kAirfieldKeys).substr(firstAnswers(kAirfieldKeys, 3).size()));
  const Ending ending = waitForEnd(child);
  EXPECT_EQ(ending.exitCode, 0) << ending;
  EXPECT_TRUE(settingsAsBefore(child));
  EXPECT_EQ(readBytes(scratch.work / "OUTPUT.SCA"), *airfieldOutput_);
}

}  // namespace
}  // namespace tavrin::reliability
