// A scenery's Header box and LatRange band: every form of bound, the
// writing in whole seconds, the outward rounding and the lines left alone.
#include "rewrite/scenery_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavrin {
namespace {

// One bound as written and the value it must read as, in signed seconds of arc with north and east
// positive. `seconds` counts only where `readable` is true; the refused rows just fill it with 0.
struct BoundCase {
  const char* word;
  BoundAxis axis;
  bool readable;
  double seconds;
};

TEST(SceneryBounds, ReadsEveryFormOfBound) {
  constexpr BoundAxis lat = BoundAxis::latitude;
  constexpr BoundAxis lon = BoundAxis::longitude;
  // The sign covers the whole sum, not the degrees alone: s12:30:15.25 is -(43200 + 1800 + 15.25)
  // = -45015.25. Decimals belong to the last field written, so N48:39.5 is 172800 + 39.5 * 60 =
  // 175170.
  const BoundCase cases[] = {
      {"N48:39:0", lat, true, 48 * 3600 + 39 * 60},
      {"N48:39:00.5", lat, true, 48 * 3600 + 39 * 60 + 0.5},
      {"s12:30:15.25", lat, true, -(12 * 3600 + 30 * 60 + 15.25)},
      {"N48:39.5", lat, true, 48 * 3600 + 39.5 * 60},
      {"48.5", lat, true, 48.5 * 3600},
      {"-48.5", lat, true, -48.5 * 3600},
      {"+7", lat, true, 7 * 3600},
      {"E011:13:48", lon, true, 11 * 3600 + 13 * 60 + 48},
      {"w0:0:30", lon, true, -30},
      {"W179.5", lon, true, -179.5 * 3600},
      {"E180:0:0", lon, true, 180 * 3600},
      {"N90", lat, true, 90 * 3600},
      // Refused: the wrong axis's mark, fields of 60 and more, beyond the
      // globe, too many fields, decimals before the last field, no digits.
      {"E48:39:0", lat, false, 0},
      {"N11:13:48", lon, false, 0},
      {"N48:60:0", lat, false, 0},
      {"N48:39:60", lat, false, 0},
      {"N90:0:1", lat, false, 0},
      {"E180.5", lon, false, 0},
      {"N48:39:0:1", lat, false, 0},
      {"N48.5:30", lat, false, 0},
      {"N", lat, false, 0},
      {"", lat, false, 0},
      {"N48:", lat, false, 0},
      {"N4 8", lat, false, 0},
  };
  for (const BoundCase& c : cases) {
    // No row expects -1, so a read that reports success without storing a value fails the
    // comparison below.
    double seconds = -1;
    EXPECT_EQ(readBound(c.word, c.axis, seconds), c.readable) << c.word;
    // For a refused word the return value alone is checked; what `seconds` holds afterwards is
    // left open here.
    if (c.readable) {
      EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.word;
    }
  }
}

TEST(SceneryBounds, WritesWholeSecondsWithoutPadding) {
  EXPECT_EQ(boundText(48 * 3600 + 39 * 60, BoundAxis::latitude), "N48:39:0");
  EXPECT_EQ(boundText(0, BoundAxis::latitude), "N0:0:0");
  // Zero has no sign to choose a letter by, so it takes the positive one of its axis, N or E.
  EXPECT_EQ(boundText(0, BoundAxis::longitude), "E0:0:0");
  // With degrees and minutes both 0, the letter alone carries the sign; a sign taken from the
  // degrees field would be lost here.
  EXPECT_EQ(boundText(-30, BoundAxis::latitude), "S0:0:30");
  EXPECT_EQ(boundText(-(179 * 3600 + 59 * 60 + 59), BoundAxis::longitude), "W179:59:59");
  EXPECT_EQ(boundText(11 * 3600 + 5, BoundAxis::longitude), "E11:0:5");
}

TEST(SceneryBounds, ReadsHeaderAndLatRangeLines) {
  // Lower case, leading blanks and a trailing comment must not hide the statement. The 1 after the
  // parenthesis is not a bound: the four words start after it, in the order north, south, east,
  // west.
  const std::string header = "  header( 1 N48:39:0 N48:35:0 E011:17:0 E011:10:0 ) ; box";
  const SceneryBounds box = readSceneryBounds(header);
  ASSERT_EQ(box.kind, BoundsKind::header);
  // `begin` and `end` are offsets into the line as passed, with `end` one past the word, so their
  // difference is its length. replaceBounds depends on these places.
  EXPECT_EQ(header.substr(box.word[0].begin, box.word[0].end - box.word[0].begin), "N48:39:0");
  EXPECT_DOUBLE_EQ(box.word[1].seconds, 48 * 3600 + 35 * 60);
  EXPECT_DOUBLE_EQ(box.word[3].seconds, 11 * 3600 + 10 * 60);

  // A band has no leading number, and its lower edge comes first, the reverse of a Header, whose
  // north bound precedes the south one.
  const SceneryBounds band = readSceneryBounds("LatRange(S0:30:0 N0:30:0)");
  ASSERT_EQ(band.kind, BoundsKind::latitudeBand);
  EXPECT_DOUBLE_EQ(band.word[0].seconds, -1800);
  EXPECT_DOUBLE_EQ(band.word[1].seconds, 1800);

  // `unreadable` means the statement was recognised but its bounds were not; `none` means the line
  // holds no such statement. A semicolon ends the text that counts: before the keyword it gives
  // `none`, between the bounds it leaves two of four and gives `unreadable`.
  const struct {
    const char* line;
    BoundsKind kind;
  } cases[] = {
      {"Header( 1 N48:39:0 N48:35:0 *E179:0:0 W179:0:0 )", BoundsKind::crossesDateLine},
      {"Header( 1 N48:39:0 N48:35:0 E011:17:0 )", BoundsKind::unreadable},
      {"Header( 1 N48:39:0 N48:35:0 E011:17:0 abc )", BoundsKind::unreadable},
      {"Header( 1 N48:39:0 N48:35:0 N011:17:0 E011:10:0 )", BoundsKind::unreadable},
      {"LatRange( N48:35 )", BoundsKind::unreadable},
      // A word in a comment, a word inside a longer one, no parenthesis.
      {"; Header( 1 N48:39:0 N48:35:0 E011:17:0 E011:10:0 )", BoundsKind::none},
      {"Headers( 1 N48:39:0 N48:35:0 E011:17:0 E011:10:0 )", BoundsKind::none},
      {"Header 1 N48:39:0 N48:35:0 E011:17:0 E011:10:0", BoundsKind::none},
      {"Area( 5 N48:37:07.8000 E011:14:02.5000 22 )", BoundsKind::none},
      {"Header( 1 N48:39:0 N48:35:0 ; E011:17:0 E011:10:0 )", BoundsKind::unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(readSceneryBounds(c.line).kind, c.kind) << c.line;
}

TEST(SceneryBounds, EnclosingBoxRoundsOutward) {
  // The extremes come from different points, and the negative ones tell rounding down from cutting
  // off the decimals: -0.5 must give -1 and -10.9 must give -11, where a plain cast would give 0
  // and -10 and leave the point outside the box.
  const SecondsPoint points[] = {
      {175140.25, 40320.5}, {174900.75, 40020.1}, {-0.5, -10.9}, {175140.0, 40320.0}};
  const WholeSecondBox box = enclosingBox(points, 4);
  EXPECT_EQ(box.north, 175141);
  EXPECT_EQ(box.south, -1);
  EXPECT_EQ(box.east, 40321);
  EXPECT_EQ(box.west, -11);
  // Whole values stay.
  const SecondsPoint whole[] = {{3600, -7200}};
  // A single point on whole seconds gives a box without height: north and south are both 3600,
  // with no extra second added.
  const WholeSecondBox exact = enclosingBox(whole, 1);
  EXPECT_EQ(exact.north, 3600);
  EXPECT_EQ(exact.south, 3600);
  EXPECT_EQ(exact.west, -7200);
}

TEST(SceneryBounds, BoxOnGlobeIncludesItsLimits) {
  // The fields stand in the order north, south, east, west. The rows after this one go one second
  // past one limit at a time, with the other sides at 0, so that a missing check on one side
  // shows.
  EXPECT_TRUE(boxOnGlobe({90 * 3600, -90 * 3600, 180 * 3600, -180 * 3600}));
  EXPECT_FALSE(boxOnGlobe({90 * 3600 + 1, 0, 0, 0}));
  EXPECT_FALSE(boxOnGlobe({0, -90 * 3600 - 1, 0, 0}));
  EXPECT_FALSE(boxOnGlobe({0, 0, 180 * 3600 + 1, 0}));
  EXPECT_FALSE(boxOnGlobe({0, 0, 0, -180 * 3600 - 1}));
}

TEST(SceneryBounds, MovesLatitudeBandOutward) {
  // The lower edge rounds down and the upper one up, after the shift. For the first row 174900 +
  // 60.5 = 174960.5 gives 174960, and 175140 + 60.5 = 175200.5 gives 175201. An edge landing
  // exactly on the pole, 320400 + 3600 = 324000, is accepted; half a second more refuses the move.
  const struct {
    const char* line;
    float north;
    bool moved;
    long long bottom, top;
  } cases[] = {
      {"LatRange( N48:35:0 N48:39:0 )", 60.5f, true, 174960, 175201},
      {"LatRange( S0:0:30 N0:0:30 )", 60.0f, true, 30, 90},
      {"LatRange( S12:0:0 S11:0:0 )", 3600.25f, true, -39600, -35999},
      {"LatRange( N88:59:0 N89:0:0 )", 3600.0f, true, 89 * 3600 + 59 * 60, 90 * 3600},
      {"LatRange( N88:59:0 N89:0:0 )", 3600.5f, false, 0, 0},
      {"LatRange( S89:30:0 S89:0:0 )", -1800.5f, false, 0, 0},
  };
  for (const auto& c : cases) {
    const SceneryBounds band = readSceneryBounds(c.line);
    ASSERT_EQ(band.kind, BoundsKind::latitudeBand) << c.line;
    // 7 is no row's result, so the checks below can tell that a refused move left both outputs
    // untouched, including an edge that would have fitted by itself.
    long long bottom = 7, top = 7;
    EXPECT_EQ(moveLatitudeBand(band, c.north, bottom, top), c.moved) << c.line;
    if (c.moved) {
      EXPECT_EQ(bottom, c.bottom) << c.line;
      EXPECT_EQ(top, c.top) << c.line;
    } else {
      EXPECT_EQ(bottom, 7);
      EXPECT_EQ(top, 7);
    }
  }
}

TEST(SceneryBounds, ReplacesTheBoundsAndKeepsTheRest) {
  const std::string line = "Header(  7\tN48:39:0 N48:35:0 E011:17:0 E011:10:0)  ; the box";
  const SceneryBounds box = readSceneryBounds(line);
  ASSERT_EQ(box.kind, BoundsKind::header);
  // One value for each bound word, in the order the words stand in the line. The new texts differ
  // in length from the old, as N1:0:0 does from N48:39:0, while the offsets in `box` refer to the
  // line before any replacement.
  const long long values[] = {3600, -30, 0, -3600 * 179};
  EXPECT_EQ(replaceBounds(line, box, values, 4),
            "Header(  7\tN1:0:0 S0:0:30 E0:0:0 W179:0:0)  ; the box");
  const std::string range = "LatRange( 48.5 48.75 )";
  const SceneryBounds band = readSceneryBounds(range);
  // Bounds read as decimal degrees are written back as degrees, minutes and seconds; the form they
  // had in the line is not kept.
  const long long edges[] = {-1, 1};
  EXPECT_EQ(replaceBounds(range, band, edges, 2), "LatRange( S0:0:1 N0:0:1 )");
}

// A chain set up as the batch program's: the earth, the reference, shifts.
RewriteChain movedChain(double referenceLatitude, double referenceLongitude, float north,
                        float east) {
  // The reference is set directly, in decimal degrees, instead of by a reference run over a line;
  // the shifts are in seconds of arc. The earth model is set up first, as the scanner tests'
  // fixture does too.
  RewriteChain chain;
  setUpEarthModel(chain.earth);
  chain.reference = {referenceLatitude, referenceLongitude};
  chain.northShift = north;
  chain.eastShift = east;
  return chain;
}

TEST(SceneryBounds, PointsInSecondsGoThroughThePointShiftUnchanged) {
  const SecondsPoint points[] = {
      {175140, 40320}, {-0.5, -10.25}, {0, 0}, {-89 * 3600.0 - 59, 179 * 3600.0 + 59.5}};
  for (const SecondsPoint& p : points) {
    const PointRead read = pointOfSeconds(p);
    // The sign lives in the two flags, apart from the fields, so -0.5 keeps its side although its
    // degrees and minutes are 0. Zero itself counts as north and east.
    EXPECT_EQ(read.south, p.latitude < 0);
    EXPECT_EQ(read.west, p.longitude < 0);
    EXPECT_LT(read.latitude.minutes, 60);
    EXPECT_LT(read.longitude.seconds, 60);
    // secondsOfPoint must undo pointOfSeconds; the corner check in the Header test below passes
    // through both.
    const SecondsPoint back = secondsOfPoint(read);
    EXPECT_DOUBLE_EQ(back.latitude, p.latitude);
    EXPECT_DOUBLE_EQ(back.longitude, p.longitude);
  }
}

// Every Header form and place: the moved box holds its four corners moved
// by the point shift, each side within a second of the outermost corner,
// in whole seconds; a box the move takes off the globe stays.
TEST(SceneryBounds, MovesHeaderBoxByItsCorners) {
  // The last two rows are refused: N89:30:0 moved 3600 seconds north would reach 325800, past the
  // pole at 324000, and E179:30:0 moved 7200 east would pass 180 degrees, which is not wrapped
  // round to the west.
  const struct {
    const char* line;
    double referenceLatitude, referenceLongitude;
    float north, east;
    bool moved;
  } cases[] = {
      // North and east, degrees minutes seconds; decimal minutes; decimal degrees.
      {"Header( 1 N48:39:00 N48:35:00 E011:17:00 E011:11:00 )", 48.617, 11.23, 3600, -1800, true},
      {"Header( 1 N48:39.5 N48:35.25 E011:17.75 E011:11 )", 48.617, 11.23, 3600.5f, 90, true},
      {"Header( 1 48.65 48.5 11.3 11.1 )", 48.6, 11.2, -7200, 0, true},
      // South and west, by letters and by signs; across the equator and the zero meridian.
      {"Header( 1 S33:50:0 S34:0:0 E151:20:0 E151:0:0 )", -33.9, 151.17, 7200, -600000, true},
      {"Header( 1 N0:10:0 S0:10:0 E0:10:0 W0:10:0 )", 0.0, 0.0, -1200, 1200, true},
      {"Header( 1 -0.1 -0.3 -0.05 -0.25 )", -0.2, -0.15, 1800, 1800, true},
      {"Header( 1 N40:40:0 N40:36:0 W73:44:0 W73:50:0 )", 40.64, -73.78, 0.5f, -0.25f, true},
      // Near 89 degrees: still on the globe, and one that would pass the pole.
      {"Header( 1 N88:59:0 N88:50:0 E10:0:0 E9:0:0 )", 88.9, 9.5, 3600, 0, true},
      {"Header( 1 N89:30:0 N89:20:0 E10:0:0 E9:0:0 )", 89.4, 9.5, 3600, 0, false},
      {"Header( 1 N48:0:0 N47:0:0 E179:30:0 E179:0:0 )", 47.5, 179.2, 0, 7200, false},
  };
  for (const auto& c : cases) {
    const SceneryBounds bounds = readSceneryBounds(c.line);
    ASSERT_EQ(bounds.kind, BoundsKind::header) << c.line;
    const RewriteChain chain =
        movedChain(c.referenceLatitude, c.referenceLongitude, c.north, c.east);
    WholeSecondBox box{7, 7, 7, 7};
    ASSERT_EQ(moveHeaderBox(chain, bounds, box), c.moved) << c.line;
    if (!c.moved) {
      EXPECT_EQ(box.north, 7) << c.line;
      EXPECT_EQ(box.west, 7) << c.line;
      continue;
    }
    // Start values far beyond the globe's limits of 324000 and 648000 seconds, so the first corner
    // replaces all four.
    double north = -1e9, south = 1e9, east = -1e9, west = 1e9;
    // Indexes into the bound words: 0 and 1 are north and south, 2 and 3 east and west. The
    // extremes are taken over all four pairs, so the test does not assume which corner ends up
    // outermost.
    for (const int latitude : {0, 1})
      for (const int longitude : {2, 3}) {
        ShiftWorking working;
        const SecondsPoint corner = secondsOfPoint(shiftPoint(
            chain, pointOfSeconds({bounds.word[latitude].seconds, bounds.word[longitude].seconds}),
            working));
        north = std::fmax(north, corner.latitude);
        south = std::fmin(south, corner.latitude);
        east = std::fmax(east, corner.longitude);
        west = std::fmin(west, corner.longitude);
      }
    // Each pair of checks leaves one whole number. If the outermost north corner is 175140.25,
    // only 175141 is at least that and less than a second above it; a corner already on a whole
    // second must stay there.
    EXPECT_GE(static_cast<double>(box.north), north) << c.line;
    EXPECT_LT(static_cast<double>(box.north), north + 1) << c.line;
    // For south and west the same holds downwards: the side lies at or below the corner and less
    // than one second away.
    EXPECT_LE(static_cast<double>(box.south), south) << c.line;
    EXPECT_GT(static_cast<double>(box.south), south - 1) << c.line;
    EXPECT_GE(static_cast<double>(box.east), east) << c.line;
    EXPECT_LT(static_cast<double>(box.east), east + 1) << c.line;
    EXPECT_LE(static_cast<double>(box.west), west) << c.line;
    EXPECT_GT(static_cast<double>(box.west), west - 1) << c.line;
  }
  // A whole-second latitude moved a whole number of seconds stays whole.
  const SceneryBounds sample =
      readSceneryBounds("Header( 1 N48:39:00 N48:35:00 E011:17:00 E011:11:00 )");
  WholeSecondBox box;
  // 175140 + 3600 = 178740 is N49:39:0. Because north rounds up, even a tiny excess left by the
  // arithmetic would turn it into N49:39:1, and a tiny shortfall in the south would give
  // N49:34:59.
  ASSERT_TRUE(moveHeaderBox(movedChain(48.617, 11.23, 3600, -1800), sample, box));
  EXPECT_EQ(boundText(box.north, BoundAxis::latitude), "N49:39:0");
  EXPECT_EQ(boundText(box.south, BoundAxis::latitude), "N49:35:0");
}

}  // namespace
}  // namespace tavrin
