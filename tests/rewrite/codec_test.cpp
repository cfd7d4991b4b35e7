/*
 * Checks the middle of the rewriting chain: decodePieces turns the cut texts into numbers,
 * shiftPosition may move them, and encodePieces spells them back into workLine. The tests fill
 * job.pieces by hand, so the locator takes no part except where runCoordinateRewriter is called.
 * Decoding comes first because it also strips the old degrees from the prefixes, to which encoding
 * then joins the new ones. Several tests overwrite the decoded numbers between the two calls, to
 * reach values without depending on how a text is read.
 */
#include <gtest/gtest.h>

#include <string>

#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/error_of.h"

namespace tavrin {
namespace {

using testing::errorOf;

using testing::resetSeamRecord;
using testing::seamRecord;

// Compares exactly, without a tolerance, so expected values must be the very Singles the codec
// yields, such as 17.09f or 17.09375f.
void expectDms(const DmsValue& actual, DmsValue expected) {
  EXPECT_EQ(actual.degrees, expected.degrees);
  EXPECT_EQ(actual.minutes, expected.minutes);
  EXPECT_EQ(actual.seconds, expected.seconds);
}

struct CodecFixture : ::testing::Test {
  RewriteChain job;

  // The seam's record lives outside the fixture and would carry over from test to test; job is new
  // each time, with zero shifts unless a test sets them.
  void SetUp() override {
    resetSeamRecord();
    setUpEarthModel(job.earth);
  }

  // The pieces as the locator cuts them from "<lat>:<min>:<sec> <lon>:<min>:<sec> ".
  void pieces(std::string latPrefix, std::string latMinutes, std::string latSeconds,
              std::string lonPrefix, std::string lonMinutes, std::string lonSeconds,
              std::string tail = " ") {
    // Filled by position, in the order the fields are declared. All seven are texts, so a swapped
    // pair would still compile.
    job.pieces = {std::move(latPrefix), std::move(latMinutes), std::move(latSeconds),
                  std::move(lonPrefix), std::move(lonMinutes), std::move(lonSeconds),
                  std::move(tail)};
  }

  // Decode, encode with the numbers as read: the line is only respelled.
  std::string respelled() {
    decodePieces(job);
    encodePieces(job);
    return job.workLine;
  }

  // Decode, put in other longitude degrees, encode.
  std::string withLongitudeDegrees(float degrees) {
    decodePieces(job);
    job.longitude.degrees = degrees;
    encodePieces(job);
    return job.workLine;
  }
};

// The value 11 takes its two digits off the prefix and leaves the padding zero, so writing 11
// after " E0" gives E011 again. The two blanks in the result come out the same whether the prefix
// had one, two or three.
TEST_F(CodecFixture, DefaultReferenceReadsAndRespells) {
  pieces("N48", "14", "17.0900", "  E011", "33", "09.8316");
  decodePieces(job);
  expectDms(job.latitude, {48, 14, 17.09f});
  expectDms(job.longitude, {11, 33, 9.8316f});
  EXPECT_EQ(job.pieces.lonPrefix, " E0");
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N48:14:17.09  E011:33:9.8316 ");
}

// As total seconds the latitude is 173657.09, where Singles lie 1/64 apart: the nearest ends in
// 17.09375, cut to 17.0937. The longitude, 41589.8316, lies on a grid of 1/256 and becomes
// 9.83203125, written 9.8320.
TEST_F(CodecFixture, DefaultReferenceShiftedByNothingIsWrittenFromTheSingleGrid) {
  pieces("N48", "14", "17.0900", "  E011", "33", "09.8316");
  job.referenceRun = 1;
  decodePieces(job);
  shiftPosition(job);
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N48:14:17.0937  E011:33:9.8320 ");
}

// 3600 seconds north is one degree, so 48 becomes 49. The numbers as read must keep 17.09 and not
// take the shifted position's 17.09375.
TEST_F(CodecFixture, ReferenceRunKeepsTheNumbersAsRead) {
  pieces("N48", "14", "17.0900", "  E011", "33", "09.8316");
  job.referenceRun = 1;
  job.northShift = 3600;
  decodePieces(job);
  shiftPosition(job);
  expectDms(job.referenceLatitudeRead, {48, 14, 17.09f});
  expectDms(job.referenceLongitudeRead, {11, 33, 9.8316f});
  expectDms(job.latitude, {49, 14, 17.09375f});
}

// The values 1, 2, 3 are markers: a file run that stored its own position would overwrite them.
TEST_F(CodecFixture, FileRunLeavesTheReferenceNumbersAlone) {
  job.referenceLatitudeRead = {1, 2, 3};
  pieces("N48", "14", "17.0900", "  E011", "33", "09.8316");
  decodePieces(job);
  expectDms(job.referenceLatitudeRead, {1, 2, 3});
  expectDms(job.referenceLongitudeRead, {0, 0, 0});
}

// shiftPosition runs here too, yet the longitude stays 9.8316 and does not become the grid's
// 9.8320, so the numbers passed through untouched.
TEST_F(CodecFixture, ZeroMinutesAndSecondsAreOnlyRespelled) {
  pieces("N48", "00", "00.0000", "  E011", "33", "09.8316");
  decodePieces(job);
  shiftPosition(job);
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N48:0:0  E011:33:9.8316 ");
}

struct LongitudeForm {
  const char* lonPrefix;   // as cut, with the blank in front
  const char* wantPrefix;  // after decodePieces
  float wantDegrees;       // as read
  float newDegrees;
  const char* wantWritten;  // the longitude degree field as written
};

// The new number is joined to what is left of the prefix, with no padding to the old width: " E0"
// followed by 9 gives E09, followed by 100 gives E0100.
TEST_F(CodecFixture, LongitudeDegreesAreRemovedByValue) {
  const LongitudeForm forms[] = {
      {" E11", " E", 11, 11, "E11"},
      {" E011", " E0", 11, 11, "E011"},
      {" E009", " E00", 9, 9, "E009"},
      {" E011", " E0", 11, 10, "E010"},
      {" E011", " E0", 11, 9, "E09"},
      {" E011", " E0", 11, 100, "E0100"},
      {" E009", " E00", 9, 10, "E0010"},
      {" E123", " E", 123, 123, "E123"},
      {" W005", " W00", 5, 5, "W005"},
      {" 011", " E0", 11, 11, "E011"},     // a missing mark is supplied
      {" e011", " Ee0", 11, 11, "Ee011"},  // only the upper-case marks count
      {" +011", " +0", 11, 11, "+011"},
      {" 22 E011", " E22 E0", 11, 11, "E22 E011"},  // text before the mark stays
      {" E9", " E9", 0, 0, "E90"},                  // one degree digit reads as 0
  };
  for (const LongitudeForm& form : forms) {
    SCOPED_TRACE(form.lonPrefix);
    pieces("N48", "14", "17.09", form.lonPrefix, "33", "9.83");
    decodePieces(job);
    EXPECT_EQ(job.pieces.lonPrefix, form.wantPrefix);
    EXPECT_EQ(job.longitude.degrees, form.wantDegrees);
    job.longitude.degrees = form.newDegrees;
    encodePieces(job);
    EXPECT_EQ(job.workLine, "N48:14:17.09  " + std::string(form.wantWritten) + ":33:9.83 ");
  }
}

// Zero degrees give up one zero digit, so the field keeps its width instead
// of growing by a zero on every rewrite; a bare mark is never cut.
TEST_F(CodecFixture, ZeroLongitudeDegreesKeepTheirWidth) {
  // " E000" gives up one zero and leaves " E00", so 0 restores E000 and 5 gives E005.
  const LongitudeForm forms[] = {
      {" E0", " E", 0, 0, "E0"},       {" E00", " E0", 0, 0, "E00"},
      {" E000", " E00", 0, 0, "E000"}, {" E000", " E00", 0, 5, "E005"},
      {" E00", " E0", 0, 12, "E012"},  {" E", " E", 0, 0, "E0"},
      {" W", " W", 0, 7, "W7"},        {" -0", " -", 0, 3, "-3"},
  };
  for (const LongitudeForm& form : forms) {
    SCOPED_TRACE(form.lonPrefix);
    pieces("N48", "14", "17.09", form.lonPrefix, "33", "9.83");
    EXPECT_EQ(withLongitudeDegrees(form.newDegrees),
              "N48:14:17.09  " + std::string(form.wantWritten) + ":33:9.83 ");
    EXPECT_EQ(job.longitude.degrees, form.newDegrees);
  }
}

// Each run reads the line the run before wrote. 17.0937 falls back on the grid value 17.09375 and
// is cut to 17.0937 again, so the line settles after the first run.
TEST_F(CodecFixture, ZeroDegreeFieldSurvivesRepeatedRewrites) {
  job.workLine = "N48:14:17.09 E000:00:30.00";
  job.referenceRun = 1;
  for (int run = 0; run < 3; ++run) runCoordinateRewriter(job);
  EXPECT_EQ(job.workLine, "N48:14:17.0937  E000:0:30 ");
}

struct SecondsCase {
  float seconds;
  const char* written;
};

// The cut works on the spelled number, which is already rounded: 59.999996 has become 60 by then,
// while 59.99999 keeps its nines and loses only the last. 17.09001234 keeps its trailing zeros
// because digits stood behind them; 17.09 has none to keep.
TEST_F(CodecFixture, SecondsAreCutToFourDecimals) {
  const SecondsCase cases[] = {
      {5.123456f, "5.1234"},
      {17.12345f, "17.1234"},
      {0.123456f, "0.1234"},
      {59.41015625f, "59.4101"},
      {0.5f, "0.5"},
      {59.99999f, "59.9999"},
      {0, "0"},
      {59.999996f, "60"},
      {17.09001234f, "17.0900"},
      {17.09f, "17.09"},
      {0.0009765625f, "09.7656"},  // exponent form, cut as text
      {123.456789f, "123.456"},
  };
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(c.written);
    pieces("N48", "14", "17.09", " E011", "33", "9.83");
    decodePieces(job);
    job.latitude.seconds = c.seconds;
    job.longitude.seconds = c.seconds;
    encodePieces(job);
    EXPECT_EQ(job.pieces.latSecondsText, c.written);
    EXPECT_EQ(job.pieces.lonSecondsText, c.written);
  }
}

// A number below one is spelled without a zero before its point; minutes and seconds get one
// added, degrees stay as .5.
TEST_F(CodecFixture, FractionsGetALeadingZeroButDegreesDoNot) {
  pieces("N48", "14", "17.09", " E011", "33", "9.83");
  decodePieces(job);
  job.latitude = {0.5f, 0.25f, 0.75f};
  job.longitude = {0.5f, 0.5f, 12.5f};
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N.5:0.25:0.75  E0.5:0.5:12.5 ");
}

// With a minus in front no zero is added, so -0.5 seconds is written -.5.
TEST_F(CodecFixture, NegativeNumbersKeepTheirSign) {
  pieces("N48", "14", "17.09", " E011", "33", "9.83");
  decodePieces(job);
  job.latitude = {-1, -2, -0.5f};
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N-1:-2:-.5  E011:33:9.83 ");
}

// The last two characters of the latitude prefix are taken as its degrees. With "N5" that includes
// the letter: the pair reads as 0, and both characters give way to the new number.
TEST_F(CodecFixture, OneDigitLatitudeLosesItsLetter) {
  pieces("N5", "30", "00.00", " E011", "33", "09.83");
  decodePieces(job);
  expectDms(job.latitude, {0, 30, 0});
  encodePieces(job);
  EXPECT_EQ(job.workLine, "0:30:0  E011:33:9.83 ");
}

// Text before the degrees and the tail come back as they were, but the seconds are respelled from
// their value, so the parenthesis joined to 09.83 is not written back.
TEST_F(CodecFixture, StatementTextAndTailAreWrittenBack) {
  pieces("RefPoint( 7 :L1 0.5 N48", "14", "17.09", "   E011", "33", "09.83)", " v1= 2000 ) ");
  EXPECT_EQ(respelled(), "RefPoint( 7 :L1 0.5 N48:14:17.09  E011:33:9.83 v1= 2000 ) ");
}

TEST_F(CodecFixture, LatitudePrefixShorterThanTheDegreesIsRefused) {
  for (const char* latPrefix : {"", "5"}) {
    SCOPED_TRACE(latPrefix);
    pieces(latPrefix, "30", "00.00", " E011", "33", "09.83");
    EXPECT_EQ(errorOf([&] { respelled(); }), 5);
  }
}

// The largest Single is about 3.4E38. The error comes from decodePieces itself, before anything is
// encoded.
TEST_F(CodecFixture, NumberBeyondTheSingleRangeOverflows) {
  pieces("N48", "14", "1E39", " E011", "33", "09.83");
  EXPECT_EQ(errorOf([&] { decodePieces(job); }), 6);
}

// The rebuilt line would have 32760 + 27 = 32787 characters, over the limit of 32767. workLine
// must keep its old text when the rebuild fails.
TEST_F(CodecFixture, RebuiltLineLongerThanATextIsRefused) {
  pieces(std::string(32760, 'x') + "N48", "14", "17.09", " E011", "33", "9.83");
  job.workLine = "unchanged";
  EXPECT_EQ(errorOf([&] { respelled(); }), 5);
  EXPECT_EQ(job.workLine, "unchanged");
}

}  // namespace
}  // namespace tavrin
