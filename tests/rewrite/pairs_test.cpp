#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/error_of.h"

namespace tavrin {
namespace {

using testing::errorOf;

// findPair must say yes exactly when the rewriter's locator cuts a pair
// without an error from the line with the blank a rewriter run appends, and
// put the latitude's colon and the tail where the locator does.
void expectSameAsLocator(const std::string& line) {
  SCOPED_TRACE(line);
  const std::string withBlank = line.empty() || line.back() != ' ' ? line + " " : line;
  PairPlaces places;
  bool located = false;
  const int error = errorOf([&] { located = locatePair(withBlank, places); });
  PairPlace place;
  const bool found = findPair(line, place);
  ASSERT_EQ(found, located && error == 0);
  if (!found) return;
  ASSERT_EQ(place.tailStart, places.tailBegin);
  ASSERT_EQ(place.latitudeColon, places.latPrefix.end);
}

TEST(PairsTest, FindsWhatTheLocatorCuts) {
  const char* lines[] = {
      "N48:14:17.0900  E011:33:09.8316",
      "N48:14:17.0900  E011:33:09.8316 ",
      "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
      "abc:def N48:14:17.09 E011:33:09.83",
      "12:30:00 N48:14:17.09 E011:33:09.83",
      "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
      "LatRange( N48:10:00 N48:20:00 )",
      // Patterns that hold with a cut that would fail: no pair.
      "; area at 12:30:45",
      "N48: 4:17.09 E011:33:09.83",
      "N48:14:17.09,E011:33:09.83",
      // Patterns that do not hold.
      "x:abc y:def N48:14:17.09 E011:33:09.83",
      "N48:143:17.09 E011:33:09.83",
      "    ShadowCall( :S12 )",
      "",
      ":",
  };
  for (const char* line : lines) expectSameAsLocator(line);
}

// On lines drawn from colons, blanks and a few other characters: short ones,
// and long ones whose colons and blanks lie beyond the first 64 bytes.
TEST(PairsTest, AgreesWithTheLocatorOnRandomLines) {
  std::mt19937 random(2001);
  struct Kind {
    std::string alphabet;
    int longest;
  } kinds[] = {{":::    1.NE", 30}, {":  1.NEabcdefghijklmnopqrstuvw", 200}};
  for (const Kind& kind : kinds) {
    std::uniform_int_distribution<std::size_t> pick(0, kind.alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, kind.longest);
    for (int round = 0; round < 20000; ++round) {
      std::string line;
      for (int i = length(random); i > 0; --i) line += kind.alphabet[pick(random)];
      expectSameAsLocator(line);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(PairsTest, CountsThePairsThatFollowEachOther) {
  struct Case {
    const char* line;
    int pairs;
  };
  const Case cases[] = {
      {"Points( 1 -200 0 -100 )", 0},
      {"Area( 5 N48:14:17.0900 E011:33:58.4316 22 )", 1},
      {"Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )", 2},
      {"Macro( a.api N48:14:05.25 E011:33:41.75 N48:14:06 E011:33:42 )", 2},
      {"RefPoint( 7 :L1 0.5 N48:14:17.09 E011:33:09.83 )", 1},
      // A third group without a partner is no pair.
      {"Area( N48:14:17 E011:33:09 N48:14:18 )", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(countPairs(c.line), c.pairs) << c.line;
}

}  // namespace
}  // namespace tavrin
