#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/error_of.h"
#include "tests/support/step_chain.h"

namespace tavrin {
namespace {

using testing::errorOf;

using testing::resetSeamRecord;
using testing::seamRecord;

constexpr const char* kNoPair = "M";  // the missing pair in the seam's transcript

struct LocatorFixture : ::testing::Test {
  RewriteChain job;

  void SetUp() override {
    resetSeamRecord();
    setUpEarthModel(job.earth);
  }
};

struct CutCase {
  const char* line;
  const char* latPrefix;
  const char* latMinutes;
  const char* latSeconds;
  const char* lonPrefix;
  const char* lonMinutes;
  const char* lonSeconds;
  const char* tail;
};

TEST_F(LocatorFixture, CutsThePairByItsColonsAndBlanks) {
  const CutCase cases[] = {
      {"N48:14:17.0900  E011:33:09.8316", "N48", "14", "17.0900", "  E011", "33", "09.8316", " "},
      // A line already ending in a blank gets none.
      {"N48:14:17.0900  E011:33:09.8316 ", "N48", "14", "17.0900", "  E011", "33", "09.8316", " "},
      // A colon of other meaning in front: the second-colon pattern.
      {"abc:def N48:14:17.09 E011:33:09.83", "abc:def N48", "14", "17.09", "E011", "33", "09.83",
       " "},
      // A time in front is taken for the latitude, the real longitude stays.
      {"12:30:00 N48:14:17.09 E011:33:09.83", "12", "30", "00", " N48", "14", "17.09",
       " E011:33:09.83 "},
      {"RefPoint( 7 :L1 0.5 N48:14:17.09 E011:33:09.83 v1= 2000 )", "RefPoint( 7 :L1 0.5 N48", "14",
       "17.09", "E011", "33", "09.83", " v1= 2000 ) "},
      // Adjacent colons give empty minutes; the longitude's minutes may be long.
      {"N48::17 E011:12345:09", "N48", "", "17", " E011", "12345", "09", " "},
      // Anything joined to the seconds without a blank belongs to them.
      {"N48:14:17.09 E011:33:09.83)", "N48", "14", "17.09", " E011", "33", "09.83)", " "},
      {"N48:14:17.09 E011:33:09.83\t;c", "N48", "14", "17.09", " E011", "33", "09.83\t;c", " "},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.line);
    job.workLine = c.line;
    ASSERT_TRUE(locatePieces(job));
    const CoordinatePieces& p = job.pieces;
    EXPECT_EQ(p.latPrefix, c.latPrefix);
    EXPECT_EQ(p.latMinutesText, c.latMinutes);
    EXPECT_EQ(p.latSecondsText, c.latSeconds);
    EXPECT_EQ(p.lonPrefix, c.lonPrefix);
    EXPECT_EQ(p.lonMinutesText, c.lonMinutes);
    EXPECT_EQ(p.lonSecondsText, c.lonSeconds);
    EXPECT_EQ(p.tail, c.tail);
  }
}

// The locator finds its colons and blanks in one pass, at once when the
// first 64 bytes hold them; on lines drawn from colons, blanks and a few
// other characters it must cut exactly what the chain of searches, each
// from the colon before, cuts.
TEST_F(LocatorFixture, SameCutsAsSearchingColonByColon) {
  auto searched = [](Text line, CoordinatePieces& p) {
    if (line.empty() || line.back() != ' ') line += ' ';
    int c[7] = {}, b[6] = {};
    c[1] = findText(line, ":");
    for (int k = 1; k <= 5 && c[k] > 0; ++k) {
      c[k + 1] = findText(static_cast<TextPos>(c[k] + 1), line, ":");
      b[k] = findText(static_cast<TextPos>(c[k] + 1), line, " ");
    }
    int k = 0;
    if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3)
      k = 1;
    else if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3)
      k = 2;
    if (k == 0) return 0;
    auto mid = [&](int start, int count) {
      return midText(line, static_cast<TextPos>(start), static_cast<TextPos>(count));
    };
    const int length = static_cast<int>(line.size());
    p.latPrefix = leftText(line, static_cast<TextPos>(c[k] - 1));
    p.latMinutesText = mid(c[k] + 1, c[k + 1] - c[k] - 1);
    p.latSecondsText = mid(c[k + 1] + 1, b[k] - c[k + 1] - 1);
    p.lonPrefix = k == 1 ? mid(b[1], c[3] - b[1]) : mid(b[2] + 1, c[4] - b[2] - 1);
    p.lonMinutesText = mid(c[k + 2] + 1, c[k + 3] - c[k + 2] - 1);
    p.lonSecondsText = mid(c[k + 3] + 1, b[k + 2] - c[k + 3] - 1);
    p.tail = mid(b[k + 2], length - b[k + 2] + 1);
    return 1;
  };
  std::mt19937 random(1999);
  const std::string alphabet = ":::    1.NE";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 30);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    for (int i = length(random); i > 0; --i) line += alphabet[pick(random)];
    // Lines beyond the first 64 bytes, the pair's colons and blanks on
    // either side of that edge or beyond it.
    if (round % 3 == 0)
      line.insert(random() % (line.size() + 1), std::string(30 + random() % 80, 'x'));
    SCOPED_TRACE(line);
    CoordinatePieces want;
    int wantFound = 0;
    const int wantError = errorOf([&] { wantFound = searched(line, want); });
    job.workLine = line;
    bool found = false;
    ASSERT_EQ(errorOf([&] { found = locatePieces(job); }), wantError);
    if (wantError != 0) continue;
    ASSERT_EQ(found, wantFound == 1);
    if (!found) continue;
    const CoordinatePieces& p = job.pieces;
    ASSERT_EQ(p.latPrefix, want.latPrefix);
    ASSERT_EQ(p.latMinutesText, want.latMinutesText);
    ASSERT_EQ(p.latSecondsText, want.latSecondsText);
    ASSERT_EQ(p.lonPrefix, want.lonPrefix);
    ASSERT_EQ(p.lonMinutesText, want.lonMinutesText);
    ASSERT_EQ(p.lonSecondsText, want.lonSecondsText);
    ASSERT_EQ(p.tail, want.tail);
  }
}

TEST_F(LocatorFixture, LinesWithoutAPairGetTheMessageAWaitADotAndTheCount) {
  const char* lines[] = {
      "x:abc y:def N48:14:17.09 E011:33:09.83",  // colons too far apart
      "N48:143:17.09 E011:33:09.83",             // three minute characters
      ";area of the apron",                      // no colon
      "Area( 5 N48 E011 ) ; see: notes",         // one colon
  };
  job.pieces.latPrefix = "kept";
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    resetSeamRecord();
    const float countBefore = job.rewriteCount;
    job.workLine = line;
    runCoordinateRewriter(job);
    EXPECT_EQ(job.workLine, std::string(line) + " ");
    EXPECT_EQ(seamRecord().shown, std::string(kNoPair) + ".");
    EXPECT_EQ(seamRecord().waits(), 1);
    EXPECT_EQ(job.rewriteCount, countBefore + 1);
    EXPECT_EQ(job.pieces.latPrefix, "kept");
  }
}

TEST_F(LocatorFixture, EveryRunPrintsOneDotAndCounts) {
  job.workLine = "N48:14:17.09 E011:33:09.83";
  runCoordinateRewriter(job);
  runCoordinateRewriter(job);
  EXPECT_EQ(seamRecord().shown, "..");
  EXPECT_EQ(seamRecord().waits(), 0);
  EXPECT_EQ(job.rewriteCount, 2);
}

TEST_F(LocatorFixture, RewritesTheFirstPairOnly) {
  job.northShift = 60;
  job.workLine = "N48:14:17.09 E011:33:09.83";
  job.referenceRun = 1;
  runCoordinateRewriter(job);
  job.referenceRun = 0;
  job.workLine = "Area( 5 N48:14:17.09 E011:33:09.83 N10:10:10 E010:10:10 )";
  runCoordinateRewriter(job);
  // 41589.83 seconds on the Single grid of 1/256 is 41589.828125.
  EXPECT_EQ(job.workLine, "Area( 5 N48:15:17.0937  E011:33:9.8281 N10:10:10 E010:10:10 ) ");
}

TEST_F(LocatorFixture, ReferenceTextShiftedAnHourNorthWaitsOnce) {
  job.workLine = "N48:14:17.0900  E011:33:09.8316";
  job.referenceRun = 1;
  job.northShift = 3600;
  runCoordinateRewriter(job);
  EXPECT_EQ(job.workLine, "N49:14:17.0937  E011:33:9.8320 ");
  EXPECT_EQ(seamRecord().waits(), 1);
  EXPECT_EQ(seamRecord().shown, "W.");
}

TEST_F(LocatorFixture, CutWithANegativeCountIsRefused) {
  const char* lines[] = {
      "N48: 4:17.09 E011:33:09.83",        // blank in the latitude minutes
      "; area at 12:30:45",                // no third colon
      "N48:14:17.09,E011:33:09.83",        // third colon before the first blank
      "N48:14:17.09 E011 33 09",           // no third colon
      "N48:14:17.09 E011:33 09",           // no fourth colon
      "N48:14:17.09 E011: 3:09.83",        // blank in the longitude minutes
      "x:abc N48: 4:17.09 E011:33:09.83",  // the same one colon further on
      "x:abc N48:14:17.09 E011",
      "x:30:00.00 E011:33:09.83",  // a latitude prefix of one character, no digit
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    resetSeamRecord();
    const float countBefore = job.rewriteCount;
    job.workLine = line;
    EXPECT_EQ(errorOf([&] { runCoordinateRewriter(job); }), 5);
    EXPECT_EQ(job.rewriteCount, countBefore);
    EXPECT_EQ(seamRecord().shown, "");
  }
}

TEST_F(LocatorFixture, LineAtTheTextLimitCannotTakeItsBlank) {
  // At the limit the blank is refused; one below it still fits.
  const struct {
    std::size_t length;
    int error;
  } cases[] = {{32767, 5}, {32766, 0}};
  for (const auto& c : cases) {
    job.workLine = std::string(c.length - 1, 'x') + ":";
    EXPECT_EQ(errorOf([&] { runCoordinateRewriter(job); }), c.error) << c.length;
    if (c.error == 0) {
      EXPECT_EQ(job.workLine.size(), c.length + 1);
    }
  }
}

}  // namespace
}  // namespace tavrin
