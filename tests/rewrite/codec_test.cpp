#include <gtest/gtest.h>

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

// A whole degree is a latitude like any other: shifted, and as a reference
// recorded with its wait; only minutes and seconds below 0 are left alone.
TEST_F(CodecFixture, WholeDegreesAreShiftedAndOnlyNegativeMinutesAreNot) {
  struct Case {
    const char* minutes;
    const char* seconds;
    const char* want;
    const char* shown;
  };
  const Case cases[] = {
      {"00", "00.0000", "N48:1:0  E011:33:9.8320 ", "W"},
      {"0", "0", "N48:1:0  E011:33:9.8320 ", "W"},
      {"-1", "30", "N48:-1:30  E011:33:9.8316 ", ""},
      {"00", "-0.5", "N48:0:-.5  E011:33:9.8316 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    resetSeamRecord();
    job.northShift = 60;
    job.referenceRun = 1;
    pieces("N48", c.minutes, c.seconds, "  E011", "33", "09.8316");
    decodePieces(job);
    shiftPosition(job);
    encodePieces(job);
    EXPECT_EQ(job.workLine, c.want);
    EXPECT_EQ(seamRecord().shown, c.shown);
  }
}

struct LongitudeForm {
  const char* lonPrefix;   // as cut, with the blank in front
  const char* wantPrefix;  // after decodePieces
  float wantDegrees;       // as read
  float newDegrees;
  const char* wantWritten;  // the longitude degree field as written
};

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
      {" E9", " E", 9, 9, "E9"},                    // one degree digit is the degrees
      {" E9", " E", 9, 12, "E12"},
      {" 9", " E", 9, 9, "E9"},
      {" W 5", " W ", 5, 5, "W 5"},
      {" E1009", " E100", 9, 9, "E1009"},  // two digits and more: read as before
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
      // Below 0.1 singleToText may spell exponent form: written plainly.
      {0.0009765625f, "0.0009"},
      {0.0986328125f, "0.0986"},
      {0.00390625f, "0.0039"},
      {0.00001f, "0.0000"},
      {1e-45f, "0.0000"},
      {-0.0009765625f, "-.0009"},
      {0.05f, "0.05"},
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

// Minutes and seconds that the plain form would spell with more than seven
// places: the same digits, cut after the seventh place.
TEST_F(CodecFixture, SmallMinutesAreWrittenPlainly) {
  pieces("N48", "14", "17.09", " E011", "33", "9.83");
  decodePieces(job);
  job.latitude.minutes = 0.0009765625f;
  job.longitude.minutes = 1e-45f;
  encodePieces(job);
  EXPECT_EQ(job.workLine, "N48:0.0009765:17.09  E011:0.0000000:9.83 ");
}

// A latitude prefix ending in exactly one digit: that digit is the degrees,
// and the letter or sign before it stays.
TEST_F(CodecFixture, OneDigitLatitudeKeepsItsLetter) {
  struct Case {
    const char* latPrefix;
    float degrees;
    const char* want;
  };
  const Case cases[] = {
      {"N5", 5, "N5:30:0  E011:33:9.83 "},
      {"x S0", 0, "x S0:30:0  E011:33:9.83 "},
      {"5", 5, "5:30:0  E011:33:9.83 "},
      {"N05", 5, "N5:30:0  E011:33:9.83 "},      // two digits: as before
      {"N048", 48, "N048:30:0  E011:33:9.83 "},  // three: the last two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latPrefix);
    pieces(c.latPrefix, "30", "00.00", " E011", "33", "09.83");
    decodePieces(job);
    expectDms(job.latitude, {c.degrees, 30, 0});
    encodePieces(job);
    EXPECT_EQ(job.workLine, c.want);
  }
}

// The longitude's seconds are read up to their first TAB after a character
// other than a blank or a TAB; what the reading did not take stays behind
// the new seconds, before the tail.
TEST_F(CodecFixture, TextJoinedToTheSecondsIsKept) {
  struct Case {
    const char* seconds;
    float value;
    const char* want;
  };
  const Case cases[] = {
      {"09.83)", 9.83f, "9.83) v1= 2000 ) "},
      {"09.83,", 9.83f, "9.83, v1= 2000 ) "},
      {"09.83!", 9.83f, "9.83 v1= 2000 ) "},        // a type mark is taken
      {"09.83East", 9.83f, "9.83ast v1= 2000 ) "},  // and an exponent letter
      {"09.83\t22", 9.83f, "9.83\t22 v1= 2000 ) "},
      {"\t09.83", 9.83f, "9.83 v1= 2000 ) "},  // a TAB before the digits is skipped
      {"\t09.83\t)", 9.83f, "9.83\t) v1= 2000 ) "},
      {"09.83\t", 9.83f, "9.83\t v1= 2000 ) "},
      {")", 0, "0) v1= 2000 ) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    pieces("RefPoint( 7 :L1 0.5 N48", "14", "17.09", "   E011", "33", c.seconds, " v1= 2000 ) ");
    decodePieces(job);
    EXPECT_EQ(job.longitude.seconds, c.value);
    encodePieces(job);
    EXPECT_EQ(job.workLine, std::string("RefPoint( 7 :L1 0.5 N48:14:17.09  E011:33:") + c.want);
  }
}

TEST_F(CodecFixture, LatitudePrefixShorterThanTheDegreesIsRefused) {
  for (const char* latPrefix : {"", "x"}) {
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

// Text kept behind the seconds counts for the length like any other: a
// rewrite that makes the line longer than a text can be is refused, by the
// stages and by the rewriter run alike, and the line stays as it was.
TEST_F(CodecFixture, KeptTextThatMakesTheLineTooLongIsRefused) {
  const std::string head = "N48:14:17.09 E011:33:09.83)";
  const std::string line = head + std::string(32766 - head.size(), 'x');
  job.northShift = 60;
  job.workLine = line;
  EXPECT_EQ(errorOf([&] { runCoordinateRewriter(job); }), 5);
  EXPECT_EQ(job.workLine, line + " ");
  pieces("N48", "14", "17.09", " E011", "33", "09.83)" + std::string(32740, 'x'));
  job.workLine = "unchanged";
  EXPECT_EQ(errorOf([&] { respelled(); }), 5);
  EXPECT_EQ(job.workLine, "unchanged");
}

}  // namespace
}  // namespace tavrin
