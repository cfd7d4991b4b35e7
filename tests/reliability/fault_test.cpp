// Faults a script meets, injected into whole runs of the built program: the
// medium full while the output is written, an input that cannot be read, the
// keyboard input ending at any question, the longest line and one more.
// Every run must end by itself with the right report and exit code, keep
// every file that was there byte for byte and lose no line it wrote.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/cp850.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

constexpr std::size_t kBlock = 512;

// Runs the program in a fresh scratch directory holding `files`, with the
// keyboard a file of `keys` and the console a pipe.
struct ProgramRun {
  Scratch scratch;
  DirectorySnapshot before;
  Ending ending;
  std::string console;

  ProgramRun(const std::vector<std::pair<std::string, std::string>>& files, std::string keys,
             Launch launch = {}) {
    for (const auto& [name, bytes] : files) writeBytes(scratch.work / name, bytes);
    before = snapshotOf(scratch.work);
    launch.keys = std::move(keys);
    RunResult run = runToEnd(scratch, launch);
    ending = run.ending;
    console = std::move(run.console);
  }
  std::string output(std::string_view name = "OUTPUT.SCA") const {
    return readBytes(scratch.work / name);
  }
};

// ---- the medium full --------------------------------------------------------

// A corpus of some hundred blocks and what an unlimited run makes of it.
class FullMedium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Scratch scratch;
    makeCorpus(scratch.root / "corpus", "64K");
    corpus_ = new std::string(readBytes(scratch.root / "corpus"));
    ProgramRun unlimited({{"CORPUS.SCA", *corpus_}}, keys());
    ASSERT_EQ(unlimited.ending.exitCode, 0) << unlimited.ending;
    fullOutput_ = new std::string(unlimited.output());
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete fullOutput_;
  }
  static std::string keys() { return dialogueKeys("CORPUS.SCA", "3600", "-1800"); }

  static std::string* corpus_;
  static std::string* fullOutput_;
};
std::string* FullMedium::corpus_ = nullptr;
std::string* FullMedium::fullOutput_ = nullptr;

TEST_F(FullMedium, TheOutputKeepsTheWholeBlocksWrittenBefore) {
  const std::size_t full = fullOutput_->size();
  ASSERT_GT(full, 100 * kBlock);
  ASSERT_NE(full % kBlock, 0u) << "the last block must be a part block for the close case";
  struct Case {
    const char* what;
    rlim_t limit;
  } cases[] = {
      {"nothing fits", 0},
      {"one block fits", kBlock},
      {"the limit inside a block", 40 * kBlock + 100},
      {"the limit on a block boundary", 90 * kBlock},
      {"all but the last byte: at the close", full - 1},
  };
  enum class FileSizeSignal { standard, ignored, blocked };
  for (const Case& c : cases) {
    for (FileSizeSignal signal :
         {FileSizeSignal::standard, FileSizeSignal::ignored, FileSizeSignal::blocked}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", SIGXFSZ " << int(signal));
      Launch launch{.limits = {{RLIMIT_FSIZE, c.limit}}};
      if (signal == FileSizeSignal::ignored) launch.ignoredSignals = {SIGXFSZ};
      if (signal == FileSizeSignal::blocked) launch.blockedSignals = {SIGXFSZ};
      ProgramRun run({{"CORPUS.SCA", *corpus_}}, keys(), launch);

      EXPECT_EQ(run.ending.exitCode, 255) << run.ending;
      EXPECT_TRUE(endsWithReport(run.console, kDiskFull));
      const std::string output = run.output();
      EXPECT_EQ(output.size(), c.limit / kBlock * kBlock);
      EXPECT_TRUE(output == fullOutput_->substr(0, output.size()))
          << "the output is not the start of an unlimited run's";
      EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
    }
  }
}

TEST_F(FullMedium, AnOutputThatJustFitsIsWhole) {
  ProgramRun run({{"CORPUS.SCA", *corpus_}}, keys(),
                 {.limits = {{RLIMIT_FSIZE, fullOutput_->size()}}});
  EXPECT_EQ(run.ending.exitCode, 0) << run.ending;
  EXPECT_TRUE(run.output() == *fullOutput_);
  EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
}

// A console redirected to a file on the same full medium: the console's
// writes fail before the output is even opened. The program neither dies by
// the file-size signal nor stops: it ends as the output's own writes let
// it, normally or with its report (which the full console cannot show), and
// the console holds what fitted.
TEST(ConsoleOnAFullMedium, NeitherKillsNorStopsTheRun) {
  constexpr rlim_t kLimit = kBlock;
  const std::string oneLine =
      crlfLines({"RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )"});
  struct Case {
    const char* what;
    std::string input;
    int exitCode;
  } cases[] = {
      {"the output fits", oneLine, 0},
      {"the output is full too", kAirfield, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string keys = dialogueKeys("EDDM.SCA", "3600", "-1800");
    ProgramRun unlimited({{"EDDM.SCA", c.input}}, keys, {.console = Console::file});
    ASSERT_EQ(unlimited.ending.exitCode, 0) << unlimited.ending;
    ASSERT_GT(unlimited.console.size(), kLimit) << "the console must be the first to fill";
    ASSERT_EQ(unlimited.output().size() > kLimit, c.exitCode != 0);

    ProgramRun run({{"EDDM.SCA", c.input}}, keys,
                   {.console = Console::file, .limits = {{RLIMIT_FSIZE, kLimit}}});
    EXPECT_EQ(run.ending.killedBy, 0) << run.ending;
    EXPECT_EQ(run.ending.exitCode, c.exitCode) << run.ending;
    EXPECT_EQ(run.console, unlimited.console.substr(0, kLimit));
    const std::string output = run.output();
    EXPECT_EQ(output, unlimited.output().substr(0, c.exitCode == 0 ? output.npos : kLimit));
    EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
  }
}

// ---- the input cannot be read -------------------------------------------------

TEST(UnreadableInput, EndsWithTheAccessErrorAndMakesNoOutput) {
  struct Case {
    const char* what;
    bool directory;
  } cases[] = {{"a file closed to the user", false}, {"a directory", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const fs::path input = scratch.work / "EDDM.SCA";
    if (c.directory) {
      fs::create_directory(input);
    } else {
      writeBytes(input, crlfLines({"Area( 5 N48:14:17.0900 E011:33:58.4316 22 )"}));
    }
    writeBytes(scratch.work / "OTHER.SCA", "kept\r\n");
    const DirectorySnapshot before = snapshotOf(scratch.work);
    if (!c.directory) fs::permissions(input, fs::perms::none);

    // Root reads any file: the closed one is tried as an ordinary user.
    const RunResult run =
        runToEnd(scratch, {.keys = dialogueKeys("EDDM.SCA", "0", "0"), .asNobody = !c.directory});

    EXPECT_EQ(run.ending.exitCode, 255) << run.ending;
    EXPECT_TRUE(endsWithReport(run.console, kAccessError));
    fs::permissions(input, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_TRUE(keptIntact(before, scratch.work, {}));
  }
}

// ---- the keyboard input ends early ------------------------------------------

TEST(KeyboardEndsEarly, AtEveryQuestionTheRunEndsWithError62AndReplacesNothing) {
  // A statement without a pair in the middle makes the file run ask too.
  const std::string& airfield = kAirfieldAsking;
  const std::string earlier = "an earlier result\r\n";
  const std::vector<std::string> answers = {
      "\r",              // the banner
      "AIRFIELD.SCA\r",  // the file
      "\r",              // the default reference
      "147900\r",        // north, beyond the limit
      "0\r",             // east
      "\r",              // the reference run's wait
      "\r",              // the limit message's wait
      "3600\r",          // north again
      "0\r",             // east again
      "\r",              // the reference run's wait
      "\r",              // the wait of the statement without a pair
      "\r",              // the closing wait
  };
  const std::vector<std::pair<std::string, std::string>> files = {{"AIRFIELD.SCA", airfield},
                                                                  {"OUTPUT.SCA", earlier}};
  std::string allKeys;
  for (const std::string& answer : answers) allKeys += answer;
  ProgramRun whole(files, allKeys);
  ASSERT_EQ(whole.ending.exitCode, 0) << whole.ending;
  const std::string wholeOutput = whole.output("OUTPUT1.SCA");
  const std::size_t beforeNoPair = wholeOutput.find("Area( no pair here )");
  ASSERT_NE(beforeNoPair, std::string::npos);

  for (std::size_t given = 0; given < answers.size(); ++given) {
    std::string keys;
    for (std::size_t i = 0; i < given; ++i) keys += answers[i];
    // Ending right at the question, and in the middle of a typed answer.
    for (bool halfTyped : {false, true}) {
      if (halfTyped && answers[given].size() < 3) continue;
      const std::string typed = halfTyped ? keys + answers[given].substr(0, 2) : keys;
      for (bool pipe : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "after " << given << " answers"
                                          << (halfTyped ? ", half an answer typed" : "")
                                          << (pipe ? ", a pipe closed" : ", a file"));
        Scratch scratch;
        for (const auto& [name, bytes] : files) writeBytes(scratch.work / name, bytes);
        const DirectorySnapshot before = snapshotOf(scratch.work);
        Program program;
        if (pipe) {
          start(program, scratch, {.keyboard = Keyboard::pipe});
          type(program, typed);
          closeKeys(program);
        } else {
          start(program, scratch, {.keys = typed});
        }
        const Ending ending = waitForEnd(program);

        EXPECT_EQ(ending.exitCode, 255) << ending;
        EXPECT_TRUE(endsWithReport(program.shown, kEndOfInput));
        // The output is made only once the reference point has passed; then
        // it holds every line copied before the question.
        const bool outputMade = given >= 10;
        EXPECT_TRUE(keptIntact(
            before, scratch.work,
            outputMade ? std::set<std::string>{"OUTPUT1.SCA"} : std::set<std::string>{}));
        if (outputMade) {
          EXPECT_EQ(readBytes(scratch.work / "OUTPUT1.SCA"),
                    given == 10 ? wholeOutput.substr(0, beforeNoPair) : wholeOutput);
        }
      }
    }
  }
}

// ---- the longest line -------------------------------------------------------

TEST(LongestLine, ALineOfTheLongestTextIsCopiedAndOneMoreEndsTheRun) {
  // A statement whose rewriting grows it: what the pair becomes, from a run
  // on the statement alone, tells by how much.
  const std::string statement = "Area( 5 N48:14:17.0900 E011:33:58.4316 22 ) ;";
  ProgramRun shortRun({{"IN.SCA", crlfLines({statement + " "})}}, dialogueKeys("IN.SCA", "0", "0"));
  ASSERT_EQ(shortRun.ending.exitCode, 0) << shortRun.ending;
  // The output line less its CR LF and the blank that ends it.
  const std::string shortOutput = shortRun.output();
  ASSERT_TRUE(shortOutput.ends_with(" \r\n"));
  const std::string rewritten = shortOutput.substr(0, shortOutput.size() - 3);
  ASSERT_GT(rewritten.size(), statement.size());
  const std::size_t growth = rewritten.size() - statement.size();

  const std::size_t longest = 32767;
  const auto padded = [](std::string_view start, std::size_t length) {
    std::string line(start);
    line.resize(length - 1, 'x');
    return line + " ";
  };
  const std::string before = "; before";
  const std::string after = "; after";
  struct Case {
    const char* what;
    std::string input;
    int exitCode;
    std::string output;  // expected; for an error end the lines before it
    std::string_view message;
  } cases[] = {
      {"the longest line without a statement",
       crlfLines({before, std::string(longest, 'L'), after}), 0,
       crlfLines({before, std::string(longest, 'L'), after}), ""},
      {"one character more", crlfLines({before, std::string(longest + 1, 'L'), after}), 255,
       crlfLines({before}), kIllegalCall},
      {"lines ended by LF alone, longer together than the longest",
       std::string(longest / 2, 'a') + "\n" + std::string(longest / 2 + 2, 'b') + "\n" + "c\r\n", 0,
       crlfLines({std::string(longest / 2, 'a'), std::string(longest / 2 + 2, 'b'), "c"}), ""},
      {"a statement rewritten to the longest text",
       crlfLines({before, padded(statement, longest - growth), after}), 0,
       crlfLines({before, padded(rewritten, longest), after}), ""},
      {"a statement rewritten beyond it",
       crlfLines({before, padded(statement, longest - growth + 1), after}), 255,
       crlfLines({before}), kIllegalCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run({{"LONG.SCA", c.input}}, dialogueKeys("LONG.SCA", "0", "0"));
    EXPECT_EQ(run.ending.exitCode, c.exitCode) << run.ending;
    if (!c.message.empty()) {
      EXPECT_TRUE(endsWithReport(run.console, c.message));
    }
    EXPECT_TRUE(run.output() == c.output) << run.output().size() << " bytes written";
    EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
  }
}

}  // namespace
}  // namespace tavrin::harness
