// Every signal handled by what it is, as a table. The ending signals end the
// program wherever it stands: while a question waits, with the keyboard a
// pipe that stays open or at a terminal, and in the middle of a large file.
// Each time the program ends by the signal itself, a terminal's settings
// are as they were before the program started and its row was ended, the
// output file holds exactly the whole lines written so far (the start of an
// unlimited run's output) and nothing else is left behind. A fault sent at a
// question gives the terminal back and kills by that fault; a signal ignored
// when the program started stays ignored, and so does SIGXFSZ.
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

struct NamedSignal {
  std::string name;
  int number;
};

// The signals that end the program after its cleanup.
std::vector<NamedSignal> endingSignals() {
  return {
      {"SIGHUP", SIGHUP},           {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
      {"SIGTERM", SIGTERM},         {"SIGPIPE", SIGPIPE},     {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2},         {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF},         {"SIGXCPU", SIGXCPU},     {"SIGIO", SIGIO},
      {"SIGPWR", SIGPWR},           {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
      {"SIGRTMIN+5", SIGRTMIN + 5}, {"SIGRTMAX", SIGRTMAX},
  };
}

// The faults: the terminal given back, then the fault's own end.
const NamedSignal kFaults[] = {
    {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL},
    {"SIGABRT", SIGABRT}, {"SIGTRAP", SIGTRAP}, {"SIGSYS", SIGSYS},
};

// Where a question waits: the keys that lead there (and what is typed of
// its answer), the text that shows it has been asked, and whether the
// output file has been made then.
struct Question {
  const char* what;
  std::size_t answers;  // how many of kAirfieldKeys' answers lead there
  std::string_view typed;
  std::string_view shown;
  bool outputMade;
};
const Question kQuestions[] = {
    {"the north shift", 3, "", "nach Norden verschoben werden? ", false},
    {"the north shift, partly answered", 3, "36", "nach Norden verschoben werden? ", false},
    {"the statement without a pair", 6, "", "Fehler aufgetreten!!!!", true},
    {"the closing wait", 7, "", "Ausgabedatei: OUTPUT.SCA", true},
};

std::string firstAnswers(std::string_view keys, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count; ++i) end = keys.find('\r', end) + 1;
  return std::string(keys.substr(0, end));
}

// At a terminal the program ended the row it stood on: the last bytes it
// wrote end the row, and the cursor stands at the start of a row, where the
// shell's prompt will go.
::testing::AssertionResult rowEnded(const Program& program) {
  if (program.atTerminal.ends_with("\r\n") && program.screen.column == 0)
    return ::testing::AssertionSuccess();
  const std::string_view last =
      std::string_view(program.atTerminal)
          .substr(program.atTerminal.size() > 40 ? program.atTerminal.size() - 40 : 0);
  return ::testing::AssertionFailure()
         << "the row was not ended: the terminal's last bytes are \"" << visible(last)
         << "\", the cursor in column " << program.screen.column;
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

  // Made only for the tests that need it: they are the slow ones.
  static const std::string& corpusOutput() {
    if (!corpusOutput_) {
      makeCorpus(scratch_->work / "CORPUS.SCA", "16M");
      corpusOutput_ = new std::string(unlimitedOutput(kCorpusKeys));
    }
    return *corpusOutput_;
  }
  void addCorpus() {
    ASSERT_FALSE(corpusOutput().empty());
    fs::copy_file(scratch_->work / "CORPUS.SCA", scratch.work / "CORPUS.SCA");
    before = snapshotOf(scratch.work);
  }

  static std::string airfieldBeforeNoPair() {
    return airfieldOutput_->substr(0, airfieldOutput_->find("Area( no pair here )"));
  }

  // Leads the program to the question, with its answer partly typed.
  static void toQuestion(Program& program, const Question& question) {
    type(program, firstAnswers(kAirfieldKeys, question.answers));
    ASSERT_TRUE(waitForText(program, question.shown)) << visible(program.shown);
    ASSERT_TRUE(waitForText(program, "? ", program.shown.rfind(question.shown)));
    if (!question.typed.empty()) type(program, question.typed);
    ASSERT_TRUE(waitUntilReading(program));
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

// Starts the program on a terminal and waits until it reads raw keys.
void startAtTerminal(Program& program, const Scratch& scratch, Launch launch = {}) {
  launch.keyboard = Keyboard::terminal;
  launch.console = Console::terminal;
  start(program, scratch, launch);
  ASSERT_TRUE(waitForText(program, kContinueQuestion)) << visible(program.shown);
  ASSERT_TRUE(waitFor(program, [&] { return inRawMode(program); })) << "no raw mode";
}

TEST_F(Signals, AnEndingSignalWhileAQuestionWaits) {
  for (bool terminal : {false, true}) {
    for (const Question& question : kQuestions) {
      for (const NamedSignal& signal : endingSignals()) {
        SCOPED_TRACE(::testing::Message()
                     << question.what << ", " << signal.name
                     << (terminal ? " at a terminal" : ", the keyboard a pipe that stays open"));
        fs::remove(scratch.work / "OUTPUT.SCA");
        Program program;
        if (terminal) {
          ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
        } else {
          start(program, scratch, {.keyboard = Keyboard::pipe});
        }
        ASSERT_NO_FATAL_FAILURE(toQuestion(program, question));
        kill(program.program, signal.number);
        const Ending ending = waitForEnd(program);

        EXPECT_EQ(ending.killedBy, signal.number) << ending;
        if (terminal) {
          EXPECT_TRUE(settingsAsBefore(program));
          EXPECT_TRUE(rowEnded(program));
        }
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
}

TEST_F(Signals, AnEndingSignalWhileALargeFileIsProcessed) {
  ASSERT_NO_FATAL_FAILURE(addCorpus());
  const fs::path output = scratch.work / "OUTPUT.SCA";
  // Each signal, and for a redirected console its reader going away, which
  // the program learns from SIGPIPE at its next progress dot. Early in the
  // run every one of them; well into it, a few (it takes longer to get there).
  struct End {
    std::string what;
    int signalNumber;
    bool readerGone;
    bool wellInto;
  };
  std::vector<End> ends;
  for (const NamedSignal& signal : endingSignals()) {
    const bool wellInto = signal.number == SIGTERM || signal.number == SIGHUP ||
                          signal.number == SIGUSR1 || signal.number == SIGRTMAX;
    ends.push_back({signal.name, signal.number, false, wellInto});
  }
  ends.push_back({"the console's reader gone", SIGPIPE, true, true});
  for (long long written : {64LL << 10, 4LL << 20}) {
    for (bool terminal : {false, true}) {
      for (const End& end : ends) {
        if ((end.readerGone && terminal) || (written > (64 << 10) && !end.wellInto)) continue;
        SCOPED_TRACE(::testing::Message()
                     << end.what << (terminal ? " at a terminal" : ", redirected") << " after "
                     << written << " bytes");
        fs::remove(output);
        const auto outputGrown = [&] { return sizeOf(output) >= written; };
        Program program;
        if (terminal) {
          ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
        } else {
          start(program, scratch, {.keyboard = Keyboard::pipe});
        }
        type(program, kCorpusKeys);
        ASSERT_TRUE(waitFor(program, outputGrown));
        if (end.readerGone)
          closeConsole(program);
        else
          kill(program.program, end.signalNumber);
        const Ending ending = waitForEnd(program);

        EXPECT_EQ(ending.killedBy, end.signalNumber) << ending;
        if (terminal) {
          EXPECT_TRUE(settingsAsBefore(program));
          EXPECT_TRUE(rowEnded(program));
        }
        const std::string kept = readBytes(output);
        EXPECT_GE(static_cast<long long>(kept.size()), written);
        EXPECT_LT(kept.size(), corpusOutput().size()) << "the run had ended before the signal";
        EXPECT_TRUE(wholeLinesOf(kept, corpusOutput()));
        EXPECT_TRUE(keptIntact(before, scratch.work, {"OUTPUT.SCA"}));
      }
    }
  }
}

// A fault sent from outside (kill -SEGV, an abort of a library) while the
// terminal is raw: the terminal's settings given back, then the fault's own
// end, so a shell reports it as it reports any crash.
TEST_F(Signals, AFaultAtAQuestionGivesTheTerminalBack) {
  for (const NamedSignal& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Program program;
    ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch));
    ASSERT_NO_FATAL_FAILURE(toQuestion(program, kQuestions[0]));
    kill(program.program, fault.number);
    const Ending ending = waitForEnd(program);

    EXPECT_EQ(ending.killedBy, fault.number) << ending;
    EXPECT_TRUE(settingsAsBefore(program));
    EXPECT_TRUE(keptIntact(before, scratch.work, {}));
  }
}

// What nohup leaves ignored (SIGHUP) and what a script leaves ignored for its
// background jobs (SIGINT) stays ignored; SIGXFSZ is ignored in any case.
// Sent in the middle of a file run, none of them changes anything.
TEST_F(Signals, AnIgnoredSignalStaysIgnored) {
  ASSERT_NO_FATAL_FAILURE(addCorpus());
  const fs::path output = scratch.work / "OUTPUT.SCA";
  struct Case {
    const char* what;
    int signalNumber;
    std::vector<int> ignoredAtStart;
    bool terminal;
  } cases[] = {
      {"SIGHUP under nohup", SIGHUP, {SIGHUP}, false},
      {"SIGHUP under nohup at a terminal", SIGHUP, {SIGHUP}, true},
      {"SIGINT in a script's background job", SIGINT, {SIGINT}, false},
      {"SIGXFSZ", SIGXFSZ, {}, false},
      {"SIGXFSZ at a terminal", SIGXFSZ, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(output);
    Program program;
    const Launch launch = {.keyboard = Keyboard::pipe, .ignoredSignals = c.ignoredAtStart};
    if (c.terminal) {
      ASSERT_NO_FATAL_FAILURE(startAtTerminal(program, scratch, launch));
    } else {
      start(program, scratch, launch);
    }
    type(program, kCorpusKeys);
    ASSERT_TRUE(waitFor(program, [&] { return sizeOf(output) >= (64 << 10); }));
    kill(program.program, c.signalNumber);
    const Ending ending = waitForEnd(program);

    EXPECT_EQ(ending.killedBy, 0) << ending;
    EXPECT_EQ(ending.exitCode, 0) << ending;
    if (c.terminal) {
      EXPECT_TRUE(settingsAsBefore(program));
    }
    EXPECT_TRUE(readBytes(output) == corpusOutput()) << "the output is not the whole run's";
    EXPECT_TRUE(keptIntact(before, scratch.work, {"OUTPUT.SCA"}));
  }
}

}  // namespace
}  // namespace tavrin::harness
