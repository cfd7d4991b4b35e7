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
#include "tests/reliability/child_process.h"

namespace tavrin::reliability {
namespace {

constexpr std::size_t kBlock = 512;

std::string lines(std::initializer_list<std::string_view> texts) {
  std::string bytes;
  for (std::string_view text : texts) bytes += std::string(text) + "\r\n";
  return bytes;
}

// Runs the program in a fresh scratch directory holding `files`, with the
// keyboard a file of `keys`.
struct ProgramRun {
  Scratch scratch;
  Child child;
  DirectorySnapshot before;
  Ending ending;

  ProgramRun(const std::vector<std::pair<std::string, std::string>>& files, std::string keys,
             ChildOptions options = {}) {
    for (const auto& [name, bytes] : files) writeBytes(scratch.work / name, bytes);
    before = snapshotOf(scratch.work);
    options.keysFile = std::move(keys);
    startProgram(child, scratch.work, scratch.root, options);
    ending = waitForEnd(child);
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
  static std::string keys() { return "\rCORPUS.SCA\r\r3600\r-1800\r\r\r"; }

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
  for (const Case& c : cases) {
    for (FileSizeSignal signal :
         {FileSizeSignal::standard, FileSizeSignal::ignored, FileSizeSignal::blocked}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", SIGXFSZ " << int(signal));
      ChildOptions options;
      options.fileSizeLimit = c.limit;
      options.fileSizeSignal = signal;
      ProgramRun run({{"CORPUS.SCA", *corpus_}}, keys(), options);

      EXPECT_EQ(run.ending.exitCode, 255) << run.ending;
      EXPECT_TRUE(endsWithReport(run.child.shown, "Diskette/Festplatte voll"));
      const std::string output = run.output();
      EXPECT_EQ(output.size(), c.limit / kBlock * kBlock);
      EXPECT_TRUE(output == fullOutput_->substr(0, output.size()))
          << "the output is not the start of an unlimited run's";
      EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
    }
  }
}

TEST_F(FullMedium, AnOutputThatJustFitsIsWhole) {
  ChildOptions options;
  options.fileSizeLimit = fullOutput_->size();
  ProgramRun run({{"CORPUS.SCA", *corpus_}}, keys(), options);
  EXPECT_EQ(run.ending.exitCode, 0) << run.ending;
  EXPECT_TRUE(run.output() == *fullOutput_);
  EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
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
      writeBytes(input, lines({"Area( 5 N48:14:17.0900 E011:33:58.4316 22 )"}));
    }
    writeBytes(scratch.work / "OTHER.SCA", "kept\r\n");
    const DirectorySnapshot before = snapshotOf(scratch.work);
    if (!c.directory) fs::permissions(input, fs::perms::none);

    Child child;
    // Root reads any file: the closed one is tried as an ordinary user.
    ChildOptions options;
    options.asNobody = !c.directory;
    options.keysFile = "\rEDDM.SCA\r\r0\r0\r\r\r";
    startProgram(child, scratch.work, scratch.root, options);
    const Ending ending = waitForEnd(child);

    EXPECT_EQ(ending.exitCode, 255) << ending;
    EXPECT_TRUE(endsWithReport(child.shown, "Pfad/Datei-Zugriffsfehler"));
    fs::permissions(input, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_TRUE(keptIntact(before, scratch.work, {}));
  }
}

// ---- the keyboard input ends early ------------------------------------------

TEST(KeyboardEndsEarly, AtEveryQuestionTheRunEndsWithError62AndReplacesNothing) {
  // A statement without a pair in the middle makes the file run ask too.
  const std::string airfield =
      lines({"; before", "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
             "Area( no pair here )", "Macro( hangar.api N48:14:05.2500 E011:33:41.7500 0 0 10 )",
             "; after"});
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
        Child child;
        if (pipe) {
          startProgram(child, scratch.work, scratch.root, {});
          typeKeys(child, typed);
          closeKeys(child);
        } else {
          ChildOptions options;
          options.keysFile = typed;
          startProgram(child, scratch.work, scratch.root, options);
        }
        const Ending ending = waitForEnd(child);

        EXPECT_EQ(ending.exitCode, 255) << ending;
        EXPECT_TRUE(endsWithReport(child.shown, "Eingabe über das Ende der Datei hinaus"_cp));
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
  ProgramRun shortRun({{"IN.SCA", lines({statement + " "})}}, "\rIN.SCA\r\r0\r0\r\r\r");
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
      {"the longest line without a statement", lines({before, std::string(longest, 'L'), after}), 0,
       lines({before, std::string(longest, 'L'), after}), ""},
      {"one character more", lines({before, std::string(longest + 1, 'L'), after}), 255,
       lines({before}), "Funktionsaufruf unzulässig"_cp},
      {"lines ended by LF alone, longer together than the longest",
       std::string(longest / 2, 'a') + "\n" + std::string(longest / 2 + 2, 'b') + "\n" + "c\r\n", 0,
       lines({std::string(longest / 2, 'a'), std::string(longest / 2 + 2, 'b'), "c"}), ""},
      {"a statement rewritten to the longest text",
       lines({before, padded(statement, longest - growth), after}), 0,
       lines({before, padded(rewritten, longest), after}), ""},
      {"a statement rewritten beyond it",
       lines({before, padded(statement, longest - growth + 1), after}), 255, lines({before}),
       "Funktionsaufruf unzulässig"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run({{"LONG.SCA", c.input}}, "\rLONG.SCA\r\r0\r0\r\r\r");
    EXPECT_EQ(run.ending.exitCode, c.exitCode) << run.ending;
    if (!c.message.empty()) {
      EXPECT_TRUE(endsWithReport(run.child.shown, c.message));
    }
    EXPECT_TRUE(run.output() == c.output) << run.output().size() << " bytes written";
    EXPECT_TRUE(keptIntact(run.before, run.scratch.work, {"OUTPUT.SCA"}));
  }
}

}  // namespace
}  // namespace tavrin::reliability
