// The parts of tavrin-batch that are no whole run: the shift texts, the
// shifts that land the reference point on a target, the even sample of the
// map, its XML texts and the Header boxes.

// g++ 12 with the sanitizers warns of members of its own <regex> automaton
// as maybe uninitialized, a known false alarm of that library's code; the
// warning is off for this file alone, whose regular expressions only read
// the map's text.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "runtime/number_text.h"

namespace tavrin::batch {
namespace {

// A failed EXPECT_TRUE does not stop the test, so value starts as NaN: if the reader refuses the
// text and leaves value alone, the comparison with a finite number fails as well.
float readBack(const std::string& text) {
  float value = std::nanf("");
  EXPECT_TRUE(readNumberAnswer(text, value)) << text;
  return value;
}

// Checks two things for a finite value: its text reads back to the same single, and the same value
// printed with one decimal less does not.
void expectShortestText(float value) {
  const std::string text = shortestAnswerText(value);
  SCOPED_TRACE(text);
  const float read = readBack(text);
  // The two zeros differ in their sign bit but compare equal, so zero is compared as a number and
  // its text may lose the sign.
  if (value == 0) {
    EXPECT_EQ(read, 0.0f);
    return;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(value));
  // One decimal less does not read back: the text is the shortest.
  const std::size_t point = text.find('.');
  // A text without a point has no decimal to give up, so its length is not tested further.
  if (point == std::string::npos) return;
  // For "0.25" the size is 4 and the point is at 1, which gives 2 decimals; the shorter text is
  // then printed with 1.
  const int decimals = static_cast<int>(text.size() - point - 1);
  char shorter[512];
  std::snprintf(shorter, sizeof shorter, "%.*f", decimals - 1, static_cast<double>(value));
  float again = 0;
  ASSERT_TRUE(readNumberAnswer(shorter, again));
  EXPECT_NE(std::bit_cast<std::uint32_t>(again), std::bit_cast<std::uint32_t>(value)) << shorter;
}

TEST(ShiftTextTest, ReadsBackToTheSameSingleAndIsTheShortest) {
  // Whole numbers, binary fractions a single holds exactly, decimals it can only approximate, both
  // zeros, the smallest subnormal and the largest finite single. -16777217 needs one bit more than
  // a single has and is stored as -16777216.
  const float values[] = {3600.0f,  -1800.0f,      0.1f,         2743.90625f, -173627.09375f,
                          1.0e-7f,  123456.7f,     1290000.0f,   0.0f,        -0.0f,
                          1.0e-45f, 3.4028235e38f, -16777217.0f, 0.3f,        59.41015625f};
  for (const float value : values) expectShortestText(value);

  // Shifts as -t derives them: anything up to the limits, every bit.
  std::mt19937 random(1503);
  // The engine above has a fixed seed, so a failing value turns up again on the next run with the
  // same library.
  std::uniform_real_distribution<float> shift(-1.3e6f, 1.3e6f);
  for (int round = 0; round < 20000; ++round) expectShortestText(shift(random));
  // Without arguments the distribution spans all 32-bit patterns, which brings in very small and
  // very large exponents that the range above hardly touches.
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int round = 0; round < 2000; ++round) {
    const float value = std::bit_cast<float>(bits(random));
    // Patterns that are infinities or NaN are passed over, as the check above needs a finite
    // number.
    if (std::isfinite(value)) expectShortestText(value);
  }
}

// The program's own digits against glibc's printf, which rounds the exact
// value half to even: every count of decimals up to the longest exact
// decimal and beyond, for random bit patterns, shifts, exact ties (few
// fraction bits), subnormals, both zeros and the ends of the range.
TEST(ShiftTextTest, FixedTextIsPrintfsText) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               1.5f,
                               2.5f,
                               -0.5f,
                               0.125f,
                               0.375f,
                               -2.675f,
                               1.0e-45f,
                               -1.0e-45f,
                               1.1754942e-38f,
                               1.17549435e-38f,
                               3.4028235e38f,
                               -3.4028235e38f,
                               16777215.0f,
                               16777216.0f,
                               9.5f,
                               99.5f,
                               999999.5f,
                               0.05f,
                               0.95f,
                               0.0625f,
                               5.9604645e-8f};
  std::mt19937 random(1955);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int round = 0; round < 1500; ++round) {
    const float value = std::bit_cast<float>(bits(random));
    if (std::isfinite(value)) values.push_back(value);
  }
  // Ties: a whole number over a small power of two.
  std::uniform_int_distribution<int> whole(-100000, 100000), power(1, 12);
  for (int round = 0; round < 500; ++round)
    values.push_back(std::ldexp(static_cast<float>(whole(random)), -power(random)));
  for (int round = 0; round < 200; ++round)
    values.push_back(std::bit_cast<float>(bits(random) & 0x807FFFFFu));  // subnormals
  for (const float value : values) {
    for (int decimals = 0; decimals <= 160; ++decimals) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, static_cast<double>(value));
      ASSERT_EQ(fixedText(value, decimals), expected)
          << std::hexfloat << value << " with " << decimals << " decimals";
    }
  }
}

TEST(ShiftTextTest, NonFiniteValuesKeepTheirTexts) {
  EXPECT_EQ(shortestAnswerText(INFINITY), "INF");
  EXPECT_EQ(shortestAnswerText(-INFINITY), "-INF");
  EXPECT_EQ(shortestAnswerText(std::nanf("")), "NAN");
  EXPECT_EQ(shortestAnswerText(-std::nanf("")), "-NAN");
}

TEST(ShiftTextTest, ReadsTheShiftsByTheRuleOfTheNumberAnswers) {
  EXPECT_EQ(readShift("-n", "3600"), 3600.0f);
  EXPECT_EQ(readShift("-n", " -90.5 "), -90.5f);
  EXPECT_EQ(readShift("-n", "1.5E3"), 1500.0f);
  EXPECT_EQ(readShift("-n", ""), 0.0f);  // Enter alone
  struct Refused {
    const char* text;
    const char* reason;
  };
  // 1E39 is a well-formed number but lies above the largest single, about 3.4E38, so it gets the
  // overflow reason and not the one for text that is no number.
  const Refused refused[] = {{"1,5", "-n: keine Zahl: 1,5"},
                             {"12abc", "-n: keine Zahl: 12abc"},
                             {"1E39", "-n: Überlauf: 1E39"}};
  for (const Refused& r : refused) {
    try {
      readShift("-n", r.text);
      // Reached only when readShift returns instead of throwing; without it a wrongly accepted
      // text would pass unnoticed.
      ADD_FAILURE() << r.text << " was taken";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.reason, r.reason);
    }
  }
}

// The spacing of the Single grid at a value.
double ulpOf(float value) {
  // The magnitude lets the step towards infinity work for negative values too. At 173657, between
  // 2^17 and 2^18, the spacing is 2^-6, or 1/64.
  const float magnitude = std::fabs(value);
  return static_cast<double>(std::nextafter(magnitude, INFINITY) - magnitude);
}

TEST(LandingTest, TheReferencePointLandsOnTheTargetWithinTheGrid) {
  struct Case {
    const char* reference;
    const char* target;
  };
  const Case cases[] = {
      {"N48:14:17.0900  E011:33:09.8316", "N49:00:00 E012:00:00"},
      {"N48:14:17.0900  E011:33:09.8316", "N48:14:17.0900 E011:33:09.8316"},
      // Across the equator and the zero meridian.
      {"N48:14:17.0900  E011:33:09.8316", "N00:00:30 W000:00:30"},
      {"N48:14:17.0900  E011:33:09.8316", "S33:56:46.5000 W070:47:11.2500"},
      {"S33:56:46.5000  E151:10:38.2500", "N65:30:15.1234 W020:59:59.9999"},
      {"S00:00:30.0000  W000:00:30.0000", "N00:00:30 E000:00:30"},
      {"N40:38:23.0000  W073:46:44.0000", "S10:00:00.0000 E010:00:00.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reference) + " -> " + c.target);
    GeoPoint reference, target;
    ASSERT_TRUE(readPoint(c.reference, reference));
    ASSERT_TRUE(readPoint(c.target, target));
    const Shifts shifts = shiftsToLand(reference, target);
    // Applies each shift to its reference coordinate again, so the test judges where the point
    // ends up and not the shift itself.
    const float north = landedSeconds(reference.latitude, shifts.north);
    const float east = landedSeconds(reference.longitude, shifts.east);
    const double northGoal = target.latitude * 3600;
    const double eastGoal = target.longitude * 3600;
    // Shift and landed position are both singles, so the coarser of their two grids sets the
    // tolerance. From N48:14:17.09 to S33:56:46.5 the shift is about -295863.6 with a spacing of
    // 1/32, while the landing at -122206.5 has 1/128; 1/32 is allowed.
    EXPECT_LE(std::fabs(north - northGoal), std::fmax(ulpOf(north), ulpOf(shifts.north)));
    EXPECT_LE(std::fabs(east - eastGoal), std::fmax(ulpOf(east), ulpOf(shifts.east)));
  }
}

TEST(LandingTest, ReadsThePointsSignedByTheirMarks) {
  struct Case {
    const char* text;
    double latitude;
    double longitude;
  };
  // A letter and a minus sign must give the same result. In the last case the degrees are 0, so
  // the sign has to come from the mark: 36 seconds west are -36/3600, or -0.01.
  const Case cases[] = {
      {"N48:30:00 E011:15:00", 48.5, 11.25},
      {"S48:30:00 W011:15:00", -48.5, -11.25},
      {"-48:30:00 -011:15:00", -48.5, -11.25},
      {"N00:00:36 W000:00:36", 0.01, -0.01},
  };
  for (const Case& c : cases) {
    GeoPoint point;
    ASSERT_TRUE(readPoint(c.text, point)) << c.text;
    EXPECT_NEAR(point.latitude, c.latitude, 1e-6) << c.text;
    EXPECT_NEAR(point.longitude, c.longitude, 1e-6) << c.text;
  }
  GeoPoint point;
  EXPECT_FALSE(readPoint("Paris", point));
}

TEST(EvenSampleTest, KeepsEveryStepThOfferAndNeverMoreThanTheStore) {
  // The totals lie on both sides of the store size 8: nothing offered, not yet full, exactly full
  // and far beyond it.
  for (const std::uint64_t total : {0u, 5u, 7u, 8u, 1000u, 12345u}) {
    EvenSample<std::uint64_t> sample(8);
    for (std::uint64_t i = 0; i < total; ++i) {
      sample.offer(i);
      // Checked after every offer, since the store must be thinned as soon as it would fill and
      // not just by the end.
      ASSERT_LT(sample.kept.size(), 8u);
    }
    SCOPED_TRACE(total);
    EXPECT_EQ(sample.offered, total);
    // Every step-th offer from the first, all of them up to the last.
    ASSERT_EQ(sample.kept.size(), total == 0 ? 0 : (total - 1) / sample.step + 1);
    // Each offer is its own index, so the kept values show directly which offers survived. For 8
    // offers and a step of 2 they are 0, 2, 4 and 6, and 7 / 2 + 1 gives the 4 expected above.
    for (std::size_t k = 0; k < sample.kept.size(); ++k) EXPECT_EQ(sample.kept[k], k * sample.step);
    if (total >= 8) {
      EXPECT_GE(sample.kept.size(), 4u);  // at least half the store
    }
  }
}

TEST(MapTextTest, EscapesForXmlAndShowsEveryByte) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and the e of the word would be one.
  const Case cases[] = {
      {"A&B <x> \"q\"", "A&amp;B &lt;x&gt; &quot;q&quot;"},
      {"Größe", "Größe"},  // UTF-8 stays
      {"Gr\x94\xE1"
       "e",
       "Größe"},                               // code page 850 bytes are read as such
      {"a\x01z\tb\nc", "a\uFFFDz\tb&#10;c"},   // no control characters in XML
      {"\xED\xA0\x80", "\u00DD\u00E1\u00C7"},  // no surrogates either: taken byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(xmlText(c.in), c.out) << c.in;
  EXPECT_EQ(utf8Name("Größe.SCA"), "Größe.SCA");
  EXPECT_EQ(utf8Name("Gr\x94\xE1"
                     "e.SCA"),
            "Größe.SCA");
}

TEST(MapTextTest, ReadsTheBoxOfAHeader) {
  HeaderBox box;
  ASSERT_TRUE(readHeaderBox("Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )", box));
  EXPECT_DOUBLE_EQ(box.north, 48 + 20 / 60.0);
  EXPECT_DOUBLE_EQ(box.south, 48 + 10 / 60.0);
  EXPECT_DOUBLE_EQ(box.east, 11 + 40 / 60.0);
  EXPECT_DOUBLE_EQ(box.west, 11 + 25 / 60.0);
  ASSERT_TRUE(readHeaderBox("Header( 1 S01:00:30.5 N00:30 W000:10 E000:20:00 )", box));
  EXPECT_DOUBLE_EQ(box.north, 0.5);
  EXPECT_DOUBLE_EQ(box.south, -(1 + 30.5 / 3600));
  EXPECT_DOUBLE_EQ(box.east, 1 / 3.0);
  EXPECT_DOUBLE_EQ(box.west, -1 / 6.0);
  EXPECT_FALSE(readHeaderBox("Header( 1 N48:14:17.0900 E011:33:09.8316 )", box));
  // What the whole scenery's move cannot read, the map does not draw.
  EXPECT_FALSE(readHeaderBox("Header( 1 N48:0:0 N47:0:0 *E179:0:0 W179:0:0 )", box));
  EXPECT_FALSE(readHeaderBox("Header( 1 N48:70:0 N47:0:0 E011:0:0 E010:0:0 )", box));
  EXPECT_FALSE(readHeaderBox("LatRange( N48:12:00 N48:16:00 )", box));
}

// The move of the sample airfield, 3600" north and 1800" west, as the
// reference run makes it.
MoveFacts sampleMove() {
  RewriteChain chain;
  setUpEarthModel(chain.earth);
  chain.northShift = 3600;
  chain.eastShift = -1800;
  const char* const reference = "N48:37:02.4500  E011:13:48.1200";
  runReferenceRun(chain, reference);
  return moveFactsOf(chain, reference);
}

// The part of the SVG of one panel's group.
std::string panelOf(const std::string& svg, const std::string& id) {
  const std::size_t from = svg.find("<g id=\"" + id + "\"");
  if (from == std::string::npos) return {};
  // It ends where the next panel, or the reference point's cross, begins.
  std::size_t to = svg.find("<g id=\"", from + 1);
  if (to == std::string::npos) to = svg.find("<g class=\"ref\"", from);
  return svg.substr(from, to - from);
}

TEST(MapDrawingTest, DrawsTheMovedBoxesAndBandsBeforeAndAfterInTheirPanels) {
  const MoveFacts move = sampleMove();
  MapRecord record;
  record.fileNames = {"EBERSMOR.SCA"};
  MovedBounds box;
  box.before = {48 + 39 / 60.0, 48 + 35 / 60.0, 11 + 17 / 60.0, 11 + 11 / 60.0, 5, 0};
  box.after = {49 + 39 / 60.0, 49 + 35 / 60.0, 10 + 47.5 / 60.0, 10 + 40.5 / 60.0, 5, 0};
  MovedBounds band;
  band.band = true;
  band.before = {48 + 39 / 60.0, 48 + 35 / 60.0, 0, 0, 6, 0};
  band.after = {49 + 39 / 60.0, 49 + 35 / 60.0, 0, 0, 6, 0};
  record.moved.offer(box);
  record.moved.offer(band);
  const std::string svg = renderMap(record, move);
  const std::string before = panelOf(svg, "vorher"), after = panelOf(svg, "nachher");
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_NE(before.find("Header EBERSMOR.SCA:5 vor der Verschiebung: N48.5833° N48.6500° "
                        "E11.1833° E11.2833°"),
            std::string::npos);
  EXPECT_NE(after.find("Header EBERSMOR.SCA:5 verschoben: N49.5833° N49.6500° E10.6750° "
                       "E10.7917°"),
            std::string::npos);
  EXPECT_NE(before.find("LatRange EBERSMOR.SCA:6 vor der Verschiebung: N48.5833° N48.6500°"),
            std::string::npos);
  EXPECT_NE(after.find("LatRange EBERSMOR.SCA:6 verschoben: N49.5833° N49.6500°"),
            std::string::npos);
  EXPECT_EQ(svg.find("class=\"box\" d="), std::string::npos) << "no box stays behind";

  // The boxes' north edges where the chain's distances put them: the panel's
  // centre less the kilometres north of its reference point, at its scale.
  const std::regex scaleOf("data-px-per-km=\"([0-9.]+)\"");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(before, found, scaleOf));
  const double scale = std::stod(found[1]);
  const std::regex outline("class=\"moved\" d=\"M([0-9.]+) ([0-9.]+)");
  ASSERT_TRUE(std::regex_search(before, found, outline));
  EXPECT_NEAR(std::stod(found[2]), 320 - beforeYKm(move, box.before.north) * scale, 0.06);
  ASSERT_TRUE(std::regex_search(after, found, outline));
  EXPECT_NEAR(std::stod(found[2]), 320 - afterYKm(move, box.after.north) * scale, 0.06);
  // Both boxes fit their panels.
  for (const std::string* panel : {&before, &after}) {
    const std::string d = panel->substr(panel->find("class=\"moved\" d=\""));
    const std::regex place("[ML]([0-9.]+) ([0-9.]+)");
    int corners = 0;
    for (std::sregex_iterator it(d.begin(), d.begin() + d.find('Z'), place), end; it != end;
         ++it, ++corners) {
      const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
      const double left = panel == &before ? 30 : 570;
      EXPECT_TRUE(x >= left && x <= left + 500 && y >= 70 && y <= 570) << x << " " << y;
    }
    EXPECT_EQ(corners, 32);
  }
}

TEST(MapDrawingTest, WritesItsNumbersInFixedFormAndDrawsNoEmptyPanels) {
  const MoveFacts move = sampleMove();
  // One point at the reference point: the smallest panels, 4840 pixels to
  // the kilometre, written as such.
  MapRecord record;
  record.fileNames = {"A.SCA"};
  MapPoint point;
  point.kind = PointKind::refPoint;
  record.points.offer(point);
  std::string svg = renderMap(record, move);
  EXPECT_NE(svg.find("1 km = 4840 Pixel;"), std::string::npos);
  EXPECT_NE(svg.find("data-px-per-km=\"4840.000000\""), std::string::npos);
  EXPECT_NE(svg.find(">20 m</text>"), std::string::npos);
  // No exponent and no negative zero in any number of the picture.
  EXPECT_FALSE(std::regex_search(svg, std::regex("[0-9][eE][-+]?[0-9]")));
  EXPECT_FALSE(std::regex_search(svg, std::regex("[^0-9.]-0(\\.0*)?[^0-9.]")));

  // Nothing drawn: no panels, no scale, the reason instead.
  for (const bool failed : {true, false}) {
    MapRecord none;
    none.fileNames = {"A.SCA", "B.SCA"};
    if (failed) none.notWritten = {"A.SCA: Datei nicht gefunden", "B.SCA: Datei nicht gefunden"};
    svg = renderMap(none, move);
    EXPECT_EQ(svg.find("<g id=\"vorher\""), std::string::npos);
    EXPECT_EQ(svg.find("Pixel"), std::string::npos);
    EXPECT_NE(svg.find(failed ? "Keine Datei wurde geschrieben"
                              : "Keine umgeschriebene Anweisung und kein Header-Rahmen"),
              std::string::npos);
    EXPECT_NE(svg.find("class=\"move\""), std::string::npos) << "the overview stays";
  }
}

}  // namespace
}  // namespace tavrin::batch
