#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/plain_chain.h"
#include "tests/support/plain_text.h"

namespace tavrin {
namespace {

using testing::resetSeamRecord;
using testing::seamRecord;

constexpr const char* kNoPair = "M";  // the missing pair in the seam's transcript

// The keyword mask the plain rule gives: findText on the lowered line.
using plain::keywordsOf;

TEST(Keywords, FoundInAnyCaseAndInsideWords) {
  struct Case {
    std::string line;
    unsigned want;
  };
  const Case cases[] = {
      {"", 0},
      {"RefPoint( 7 ", kRefPoint},
      {"REFPOINT", kRefPoint},
      {"AreaMX( 5 ", kAreaMx | kArea},
      {"AreaSense", kArea},
      {"rUnWaYdAtA mAcRo", kRunwayData | kMacro},
      {"macr", 0},
      {"ARE", 0},
      {";area of the apron", kArea},
      {std::string("\x8E") + "REA", 0},  // an accented capital is no ASCII letter
      {"aRea@", kArea},
      {"@REA[", 0},                // '@' and '[' are one case bit away from '`' and '{' only
      {"R5FPOINT R%NWAYDATA", 0},  // '5' and '%' are a bit 0x10 away from 'e' and 'u'
      {"RefPoint AreaMX RunwayData Macro, all five found before the end of the line",
       kRefPoint | kAreaMx | kArea | kRunwayData | kMacro},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keywordsIn(c.line), c.want) << c.line;
    EXPECT_EQ(keywordsOf(c.line), c.want) << c.line;
  }
}

// The quick test is the keyword table's own form: every word the chain acts
// on is found in either case at every place of a line, across the chunk
// edges, and by the plain chain's own literal words too; a word the chain
// does not act on is not looked for. What a line with the word alone gets
// is the row's meaning.
TEST(Keywords, QuickTestAndPlainChainFollowTheTable) {
  for (std::size_t row = 0; row < kKeywordCount; ++row) {
    const StatementKeyword& keyword = kStatementKeywords[row];
    const unsigned bit = 1u << row;
    const unsigned want = chainActsOn(keyword.meaning) ? bit : 0;
    std::string upper(keyword.lowered);
    for (char& c : upper) c = static_cast<char>(c - 32);
    EXPECT_EQ(lowerText(keyword.written), keyword.lowered);
    // The words found inside a longer one ("area" in "areamx") count too.
    const unsigned inside = plain::keywordsOf(keyword.lowered);
    EXPECT_EQ(inside & bit, want) << keyword.written;
    for (std::size_t at = 0; at + keyword.lowered.size() <= 40; ++at) {
      for (const std::string_view word :
           {keyword.lowered, keyword.written, std::string_view(upper)}) {
        std::string line(40, '.');
        line.replace(at, word.size(), word);
        ASSERT_EQ(keywordsIn(line), inside) << line;
        ASSERT_EQ(keywordsIn(line.substr(0, at + word.size())), inside) << line;
      }
    }
    if (chainActsOn(keyword.meaning)) {
      EXPECT_EQ(holdsStatement(bit), keyword.meaning == KeywordMeaning::rewritten)
          << keyword.written;
    }
  }
}

// The docs name the words as the table writes them: the README every one,
// the dialogue's manual page those the chain acts on, the batch program's
// those its reports name.
TEST(Keywords, TheDocsNameTheTablesWords) {
  auto read = [](const char* name) {
    std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string readme = read("README.md");
  const std::string dialogueManual = read("man/tavrin.1");
  const std::string batchManual = read("man/tavrin-batch.1");
  ASSERT_FALSE(readme.empty() || dialogueManual.empty() || batchManual.empty());
  for (const StatementKeyword& keyword : kStatementKeywords) {
    const std::string word(keyword.written);
    EXPECT_NE(readme.find(word), std::string::npos) << word;
    const std::string& manual = chainActsOn(keyword.meaning) ? dialogueManual : batchManual;
    EXPECT_NE(manual.find(word), std::string::npos) << word;
  }
}

// The folded search must find exactly what the search on the lowered copy
// finds, for every byte, at every place of every line length across the
// chunk edges: lines drawn from keyword letters in both cases, the bytes a
// case bit (or the bit 0x10) away from them, zero bytes and bytes from 0x80
// up, with a keyword of mixed case at each place, whole or cut by the line's
// end, and now and then a second one. The line lies in a block of its own
// size, so that a read beyond it fails under the address sanitizer, and
// followed by the rest of the cut keyword or by a whole one, so that such a
// read finds it.
TEST(Keywords, SameAsSearchingTheLoweredLine) {
  std::string alphabet =
      "refpointamxuwydcREFPOINTAMXUWYDCqQbB@[^_`{ "
      "5%\x80\x81\x8E\xB5\xC1\xC5\xE1\xE5\xF2\xF5\x05\x15";
  alphabet += '\0';
  std::mt19937 random(2001);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::vector<std::string_view> words;
  for (const StatementKeyword& keyword : kStatementKeywords)
    if (chainActsOn(keyword.meaning)) words.push_back(keyword.lowered);
  auto mixedCase = [&](std::string_view word) {
    std::string mixed(word);
    for (char& ch : mixed)
      if (random() % 2) ch = static_cast<char>(ch - 32);
    return mixed;
  };
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string_view word : words) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[pick(random)];
        if (length >= 12 && random() % 3 == 0) {
          const std::string_view other = words[random() % words.size()];
          line.replace(random() % (length - other.size() + 1), other.size(), mixedCase(other));
        }
        const std::string keyword = mixedCase(word);
        const std::size_t kept = std::min(keyword.size(), length - at);
        line.replace(at, kept, keyword, 0, kept);
        const unsigned want = keywordsOf(line);

        std::unique_ptr<char[]> own(new char[length]);
        std::copy(line.begin(), line.end(), own.get());
        ASSERT_EQ(keywordsIn(std::string_view(own.get(), length)), want) << line;
        for (const std::string& after : {keyword.substr(kept), std::string(" macro")}) {
          const std::string followed = line + after;
          ASSERT_EQ(keywordsIn(std::string_view(followed.data(), length)), want) << line;
        }
      }
    }
  }
}

// A job with a reference run on N48:14:17.09 E011:33:09.83 done, and input
// and output files in a directory of their own.
struct ScannerFixture : ::testing::Test {
  RewriteChain job;
  std::filesystem::path directory;

  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("tavrin_scanner_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    resetSeamRecord();
    setUpEarthModel(job.earth);
  }

  void TearDown() override {
    closeAllFiles();
    std::filesystem::remove_all(directory);
  }

  void referenceRun(float north, float east) {
    job.northShift = north;
    job.eastShift = east;
    job.workLine = "N48:14:17.09 E011:33:09.83";
    job.referenceRun = 1;
    runCoordinateRewriter(job);
    job.referenceRun = 0;
    resetSeamRecord();
    job.rewriteCount = 0;
  }

  std::string path(const char* name) const { return (directory / name).string(); }

  // Runs the scanner over a file holding `input`; gives the output file.
  std::string run(const std::string& input) {
    {
      std::ofstream file(path("IN.SCA"), std::ios::binary);
      file << input;
    }
    openForReading(path("IN.SCA"), kInputChannel);
    openForWriting(path("OUT.SCA"), kOutputChannel);
    FileRun run{.input = kInputChannel, .output = kOutputChannel};
    runFile(job, run);
    return output();
  }

  std::string output() const {
    std::ifstream file(path("OUT.SCA"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

struct LineCase {
  const char* name;
  const char* input;
  const char* output;
  int runs;
  int noPairMessages;
};

// Shifted 60 seconds north; the pair N48:14:17.09 E011:33:09.83 is the
// reference point, so its longitude only moves onto the Single grid.
const LineCase kLineCases[] = {
    {"RefPoint", "RefPoint( 7 :L1 0.5 N48:14:17.09 E011:33:09.83 v1= 2000 )",
     "RefPoint( 7 :L1 0.5 N48:15:17.0937  E011:33:9.8281 v1= 2000 ) ", 1, 0},
    {"AreaMxCopiedUnchanged", "AreaMX( 5 N48:14:17.09 E011:33:09.83 22 )",
     "AreaMX( 5 N48:14:17.09 E011:33:09.83 22 )", 0, 0},
    {"AreaMxWithRefPointRewrittenOnce", "AreaMX( RefPoint N48:14:17.09 E011:33:09.83 )",
     "AreaMX( RefPoint N48:15:17.0937  E011:33:9.8281 ) ", 1, 0},
    {"TwoKeywordsShiftOnce", "RefPoint Macro N48:14:17.09 E011:33:09.83",
     "RefPoint Macro N48:15:17.0937  E011:33:9.8281 ", 1, 0},
    {"AllFourShiftOnce", "RefPoint Area RunwayData Macro N48:14:17.09 E011:33:09.83",
     "RefPoint Area RunwayData Macro N48:15:17.0937  E011:33:9.8281 ", 1, 0},
    {"MacroNamedAreaShiftsOnce", "Macro( area_light.api N48:14:17.09 E011:33:09.83 0 0 8 )",
     "Macro( area_light.api N48:15:17.0937  E011:33:9.8281 0 0 8 ) ", 1, 0},
    {"RefPointWithMacroInItsCommentShiftsOnce",
     "RefPoint( 7 N48:14:17.09 E011:33:09.83 ) ; see macro",
     "RefPoint( 7 N48:15:17.0937  E011:33:9.8281 ) ; see macro ", 1, 0},
    {"TwoWordsWithoutAPairOneMessage", "; area of the macro apron", "; area of the macro apron ", 1,
     1},
    {"CommentMentioningAnArea", ";area of the apron", ";area of the apron ", 1, 1},
    {"CaseOfTheLineKept", "AREA MyField n48:14:17.09 e011:33:09.83",
     "AREA MyField n48:15:17.0937  Ee011:33:9.8281 ", 1, 0},
    {"KeywordInsideAWord", "AreaSense N48:14:17.09 E011:33:09.83",
     "AreaSense N48:15:17.0937  E011:33:9.8281 ", 1, 0},
    {"NoKeyword", "Points( 1 N48:14:17.09 E011:33:09.83 )",
     "Points( 1 N48:14:17.09 E011:33:09.83 )", 0, 0},
    {"EmptyLine", "", "", 0, 0},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ScannerLines : public ScannerFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ScannerLines, RewritesAtMostOnce) {
  const LineCase& c = GetParam();
  referenceRun(60, 0);
  EXPECT_EQ(run(std::string(c.input) + "\r\n"), std::string(c.output) + "\r\n");
  EXPECT_EQ(job.rewriteCount, c.runs);
  std::string printed;
  for (int i = 0; i < c.noPairMessages; ++i) printed += kNoPair;
  printed += std::string(static_cast<std::size_t>(c.runs), '.');
  EXPECT_EQ(seamRecord().shown, printed);
  EXPECT_EQ(seamRecord().waits(), c.noPairMessages);
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScannerLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flip to the south cuts the head of the latitude at its first N, which
// takes "MACRO" with it: the macro test sees the rewritten line and finds
// nothing, where a test on the line as read would shift it once more.
TEST_F(ScannerFixture, EveryTestSeesTheRewrittenLine) {
  job.northShift = -60;
  EXPECT_EQ(run("RefPoint N MACRO N00:00:30 E011:33:09.83\r\n").substr(0, 21),
            "RefPoint S0:0:30  E01");
  EXPECT_EQ(job.rewriteCount, 1);
}

TEST_F(ScannerFixture, WholeFileCopiedLineByLine) {
  referenceRun(0, 0);
  const std::string input =
      "; airport\r\n"
      "\r\n"
      "Area( 5 N48:14:17.09 E011:33:09.83 22 )\r\n"
      "Points( 1 N48:14:17.09 E011:33:09.83 )\r\n"
      "; the area below\r\n"
      "EndA";  // a last line without its line end
  EXPECT_EQ(run(input),
            "; airport\r\n"
            "\r\n"
            "Area( 5 N48:14:17.0937  E011:33:9.8281 22 ) \r\n"
            "Points( 1 N48:14:17.09 E011:33:09.83 )\r\n"
            "; the area below \r\n"
            "EndA\r\n");
  EXPECT_EQ(job.rewriteCount, 2);
  EXPECT_EQ(seamRecord().shown, std::string(".") + kNoPair + ".");
}

TEST_F(ScannerFixture, EmptyFileGivesAnEmptyFile) {
  EXPECT_EQ(run(""), "");
  EXPECT_EQ(job.rewriteCount, 0);
}

TEST_F(ScannerFixture, CodePageBytesPassUnchanged) {
  referenceRun(0, 0);
  const std::string line = std::string("; Flughafen München, Höhe "_cp) + "\x8E\x99\x9A\xE1\x7F";
  EXPECT_EQ(run(line + "\r\n"), line + "\r\n");
}

TEST_F(ScannerFixture, LineWithANegativeCutEndsTheRunUnwritten) {
  referenceRun(0, 0);
  int number = 0;
  try {
    run("; first\r\n; area at 12:30:45\r\n; never read\r\n");
  } catch (const RunTimeError& error) {
    number = error.number;
  }
  EXPECT_EQ(number, 5);
  closeAllFiles();
  EXPECT_EQ(output(), "; first\r\n");
}

// What a file run hands to the state its caller passed: every line's
// findings, taken while the chain rewrote it, and where an error leaves it.
TEST_F(ScannerFixture, EveryLinesFindingsGoToTheCallersState) {
  referenceRun(0, 0);
  {
    std::ofstream file(path("IN.SCA"), std::ios::binary);
    file << "Header( N48:14:18 N48:14:16 E011:33:10 E011:33:08 )\r\n"
            "; nothing\r\n"
            "Area( 5 22 )\r\n"
            "Area( 5 N48:14:17.09 E011:33:09.83 N48:14:18 E011:33:10 )\r\n"
            "Macro( x N48:-1:30 E011:33:09.83 )\r\n";
  }
  openForReading(path("IN.SCA"), kInputChannel);
  openForWriting(path("OUT.SCA"), kOutputChannel);
  ChainSeamState state;
  FileRun run{.input = kInputChannel, .output = kOutputChannel, .seam = &state};
  run.wantPairTexts = true;
  runFile(job, run);
  ASSERT_EQ(state.lines.size(), 5u);
  struct Want {
    bool statement;
    int runs, missing, rewritten, shifted;
    bool unshifted;
    int left;
    const char* before;
    const char* after;
  } wants[] = {
      {false, 0, 0, 0, 0, false, 2, "", ""},
      {false, 0, 0, 0, 0, false, 0, "", ""},
      {true, 1, 1, 0, 0, false, 0, "", ""},
      {true, 1, 0, 1, 1, false, 1, "N48:14:17.09 E011:33:09.83", "N48:14:17.0937  E011:33:9.8281"},
      {true, 1, 0, 1, 0, true, 0, "N48:-1:30 E011:33:09.83", "N48:-1:30  E011:33:9.83"},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const LineFindings& found = state.lines[i].findings;
    const Want& want = wants[i];
    EXPECT_EQ(found.line, i + 1);
    EXPECT_EQ(found.statement, want.statement);
    EXPECT_EQ(found.runs, want.runs);
    EXPECT_EQ(found.missingPairs, want.missing);
    EXPECT_EQ(found.pairsRewritten, want.rewritten);
    EXPECT_EQ(found.shifted, want.shifted);
    EXPECT_EQ(found.unshifted, want.unshifted);
    EXPECT_EQ(found.pairsLeft, want.left);
    EXPECT_STREQ(found.pairBefore, want.before);
    EXPECT_STREQ(found.pairAfter, want.after);
  }
  EXPECT_EQ(state.lines[0].text, "Header( N48:14:18 N48:14:16 E011:33:10 E011:33:08 )");
  EXPECT_EQ(state.lines[2].findings.missingLine, "Area( 5 22 ) ");
  EXPECT_EQ(state.lines[3].text, "Area( 5 N48:14:17.0937  E011:33:9.8281 N48:14:18 E011:33:10 ) ");
  EXPECT_EQ(state.lines[3].findings.first.pointLatitude,
            state.lines[3].findings.last.pointLatitude);
  EXPECT_TRUE(run.atOutput);  // the close was the last operation

  // A line the chain refuses: the run stops at its number, on the input's side.
  ChainSeamState refused;
  FileRun failing{.input = kInputChannel, .output = kOutputChannel, .seam = &refused};
  EXPECT_THROW(
      {
        std::ofstream(path("IN.SCA"), std::ios::binary) << "; first\r\n; area at 12:30:45\r\n";
        openForReading(path("IN.SCA"), kInputChannel);
        openForWriting(path("OUT.SCA"), kOutputChannel);
        runFile(job, failing);
      },
      RunTimeError);
  EXPECT_EQ(failing.line, 2u);
  EXPECT_FALSE(failing.atOutput);
  EXPECT_EQ(refused.lines.size(), 1u);
}

TEST_F(ScannerFixture, FilesAreClosedAtTheEnd) {
  run("; one line\r\n");
  // Both channels are free again: opening them anew succeeds.
  openForReading(path("IN.SCA"), kInputChannel);
  openForWriting(path("OUT2.SCA"), kOutputChannel);
  closeAllFiles();
  EXPECT_EQ(output(), "; one line\r\n");
}

}  // namespace
}  // namespace tavrin
