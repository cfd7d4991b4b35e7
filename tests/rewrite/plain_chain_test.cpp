// The rewriting chain against the plain chain of tests/support, line for line
// on random statement lines: the same rewritten line, the same transcript of
// waits and dots, the same numbers and reference point, and the same error
// number at the same statement. The stages run one by one must agree too,
// piece for piece.
#include "tests/support/plain_chain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rewrite/chain_seam.h"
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

// Random statement lines: keywords in any case, the pair in the program's
// form and in many others, hemisphere marks of every kind, odd spacing, long
// and strange numbers, and the lines the locator or the codec refuse.
class LineMaker {
 public:
  explicit LineMaker(std::uint64_t seed) : random_(seed) {}

  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <std::size_t N>
  const char* pick(const char* const (&choices)[N]) {
    return choices[below(static_cast<int>(N))];
  }

  std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
    return text;
  }

  std::string twoDigits(int limit) {
    const int value = below(limit);
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
  }

  // Minutes: mostly two digits, sometimes one, none, three or odd ones.
  std::string minutes() {
    switch (below(12)) {
      case 0:
        return "";
      case 1:
        return digits(1);
      case 2:
        return "00";
      case 3:
        return pick({"5.5", " 4", "1E1", "7%", "-3", "60", "59"});
      default:
        return twoDigits(60);
    }
  }

  // Seconds: four decimals as the program writes, and everything else a
  // field can hold.
  std::string seconds() {
    switch (below(16)) {
      case 0:
        return digits(1 + below(2));
      case 1:
        return digits(2) + "." + digits(1 + below(25));  // long fractions
      case 2:
        return "00.0000";
      case 3:
        return "59.9999" + digits(below(4));
      case 4:
        return pick({"1E3",  "2.5D-1",   "0.00001", ".5",     "5.",       "-17.09",
                     "+3",   "1.2.3",    "17.09!",  "17.09#", "17%",      "3.5%",
                     "9@",   "1.23456@", "&H1F",    "&O17",   "&",        "1E400",
                     "1E39", "1e-400",   "17 .09",  "17.09)", "17.09\t;c"});
      case 5:
        return digits(20 + below(30));  // many digits
      default:
        return twoDigits(60) + "." + digits(4);
    }
  }

  std::string latitude() {
    std::string mark = pick({"N", "N", "N", "S", "S", "-", "", "n", "s", "+", " "});
    // Now and then a keyword whose last two letters stand as the degrees,
    // which the rewrite replaces.
    if (chance(3))
      return pick({"MAC", "AR", "RUNWAYDA", "AREA", "REFPOI"}) +
             std::string(pick({"RO", "EA", "TA", "MX", "NT"})) + ":" + minutes() + ":" + seconds();
    std::string degrees;
    switch (below(10)) {
      case 0:
        degrees = digits(1);
        break;
      case 1:
        degrees = "00";
        break;
      case 2:
        degrees = digits(3);
        break;
      default:
        degrees = twoDigits(90);
    }
    if (chance(3)) return mark + degrees + ":" + seconds();  // a pair cut short
    return mark + degrees + ":" + minutes() + ":" + seconds();
  }

  std::string longitude() {
    std::string mark = pick({"E", "E", "E", "W", "W", "+", "-", "", "e", "w", " "});
    std::string degrees;
    switch (below(10)) {
      case 0:
        degrees = digits(1);
        break;
      case 1:
        degrees = pick({"0", "00", "000", "009", "0100"});
        break;
      case 2:
        degrees = twoDigits(100);
        break;
      default:
        degrees = std::to_string(below(360));
        if (chance(50) && degrees.size() < 3)
          degrees = std::string(3 - degrees.size(), '0') + degrees;
    }
    if (chance(3)) return mark + degrees + ":" + minutes();  // no second colon
    return mark + degrees + ":" + minutes() + ":" + seconds();
  }

  std::string keyword() {
    std::string word =
        pick({"RefPoint", "Area", "AreaMX", "RunwayData", "Macro", "area", "Points"});
    for (char& c : word)
      if (chance(15)) c = static_cast<char>(c ^ 0x20);
    return word;
  }

  std::string line() {
    std::string text;
    if (chance(20)) text += keyword() + " ";
    text += keyword();
    text += pick({"( 5 ", "( 7 :L412 0.5 ", "( ", " ", "(", "( runway.api ", "( x:abc ",
                  "( 12:30:00 ", "( N ", "( S "});
    switch (below(40)) {
      case 0:
        return text + pick({"", ";area of the apron", "N48 E011 ) ; see: notes", "x:abc y:def"});
      case 1:
        text += "N48: 4:17.09 ";  // a blank in the minutes
        break;
      default:
        break;
    }
    text += latitude();
    text += chance(5) ? pick({"\t", "", ","}) : pick({" ", " ", "  ", "   ", " 22 "});
    text += longitude();
    text += pick({" 22 )", " )", ")", "", " ", " v1= 2000 )", " N10:10:10 E010:10:10 )",
                  " 2 264.0 2800 148 26 )", "\t;c", "East )", "! 22 )", "\t22 )", ",x )", "\t\t)"});
    // Lines at the longest a text can be, whose blank or rewrite may not fit.
    if (chance(2) && text.size() < 32700) {
      const std::size_t length = static_cast<std::size_t>(32740 + below(28));
      text = std::string(length - text.size(), 'x') + text;
    }
    return text;
  }

  // A reference text, mostly in the program's form.
  std::string reference() {
    if (chance(60)) return "N48:14:17.0900  E011:33:09.8316";
    if (chance(30))
      return pick({"N00:00:30 E000:00:30", "S10:00:30 W072:41:19.0031", "N48:00:00 E011:33:09.8316",
                   "N89:59:59.9 E179:59:59.9"});
    return latitude() + " " + longitude();
  }

  float shift() {
    // Now and then a shift that overflows every total.
    if (chance(2)) return chance(50) ? 3.4e38f : -3.4e38f;
    static constexpr float kShifts[] = {0,         3600,  -1800,   -7200.5f, 123.25f,
                                        0.015625f, -0.5f, -172800, 1e6f,     -1e6f,
                                        60,        -60,   1e-7f,   324000,   -324000};
    return kShifts[below(static_cast<int>(std::size(kShifts)))];
  }

 private:
  std::mt19937_64 random_;
};

std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

void expectSameDms(const DmsValue& fast, const DmsValue& plain) {
  EXPECT_EQ(bitsOf(fast.degrees), bitsOf(plain.degrees));
  EXPECT_EQ(bitsOf(fast.minutes), bitsOf(plain.minutes));
  EXPECT_EQ(bitsOf(fast.seconds), bitsOf(plain.seconds));
}

void expectSameRecord(const RewriteChain& fast, const plain::PlainChain& plain,
                      bool withPieces = true) {
  EXPECT_EQ(fast.workLine, plain.workLine);
  EXPECT_EQ(seamRecord().shown, plain.shown);
  EXPECT_EQ(fast.rewriteCount, plain.rewriteCount);
  expectSameDms(fast.latitude, plain.latitude);
  expectSameDms(fast.longitude, plain.longitude);
  expectSameDms(fast.referenceLatitudeRead, plain.referenceLatitudeRead);
  expectSameDms(fast.referenceLongitudeRead, plain.referenceLongitudeRead);
  EXPECT_EQ(fast.reference.referenceLatitude, plain.reference.referenceLatitude);
  EXPECT_EQ(fast.reference.referenceLongitude, plain.reference.referenceLongitude);
  if (!withPieces) return;
  // The pieces of the last run that found a pair.
  const CoordinatePieces& a = fast.pieces;
  const CoordinatePieces& b = plain.pieces;
  EXPECT_EQ(a.latPrefix, b.latPrefix);
  EXPECT_EQ(a.latMinutesText, b.latMinutesText);
  EXPECT_EQ(a.latSecondsText, b.latSecondsText);
  EXPECT_EQ(a.lonPrefix, b.lonPrefix);
  EXPECT_EQ(a.lonMinutesText, b.lonMinutesText);
  EXPECT_EQ(a.lonSecondsText, b.lonSecondsText);
  EXPECT_EQ(a.tail, b.tail);
}

// Where a run that found a pair says its tail lies in the line (what a file
// loop that keeps no pieces reads): the plain chain's tail piece. A run
// leaves the places alone when it finds no pair, so they start out unset.
constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
void unsetTailSpan(RewriteChain& fast) { fast.tailBegin = fast.tailEnd = kUnset; }
void expectTailSpan(const RewriteChain& fast, const plain::PlainChain& plain) {
  if (fast.tailEnd == kUnset) return;  // no run of this line found a pair
  ASSERT_LE(fast.tailBegin, fast.tailEnd);
  ASSERT_LE(fast.tailEnd, fast.workLine.size());
  EXPECT_EQ(std::string_view(fast.workLine).substr(fast.tailBegin, fast.tailEnd - fast.tailBegin),
            plain.pieces.tail);
}

// Runs of a reference and a few lines, as the program makes them: both
// chains on the same inputs, compared after every line; the first error
// ends a run, and it must be the same error at the same line.
TEST(PlainChain, StatementLinesGiveTheSameLinesWaitsAndErrors) {
  LineMaker maker(1507);
  int lines = 0, errors = 0, crossings = 0;
  for (int run = 0; run < 3000; ++run) {
    resetSeamRecord();
    RewriteChain fast;
    plain::PlainChain plain;
    setUpEarthModel(fast.earth);
    plain::setUpEarthModel(plain);
    fast.northShift = plain.northShift = maker.shift();
    fast.eastShift = plain.eastShift = maker.shift();
    const std::string reference = maker.reference();
    SCOPED_TRACE("run " + std::to_string(run) + ", shifts " + std::to_string(fast.northShift) +
                 " " + std::to_string(fast.eastShift) + ", reference '" + reference + "'");
    int fastError = errorOf([&] { runReferenceRun(fast, reference); });
    int plainError = errorOf([&] { plain::runReferenceRun(plain, reference); });
    ASSERT_EQ(fastError, plainError);
    if (fastError != 0) {
      ++errors;
      continue;
    }
    expectSameRecord(fast, plain);
    // Every other run as a file run takes its lines, keeping no pieces.
    fast.keepPieces = run % 2 == 0;
    const int flipsBefore = plain.flips;
    for (int i = 0; i < 12; ++i) {
      const std::string line = maker.line();
      SCOPED_TRACE("line '" + line.substr(line.size() > 200 ? line.size() - 200 : 0) + "'");
      fast.workLine = plain.workLine = line;
      unsetTailSpan(fast);
      fastError = errorOf([&] { rewriteStatementLine(fast); });
      plainError = errorOf([&] { plain::rewriteStatementLine(plain); });
      ASSERT_EQ(fastError, plainError);
      ++lines;
      if (fastError != 0) {
        ++errors;
        break;
      }
      expectSameRecord(fast, plain, fast.keepPieces);
      expectTailSpan(fast, plain);
      if (HasFailure()) return;
    }
    crossings += plain.flips - flipsBefore;
  }
  // The lines reach the error paths and the hemisphere marks often enough.
  std::printf("%d lines, %d errors, %d marks flipped\n", lines, errors, crossings);
  EXPECT_GT(lines, 10000);
  EXPECT_GT(errors, 300);
  EXPECT_GT(crossings, 300);
}

// A run whose old part has letters side by side can take a keyword away:
// here the degree characters of MACRO, AREA, RUNWAYDATA or AREAMX give way
// to digits. The line's keywords are then sought again, and the runs that
// follow (or that AREAMX held back) are the plain chain's.
TEST(PlainChain, RunThatTakesAKeywordAwayIsFollowedAsThePlainChainIs) {
  const char* const lines[] = {
      "RunwayData( MACRO:30:00.0000 E011:33:09.8316 N10:10:10 E010:10:10 )",
      "Area( RUNWAYDATA:14:17.0900 E011:33:09.8316 N10:10:10 E010:10:10 )",
      "RefPoint( 7 :L1 0.5 AREA:14:17.0900 E011:33:09.8316 v1= 2000 )",
      "RefPoint( 7 :L1 0.5 AREAMX:14:17.0900 E011:33:09.8316 N10:10:10 E010:10:10 )",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    resetSeamRecord();
    RewriteChain fast;
    plain::PlainChain plain;
    setUpEarthModel(fast.earth);
    plain::setUpEarthModel(plain);
    fast.northShift = plain.northShift = 3600;
    fast.eastShift = plain.eastShift = -1800;
    runReferenceRun(fast, "N48:14:17.0900  E011:33:09.8316");
    plain::runReferenceRun(plain, "N48:14:17.0900  E011:33:09.8316");
    fast.workLine = plain.workLine = line;
    rewriteStatementLine(fast);
    plain::rewriteStatementLine(plain);
    expectSameRecord(fast, plain);
  }
}

// The stages run one by one: the pieces the locator cuts and the codec and
// the shift edit are those of the plain chain.
TEST(PlainChain, StagesRunOneByOneCutAndEditTheSamePieces) {
  LineMaker maker(2003);
  for (int round = 0; round < 10000; ++round) {
    resetSeamRecord();
    RewriteChain staged;
    plain::PlainChain plain;
    setUpEarthModel(staged.earth);
    plain::setUpEarthModel(plain);
    staged.northShift = plain.northShift = maker.shift();
    staged.eastShift = plain.eastShift = maker.shift();
    staged.referenceRun = plain.referenceRun = maker.chance(20) ? 1 : 0;
    const std::string line = maker.line();
    SCOPED_TRACE("line '" + line.substr(line.size() > 200 ? line.size() - 200 : 0) + "'");
    staged.workLine = plain.workLine = line;
    unsetTailSpan(staged);
    const int stagedError = errorOf([&] {
      if (locatePieces(staged)) {
        decodePieces(staged);
        shiftPosition(staged);
        encodePieces(staged);
      } else {
        showMissingPair(staged);
      }
      showStatementDone(staged);
      staged.rewriteCount += 1;
    });
    const int plainError = errorOf([&] { plain::runCoordinateRewriter(plain); });
    ASSERT_EQ(stagedError, plainError);
    if (stagedError != 0) continue;
    expectSameRecord(staged, plain);
    expectTailSpan(staged, plain);
    if (HasFailure()) return;
  }
}

// A line of the longest length whose second-colon pattern holds with its
// latitude's blank at the very end: the longitude's cut would start at
// 32768, beyond 16 bits, an overflow before the negative count is seen.
TEST(PlainChain, CutStartingBeyondSixteenBitsOverflows) {
  const std::string line = "x:abc N48:14:" + std::string(32767 - 13 - 1, '7') + " ";
  ASSERT_EQ(line.size(), 32767u);
  RewriteChain fast;
  plain::PlainChain plain;
  setUpEarthModel(fast.earth);
  plain::setUpEarthModel(plain);
  fast.workLine = plain.workLine = line;
  EXPECT_EQ(errorOf([&] { runCoordinateRewriter(fast); }), 6);
  EXPECT_EQ(errorOf([&] { plain::runCoordinateRewriter(plain); }), 6);
}

}  // namespace
}  // namespace tavrin
