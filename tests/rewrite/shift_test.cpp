#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rewrite/chain_seam.h"
#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "runtime/number_text.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/error_of.h"
#include "tests/support/step_chain.h"

namespace tavrin {
namespace {

using testing::errorOf;

using testing::resetSeamRecord;
using testing::seamRecord;

// A job with the Earth model set up and a pair as decodePieces leaves it.
struct ShiftFixture : ::testing::Test {
  RewriteChain job;
  ShiftWorking working;

  void SetUp() override {
    resetSeamRecord();
    setUpEarthModel(job.earth);
  }

  void pair(DmsValue latitude, std::string latPrefix, DmsValue longitude, std::string lonPrefix) {
    job.latitude = latitude;
    job.longitude = longitude;
    job.pieces.latPrefix = std::move(latPrefix);
    job.pieces.lonPrefix = std::move(lonPrefix);
  }

  void shift(float north, float east, bool referenceRun) {
    job.northShift = north;
    job.eastShift = east;
    job.referenceRun = referenceRun ? 1 : 0;
    shiftPosition(job, working);
  }
};

void expectDms(const DmsValue& actual, DmsValue expected) {
  EXPECT_EQ(actual.degrees, expected.degrees);
  EXPECT_EQ(actual.minutes, expected.minutes);
  EXPECT_EQ(actual.seconds, expected.seconds);
}

TEST(EarthModel, RadiiComeFromTheSinglePi) {
  EarthModel earth;
  setUpEarthModel(earth);
  EXPECT_EQ(earth.equatorialRadius, 6378.134166919953);
  EXPECT_EQ(earth.meridianRadius, 6367.311631090868);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(PI), 0x40490FDBu);
}

TEST(EarthModel, CosineArgumentBeyondTwoToTheThirtyFirstIsRefused) {
  EarthModel earth;
  setUpEarthModel(earth);
  // PI * c / 180 reaches 2^31 at c of about 1.23e11.
  EXPECT_EQ(errorOf([&] { parallelRadius(earth, 0, 1.3e11); }), 5);
  EXPECT_EQ(errorOf([&] { parallelRadius(earth, 0, -1.3e11); }), 5);
  EXPECT_EQ(errorOf([&] { parallelRadius(earth, 0, 1.2e11); }), 0);
}

struct ShiftCase {
  const char* name;
  DmsValue latitude;
  const char* latPrefix;
  DmsValue longitude;
  const char* lonPrefix;
  float north, east;
  bool referenceRun;
  DmsValue wantLatitude;
  const char* wantLatPrefix;
  DmsValue wantLongitude;
  const char* wantLonPrefix;
  int wantWaits;
};

// The reference runs of the dialogue, and the hemisphere crossings.
const ShiftCase kShiftCases[] = {
    {"DefaultReferenceUnshifted",
     {48, 14, 17.09f},
     "N48",
     {11, 33, 9.8316f},
     " E0",
     0,
     0,
     true,
     {48, 14, 17.09375f},
     "N48",
     {11, 33, 9.83203125f},
     " E0",
     1},
    {"DefaultReferenceAnHourNorth",
     {48, 14, 17.09f},
     "N48",
     {11, 33, 9.8316f},
     " E0",
     3600,
     0,
     true,
     {49, 14, 17.09375f},
     "N48",
     {11, 33, 9.83203125f},
     " E0",
     1},
    {"FilterLeavesNegativeMinutesAndSeconds",
     {48, -1, 30},
     "N48",
     {11, 33, 58.4316f},
     " E0",
     3600,
     60,
     true,
     {48, -1, 30},
     "N48",
     {11, 33, 58.4316f},
     " E0",
     0},
    {"SouthernPointMovedNorthKeepsItsMark",
     {10, 0, 30},
     "S10",
     {11, 33, 9.8316f},
     " E0",
     60,
     0,
     true,
     {9, 59, 30},
     "S10",
     {11, 33, 9.83203125f},
     " E0",
     1},
    {"EquatorCrossedToTheSouth",
     {0, 0, 30},
     "N00",
     {11, 33, 9.8316f},
     " E0",
     -60,
     0,
     true,
     {0, 0, 30},
     "S00",
     {11, 33, 9.83203125f},
     " E0",
     1},
    {"ZeroMeridianCrossedToTheWest",
     {48, 14, 17.09f},
     "N48",
     {0, 0, 30},
     " E00",
     0,
     -60,
     true,
     {48, 14, 17.09375f},
     "N48",
     {0, 0, 30},
     " W",
     1},
    {"WesternPointMovedEastKeepsItsMark",
     {48, 14, 17.09f},
     "N48",
     {5, 0, 30},
     " W00",
     0,
     60,
     true,
     {48, 14, 17.09375f},
     "N48",
     {4, 59, 30},
     " W00",
     1},
    {"MinusMarksTheSouthAndIsBlankedOnCrossing",
     {0, 0, 30},
     "-00",
     {11, 33, 9.8316f},
     " E0",
     60,
     0,
     true,
     {0, 0, 30},
     " 00",
     {11, 33, 9.83203125f},
     " E0",
     1},
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class ShiftTable : public ShiftFixture, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftTable, ShiftsAndMarks) {
  const ShiftCase& c = GetParam();
  pair(c.latitude, c.latPrefix, c.longitude, c.lonPrefix);
  shift(c.north, c.east, c.referenceRun);
  expectDms(job.latitude, c.wantLatitude);
  expectDms(job.longitude, c.wantLongitude);
  EXPECT_EQ(job.pieces.latPrefix, c.wantLatPrefix);
  EXPECT_EQ(job.pieces.lonPrefix, c.wantLonPrefix);
  EXPECT_EQ(seamRecord().waits(), c.wantWaits);
}

INSTANTIATE_TEST_SUITE_P(Shift, ShiftTable, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShiftFixture, DefaultReferenceTotalsLieOnTheSingleGrid) {
  pair({48, 14, 17.09f}, "N48", {11, 33, 9.8316f}, " E0");
  shift(0, 0, true);
  EXPECT_EQ(working.latitudeTotalSeconds, 173657.09375f);
  EXPECT_EQ(working.longitudeTotalSeconds, 41589.83203125f);
  // The reference run records the point itself, so nothing is re-projected.
  EXPECT_EQ(job.reference.referenceLatitude, working.pointLatitude);
  EXPECT_EQ(job.reference.referenceLongitude, working.pointLongitude);
  EXPECT_EQ(working.longitudeDifference, 0);
  EXPECT_EQ(working.eastOffsetKm, 0);
  EXPECT_EQ(working.newLongitudeOffset, 0);
}

TEST_F(ShiftFixture, FileRunKeepsTheReferenceAndDoesNotWait) {
  job.reference = {48.5, 11.5};
  pair({48, 14, 17.09f}, "N48", {11, 33, 9.8316f}, " E0");
  shift(0, 0, false);
  EXPECT_EQ(job.reference.referenceLatitude, 48.5);
  EXPECT_EQ(job.reference.referenceLongitude, 11.5);
  EXPECT_EQ(seamRecord().waits(), 0);
}

TEST_F(ShiftFixture, FilterInAReferenceRunRecordsNothing) {
  job.reference = {1, 2};
  pair({48, 0, -0.5f}, "N48", {11, 33, 9.8316f}, " E0");
  shift(0, 0, true);
  EXPECT_FALSE(working.shifted);
  EXPECT_EQ(job.reference.referenceLatitude, 1);
  EXPECT_EQ(job.reference.referenceLongitude, 2);
  EXPECT_EQ(seamRecord().waits(), 0);
}

// A whole degree, the equator too, is a position: shifted, and as the
// reference recorded with its wait.
TEST_F(ShiftFixture, WholeDegreeReferenceIsRecorded) {
  struct Case {
    DmsValue latitude;
    const char* latPrefix;
    double recorded;
  };
  const Case cases[] = {{{48, 0, 0}, "N48", 48}, {{0, 0, 0}, "N0", 0}, {{0, 0, 0}, "S00", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latPrefix);
    resetSeamRecord();
    job.reference = {1, 2};
    pair(c.latitude, c.latPrefix, {11, 0, 0}, " E0");
    shift(60, 0, true);
    EXPECT_TRUE(working.shifted);
    EXPECT_EQ(job.reference.referenceLatitude, c.recorded);
    EXPECT_EQ(job.reference.referenceLongitude, 11);
    EXPECT_EQ(seamRecord().waits(), 1);
    expectDms(job.latitude, {c.latitude.degrees, 1, 0});
  }
}

// A point about 1 km east of the reference keeps its distance in kilometres
// when both are moved an hour of arc north.
TEST_F(ShiftFixture, EastOffsetCarriedToTheShiftedLatitude) {
  pair({48, 14, 17.09f}, "N48", {11, 33, 9.8316f}, " E0");
  shift(3600, 0, true);
  pair({48, 14, 17.09f}, "N48", {11, 33, 58.4316f}, " E0");
  shift(3600, 0, false);
  EXPECT_EQ(working.eastOffsetKm, 1.000018152901601);
  EXPECT_EQ(working.radiusAtPoint, 4244.208874239565);
  EXPECT_EQ(working.radiusAtShiftedLatitude, 4160.528404120265);
  EXPECT_EQ(working.newLongitudeOffset, 0.013771524296423124);
  expectDms(job.latitude, {49, 14, 17.09375f});
  expectDms(job.longitude, {11, 33, 59.41015625f});
  EXPECT_EQ(seamRecord().waits(), 1);
}

struct HemisphereCase {
  const char* latPrefix;
  const char* lonPrefix;
  float wantSouth;
  float wantWest;
};

TEST_F(ShiftFixture, HemisphereMarksAreSoughtInTheLastFiveCharacters) {
  const HemisphereCase cases[] = {
      {"N48", " E0", 0, 0},
      {"S48", " W", 1, 1},
      {"-48", " -", 1, 1},
      {"s48", " w", 0, 0},             // lower case marks nothing
      {"Area-N48", " E0", 1, 0},       // '-' among the last five
      {"South N48", " WEST E", 0, 0},  // the S and the W lie before the last five
  };
  for (const HemisphereCase& c : cases) {
    resetSeamRecord();
    pair({48, 14, 17.09f}, c.latPrefix, {11, 33, 9.8316f}, c.lonPrefix);
    shift(0, 0, false);
    EXPECT_EQ(working.latitudeSouth, c.wantSouth) << c.latPrefix;
    EXPECT_EQ(working.longitudeWest, c.wantWest) << c.lonPrefix;
    EXPECT_EQ(working.pointLatitude < 0, c.wantSouth == 1) << c.latPrefix;
  }
}

// A southern point moved exactly onto the equator: its total is a zero, made
// a minus zero by the turn for the south, which is not below 0: no flip, and
// the seconds keep the minus sign the line then shows.
TEST_F(ShiftFixture, SouthernTotalOfZeroKeepsItsMinusSign) {
  pair({0, 30, 0}, "S00", {11, 33, 9.8316f}, " E0");
  shift(1800, 0, false);
  EXPECT_EQ(working.latitudeTotalSeconds, 0);
  EXPECT_TRUE(std::signbit(working.latitudeTotalSeconds));
  EXPECT_TRUE(std::signbit(job.latitude.seconds));
  EXPECT_FALSE(std::signbit(job.latitude.degrees));
  EXPECT_EQ(job.pieces.latPrefix, "S00");
}

TEST_F(ShiftFixture, TotalBeyondTheSingleRangeOverflows) {
  // The longitude has no cosine to stop it: about 61 times FLT_MAX seconds.
  pair({48, 14, 17.09f}, "N48", {0, FLT_MAX, FLT_MAX}, " E");
  EXPECT_EQ(errorOf([&] { shift(0, 0, true); }), 6);
}

TEST_F(ShiftFixture, HugeLatitudeRefusedByTheCosine) {
  pair({48, 14, 1e30f}, "N48", {11, 33, 9.8316f}, " E0");
  EXPECT_EQ(errorOf([&] { shift(0, 0, false); }), 5);
}

// transferEastOffset takes both cosines ahead when neither can raise. The
// rule it equals: each step in turn, each cosine where it stands. Every
// working value, the error and whether the reference run waited must agree,
// also where the ahead path is left (an angle the cosine refuses, the first
// or only the second), at the cosine's method switches and at stores that
// overflow.
struct TransferOutcome {
  ShiftWorking working;
  int error = 0;
  int waits = 0;
};

TransferOutcome transferStepByStep(RewriteChain& chain, ShiftWorking w) {
  using Extended = long double;
  TransferOutcome outcome;
  outcome.error = errorOf([&] {
    if (chain.referenceRun == 1) {
      chain.reference = {w.pointLatitude, w.pointLongitude};
      confirmReferenceRead(chain);
    }
    w.radiusAtPoint =
        parallelRadius(chain.earth, chain.reference.referenceLatitude, w.pointLatitude);
    w.longitudeDifference =
        storeDouble(Extended{w.pointLongitude} - chain.reference.referenceLongitude);
    w.eastOffsetKm = storeDouble(Extended{PI} * w.longitudeDifference * w.radiusAtPoint / 180.0L);
    w.shiftedLatitude = storeDouble(Extended{chain.northShift} / 3600.0L + w.pointLatitude);
    w.radiusAtShiftedLatitude = parallelRadius(chain.earth, w.shiftedLatitude, w.shiftedLatitude);
    w.newLongitudeOffset = storeDouble(
        divideExtended(w.eastOffsetKm, Extended{PI} * w.radiusAtShiftedLatitude) * 180.0L);
  });
  outcome.working = w;
  outcome.waits = seamRecord().waits();
  return outcome;
}

TransferOutcome transferAsTheShift(RewriteChain& chain, ShiftWorking w) {
  TransferOutcome outcome;
  outcome.error = errorOf([&] { transferEastOffset(chain, w); });
  outcome.working = w;
  outcome.waits = seamRecord().waits();
  return outcome;
}

struct TransferCase {
  double latitude;
  double longitude;
  float north;
  bool referenceRun;
};

TEST(TransferEastOffset, CosinesTakenAheadEqualTheStepByStepRule) {
  // 57.2957795 degrees is 1 radian, 114.59 degrees 2 radians; 1.2e11 and
  // 1.3e11 degrees lie on either side of the 2^31 radians the cosine takes.
  std::vector<TransferCase> cases = {
      {48.238, 11.552, 3600, true}, {48.238, 11.552, 3600, false},
      {57.2957795, 11.5, 1, false}, {57.2957795, 11.5, -1, false},
      {57.2, 11.5, 3600, false},    {-57.4, -11.5, 3600, false},
      {89.999, 179.9, 3600, false}, {90, 0, 0, false},
      {-89.5, 1, -7200, false},     {0, 0, 0, false},
      {114.5, 2, 3600, false},      {120, 2, -3600, false},
      {-400, 2, 0, false},          {1.2e11, 3, 0, false},
      {1.3e11, 3, 0, false},        {1.3e11, 3, 0, true},
      {48, 11, 3e38f, false},       {48, 11, -3e38f, true},
      {48, 11, FLT_MAX, false},     {1e300, 1, 0, false},
      {48, 1e308, 0, false},        {48, -1.7e308, 0, false},
  };
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> latitudes(-100, 100);
  std::uniform_real_distribution<double> longitudes(-360, 360);
  std::uniform_real_distribution<float> shifts(-30000, 30000);
  for (int i = 0; i < 20000; ++i)
    cases.push_back({latitudes(random), longitudes(random), shifts(random), i % 50 == 0});

  auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.latitude << " " << c.longitude << " " << c.north);
    ShiftWorking start;
    start.pointLatitude = c.latitude;
    start.pointLongitude = c.longitude;
    RewriteChain chain;
    setUpEarthModel(chain.earth);
    chain.northShift = c.north;
    chain.referenceRun = c.referenceRun ? 1 : 0;
    chain.reference = {47.5, 10.25};
    resetSeamRecord();
    const TransferOutcome rule = transferStepByStep(chain, start);
    chain.reference = {47.5, 10.25};
    resetSeamRecord();
    const TransferOutcome shift = transferAsTheShift(chain, start);
    ASSERT_EQ(shift.error, rule.error);
    ASSERT_EQ(shift.waits, rule.waits);
    const ShiftWorking& a = shift.working;
    const ShiftWorking& b = rule.working;
    ASSERT_EQ(bits(a.radiusAtPoint), bits(b.radiusAtPoint));
    ASSERT_EQ(bits(a.longitudeDifference), bits(b.longitudeDifference));
    ASSERT_EQ(bits(a.eastOffsetKm), bits(b.eastOffsetKm));
    ASSERT_EQ(bits(a.shiftedLatitude), bits(b.shiftedLatitude));
    ASSERT_EQ(bits(a.radiusAtShiftedLatitude), bits(b.radiusAtShiftedLatitude));
    ASSERT_EQ(bits(a.newLongitudeOffset), bits(b.newLongitudeOffset));
  }
}

struct MarkCase {
  const char* before;
  const char* after;
};

TEST(FlipMark, Longitude) {
  const MarkCase cases[] = {
      {" E0", " W"},                                // what followed the mark is dropped
      {" W", " E"},  {" -", "  "},  {" +", " +-"},  // a plus is not a mark of its own
      {" ", " -"},   {" WE", " E"},                 // both found first, then cut in turn
  };
  for (const MarkCase& c : cases) {
    Text prefix = c.before;
    flipLongitudeMark(prefix);
    EXPECT_EQ(prefix, c.after) << c.before;
  }
}

TEST(FlipMark, LatitudeKeepsTheDegreeCharacters) {
  const MarkCase cases[] = {
      {"N48", "S48"},
      {"S10", "N10"},
      {"-00", " 00"},
      {"48", "-48"},
      {"RefPoint N48", "RefPoint S48"},
      {"Name N48", "S48"},  // cut at the first N of the head
      {"N4", "S4"},         // one digit: the degrees, the mark before it
      {"S0", "N0"},
      {"8", "-8"},
      {"N048", "S48"},  // three digits: the last two, as before
  };
  for (const MarkCase& c : cases) {
    Text prefix = c.before;
    flipLatitudeMark(prefix);
    EXPECT_EQ(prefix, c.after) << c.before;
  }
}

TEST(FlipMark, LatitudePrefixShorterThanTheDegreesIsRefused) {
  for (const char* before : {"", "x"}) {
    Text prefix = before;
    EXPECT_EQ(errorOf([&] { flipLatitudeMark(prefix); }), 5) << before;
  }
}

struct SplitCase {
  float total;
  DmsValue want;
};

TEST(SplitSeconds, BiasAndBorrows) {
  const SplitCase cases[] = {
      {0, {0, 0, 0}},
      {173657.09375f, {48, 14, 17.09375f}},
      // Degrees and minutes estimated one too high, then borrowed back.
      {3599.9f, {0, 59, 59.89990234375f}},
      {59.7f, {0, 0, 59.7f}},
      {36, {0, 0, 36}},
      {3600, {1, 0, 0}},
      {7199.5f, {1, 59, 59.5f}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.total);
    expectDms(splitSeconds(c.total), c.want);
  }
}

// The splits take their floor without the library; the first two steps, done
// with the library's floor, must give the same estimates wherever the
// quotient lies close to a whole number, on both sides of it.
TEST(SplitSeconds, FloorOfTheEstimatesIsTheLibrarysFloor) {
  using Extended = long double;
  const Extended bias = 0.4f;
  auto estimates = [&](float total) {
    DmsValue split;
    split.degrees = static_cast<float>(std::floor(Extended{total} / 3600.0L + bias));
    const float rest = static_cast<float>(Extended{total} - Extended{split.degrees} * 3600.0L);
    split.minutes = static_cast<float>(std::floor(Extended{rest} / 60.0L + bias));
    split.seconds = static_cast<float>(Extended{rest} - Extended{split.minutes} * 60.0L);
    return split;
  };
  std::vector<float> totals = {0.0f, -0.0f, 1e-30f, 1e12f, 4e15f};
  for (int k = 0; k <= 400; ++k) {
    for (float centre : {3600.0f * k - 1440.0f, 60.0f * k - 24.0f, 3600.0f * k, 60.0f * k}) {
      float below = centre, above = centre;
      for (int step = 0; step < 3; ++step) {
        totals.push_back(below = std::nextafter(below, -INFINITY));
        totals.push_back(above = std::nextafter(above, INFINITY));
      }
      totals.push_back(centre);
    }
  }
  for (float total : totals) {
    if (total < 0) continue;  // the shift hands over magnitudes only
    DmsValue want = estimates(total);
    // The loops that follow carry what the estimates leave out of range.
    while (want.seconds >= 60) {
      want.minutes += 1;
      want.seconds -= 60;
    }
    while (want.minutes >= 60) {
      want.degrees += 1;
      want.minutes -= 60;
    }
    while (want.seconds < 0) {
      want.minutes -= 1;
      want.seconds += 60;
    }
    while (want.minutes < 0) {
      want.degrees -= 1;
      want.minutes += 60;
    }
    SCOPED_TRACE(total);
    expectDms(splitSeconds(total), want);
  }
}

// Totals up to 2^25 are split by whole-number division; it must give what
// the extended chain gives, bit for bit (tools/exhaustive_splits checks
// every such total): sampled over the range, at its ends, where the whole
// numbers take over from the total itself, and around the places where the
// biased estimates change.
TEST(SplitSeconds, WholeNumberSplitEqualsTheExtendedChain) {
  std::vector<float> totals = {0.0f,
                               -0.0f,
                               33554432.0f,
                               std::nextafter(33554432.0f, 0.0f),
                               std::nextafter(33554432.0f, INFINITY),
                               1e-45f,
                               32.0f,
                               std::nextafter(32.0f, 0.0f),
                               std::nextafter(32.0f, INFINITY)};
  std::mt19937 random(25);
  for (int i = 0; i < 300000; ++i)
    totals.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x4C000001u)));
  for (int k = 0; k <= 9400; k += 7) {
    for (float centre : {3600.0f * k - 1440.0f, 3600.0f * k + 36.0f, 3600.0f * k}) {
      float below = centre, above = centre;
      for (int step = 0; step < 4; ++step) {
        totals.push_back(below = std::nextafter(below, -INFINITY));
        totals.push_back(above = std::nextafter(above, INFINITY));
      }
    }
  }
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  for (float total : totals) {
    if (!(total >= 0)) continue;
    const DmsValue fast = splitSeconds(total);
    const DmsValue extended = splitSecondsExtended(total);
    ASSERT_EQ(bits(fast.degrees), bits(extended.degrees)) << total;
    ASSERT_EQ(bits(fast.minutes), bits(extended.minutes)) << total;
    ASSERT_EQ(bits(fast.seconds), bits(extended.seconds)) << total;
  }
}

TEST(SplitSeconds, LargeTotalsStillEndInRange) {
  // The degrees are rounded to the Single grid, the loops carry the rest.
  const DmsValue split = splitSeconds(1e16f);
  EXPECT_GE(split.minutes, 0);
  EXPECT_LT(split.minutes, 60);
  EXPECT_GE(split.seconds, 0);
  EXPECT_LT(split.seconds, 60);
}

TEST(SplitSeconds, TotalTooLargeToSplitOverflowsInsteadOfLoopingForever) {
  // Here a step of 60 no longer changes the stored remainder.
  for (float total : {1e19f, 1e25f, FLT_MAX}) {
    EXPECT_EQ(errorOf([&] { splitSeconds(total); }), 6) << total;
  }
}

// The totals are formed in the extended type. N48:14:30 lies 173670 arc
// seconds north of the equator only up to the rounding of pointLatitude
// (48.24166666666667 as a Double): extended precision keeps the remainder of
// about 1.7e-12, a plain double product rounds it away to 0.
TEST_F(ShiftFixture, TotalsAreFormedInExtendedPrecision) {
  pair({48, 14, 30}, "N48", {11, 33, 9.8316f}, " E0");
  shift(-173670, 0, false);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(working.latitudeTotalSeconds), 0x2BF00000u);
  EXPECT_EQ(job.pieces.latPrefix, "N48");

  // The same formula in plain double gives another result.
  const double plainPoint = (30.0 / 60.0 + 14.0) / 60.0 + 48.0;
  EXPECT_EQ(plainPoint, working.pointLatitude);
  volatile double product = plainPoint * 3600.0;
  EXPECT_EQ(static_cast<float>(product + -173670.0), 0.0f);
}

// parallelRadius in the extended type, against the same formula in plain
// double: at 48.002 degrees 4263.7769707738571 against 4263.776970773858;
// at 48.0005 degrees, where only the cosine is taken in double (of the
// argument rounded to double), 4263.9010713070211 against 4263.901071307022.
TEST(EarthModel, ParallelRadiusIsFormedInExtendedPrecision) {
  EarthModel earth;
  setUpEarthModel(earth);
  EXPECT_EQ(parallelRadius(earth, 48.002, 48.002), 4263.7769707738571);
  EXPECT_EQ(parallelRadius(earth, 48.0005, 48.0005), 4263.9010713070211);

  auto plain = [&](double latitude) {
    volatile double weighted =
        (90.0 - latitude) * earth.equatorialRadius + earth.meridianRadius * latitude;
    volatile double angle = static_cast<double>(PI) * latitude / 180.0;
    return weighted * std::cos(angle) / 90.0;
  };
  EXPECT_NE(plain(48.002), 4263.7769707738571);
  auto doubleCosine = [&](double latitude) {
    const long double weighted = (90.0L - latitude) * earth.equatorialRadius +
                                 earth.meridianRadius * static_cast<long double>(latitude);
    const double angle = static_cast<double>(static_cast<long double>(PI) * latitude / 180.0L);
    return static_cast<double>(weighted * std::cos(angle) / 90.0L);
  };
  EXPECT_EQ(doubleCosine(48.0005), 4263.901071307022);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// shiftPoint is a rewriter run's shift without its line: on lines of every
// hemisphere, after a reference run, it gives the run's numbers, working
// values and error, and the hemispheres the rewritten line is read with.
TEST(ShiftPoint, ShiftsAPointAsARewriterRunShiftsItsPair) {
  const char* lines[] = {
      "N48:14:17.09 E011:33:09.83",
      "S33:56:46.5 W070:47:11.25",
      "N00:00:30 W000:00:30",
      "-12:30:00 -045:15:10",
      "N48:00:00 E011:33:09.83",
      "S89:59:59 E359:59:59",
      "N48:14:17.09 E011:33:09.83 ; two",
  };
  const float shifts[][2] = {{3600, -1800}, {-7200.5f, 123.25f}, {-180000, 5}, {0, 0}};
  for (const auto& shift : shifts) {
    RewriteChain chain;
    setUpEarthModel(chain.earth);
    chain.northShift = shift[0];
    chain.eastShift = shift[1];
    runReferenceRun(chain, "N48:14:17.0900  E011:33:09.8316");
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(line) + " by " + std::to_string(shift[0]));
      PointRead point;
      ASSERT_TRUE(readLinePoint(line, point));
      RewriteChain run = chain;
      run.workLine = line;
      const int runError = errorOf([&] { runCoordinateRewriter(run); });
      ShiftWorking working;
      PointRead moved;
      const int pointError = errorOf([&] { moved = shiftPoint(chain, point, working); });
      ASSERT_EQ(pointError, runError);
      if (runError != 0) continue;
      expectDms(moved.latitude, run.latitude);
      expectDms(moved.longitude, run.longitude);
      EXPECT_EQ(working.shifted, run.working.shifted);
      if (!working.shifted) continue;  // the filter leaves the rest as it was
      EXPECT_EQ(working.pointLatitude, run.working.pointLatitude);
      EXPECT_EQ(working.newLongitudeOffset, run.working.newLongitudeOffset);
      EXPECT_EQ(working.latitudeTotalSeconds, run.working.latitudeTotalSeconds);
      EXPECT_EQ(working.longitudeTotalSeconds, run.working.longitudeTotalSeconds);
      PointRead written;
      ASSERT_TRUE(readLinePoint(run.workLine, written));
      EXPECT_EQ(moved.south, written.south);
      EXPECT_EQ(moved.west, written.west);
    }
  }
}

TEST(ReadPoint, SignedDegreesByTheShiftsHemisphereRule) {
  PointRead point;
  EXPECT_FALSE(readPoint("Points( 1 -200 0 -100 )", point));
  ASSERT_TRUE(readPoint("S33:56:46.5 W070:47:11.25", point));
  EXPECT_EQ(signedLatitude(point), -static_cast<double>(storeDouble((46.5L / 60 + 56) / 60 + 33)));
  EXPECT_LT(signedLongitude(point), -70.78);
  // A point's marks count in either letter case; a file line's only as capitals.
  ASSERT_TRUE(readPoint("s33:56:46.5 w070:47:11.25", point));
  EXPECT_LT(signedLatitude(point), 0);
  EXPECT_LT(signedLongitude(point), 0);
  ASSERT_TRUE(readLinePoint("s33:56:46.5 w070:47:11.25", point));
  EXPECT_GT(signedLatitude(point), 0);
  EXPECT_GT(signedLongitude(point), 0);
}

// The old reading of a point: the stages one by one on a scratch chain.
bool readPointByStages(std::string_view text, PointRead& point) {
  RewriteChain scratch;
  scratch.workLine = text;
  if (!locatePieces(scratch)) return false;
  decodePieces(scratch);
  point.latitude = scratch.latitude;
  point.longitude = scratch.longitude;
  const PiecePrefixes prefixes{scratch.pieces};
  point.south = prefixes.latitudeSouth();
  point.west = prefixes.longitudeWest();
  return true;
}

TEST(ReadPoint, TheRunsStepsReadAsTheStagesDo) {
  std::vector<std::string> texts = {"",
                                    " ",
                                    ":",
                                    "::",
                                    "1:2:3 4:5:6",
                                    "N48:14:17.09 E011:33:09.83",
                                    "S1:2:3 W4:5:6",
                                    "s1:2:3 w4:5:6",
                                    "-48:14:17 -011:33:09",
                                    "48:14:17 11:33:09 tail",
                                    "X S 9:0:0 E180:0:0",
                                    "N0:0:0 E0:0:0",
                                    "N 48:14:17.09   E  011:33:09.8316\t; rest",
                                    "N48:1e3:2 E1:2:3x",
                                    "N48:14:17 E011:33:",
                                    "Header( 1 N48:00:00 S47:00:00 E011:00:00 W010:00:00 )",
                                    "N48:14:17 5:3:2",
                                    "N48:14:17 W:3:2",
                                    "n1:2:3 e4:5:6",
                                    "N999:99:99 E9999:99:99"};
  std::mt19937 random(21);
  const std::string letters = "0123456789:: .NSEWnsew-+\te";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) text += letters[random() % letters.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    PointRead byStages{};
    PointRead byRun{};
    PointRead byLine{};
    bool foundByStages = false;
    bool foundByRun = false;
    bool foundByLine = false;
    const int stagesError = errorOf([&] { foundByStages = readPointByStages(text, byStages); });
    ASSERT_EQ(errorOf([&] { foundByRun = readPoint(text, byRun); }), stagesError);
    ASSERT_EQ(errorOf([&] { foundByLine = readLinePoint(text, byLine); }), stagesError);
    ASSERT_EQ(foundByRun, foundByStages);
    ASSERT_EQ(foundByLine, foundByStages);
    if (stagesError != 0 || !foundByStages) continue;
    expectDms(byRun.latitude, byStages.latitude);
    expectDms(byRun.longitude, byStages.longitude);
    EXPECT_EQ(byLine.south, byStages.south);
    EXPECT_EQ(byLine.west, byStages.west);
    // Either case: the stages' marks on the text in capitals.
    std::string capitals = text;
    for (char& c : capitals) c = c == 's' ? 'S' : c == 'w' ? 'W' : c;
    PointRead upper{};
    if (errorOf([&] { readPointByStages(capitals, upper); }) != 0) continue;
    EXPECT_EQ(byRun.south, upper.south);
    EXPECT_EQ(byRun.west, upper.west);
  }
}

}  // namespace
}  // namespace tavrin
