#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/plain_text.h"

namespace tavrin {
namespace {

using testing::errorOf;

// An empty haystack gives 0 for the starts 1, 0 and -5 alike, so that rule comes before the check
// of the start. An empty needle matches at the start itself (3 in "abc" gives 3) but not beyond
// the end (4 gives 0). Results count from the beginning of the text: searching "a:b:c" from 3
// finds the colon at 4.
TEST(FindText, EdgeRulesInTheirOrder) {
  struct Case {
    int start;
    std::string haystack, needle;
    int expected;
  } cases[] = {
      {1, "abc", "", 1},
      {1, "", "", 0},
      {0, "", "x", 0},
      {4, "abc", "", 0},
      {3, "abc", "", 3},
      {2, "a:b:c", ":", 2},
      {3, "a:b:c", ":", 4},
      {1, "abc", "cd", 0},
      {3, "abc", "c", 3},
      {3, "abc", "bc", 0},
      {1, "aab", "ab", 2},
      {-5, "", "", 0},
      {1, "RefPoint 1", "refpoint", 0},
      {1, std::string("x\0y", 3), std::string("\0", 1), 2},  // NUL is a byte like any other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(static_cast<TextPos>(c.start), c.haystack, c.needle), c.expected)
        << c.start << " '" << c.haystack << "' '" << c.needle << "'";
  }
  EXPECT_EQ(findText("abc", ""), 1);
  // The search tells upper from lower case, so a caller who wants to ignore case lowers the
  // haystack first.
  EXPECT_EQ(findText(lowerText("RefPoint 1"), "refpoint"), 1);
}

TEST(FindText, StartBelowOneOnAText) {
  for (int start : {0, -1, -32768})
    EXPECT_EQ(errorOf([&] { findText(static_cast<TextPos>(start), "abc", "b"); }), 5) << start;
}

TEST(Cuts, CountsAndStarts) {
  EXPECT_EQ(leftText("abc", 0), "");
  EXPECT_EQ(rightText("abc", 0), "");
  EXPECT_EQ(leftText("abc", 5), "abc");
  EXPECT_EQ(rightText("abc", 5), "abc");
  EXPECT_EQ(leftText("abc", 2), "ab");
  EXPECT_EQ(rightText("abc", 2), "bc");
  EXPECT_EQ(midText("abc", 4, 1), "");
  EXPECT_EQ(midText("abc", 2, 100), "bc");
  EXPECT_EQ(midText("abc", 2, 1), "b");
  EXPECT_EQ(midText("", 1, 0), "");
  // Start plus count is 32770 here, more than a signed 16-bit integer holds, so the sum must not
  // be kept in one.
  EXPECT_EQ(midText("abc", 3, 32767), "c");
  EXPECT_EQ(textLength(""), 0);
  EXPECT_EQ(textLength("abc"), 3);
}

TEST(Cuts, RefusedArguments) {
  EXPECT_EQ(errorOf([] { leftText("abc", -1); }), 5);
  EXPECT_EQ(errorOf([] { rightText("abc", -1); }), 5);
  // An empty text does not excuse a negative count.
  EXPECT_EQ(errorOf([] { rightText("", -1); }), 5);
  EXPECT_EQ(errorOf([] { midText("abc", 0, 1); }), 5);
  EXPECT_EQ(errorOf([] { midText("", 0, 0); }), 5);      // the start is tested first
  EXPECT_EQ(errorOf([] { midText("abc", 5, -1); }), 5);  // the count although beyond the end
  EXPECT_EQ(errorOf([] { midText("abc", 2, -1); }), 5);
}

TEST(TrimLeft, OnlyBlanksGo) {
  EXPECT_EQ(trimLeft("\tabc"), "\tabc");
  EXPECT_EQ(trimLeft("   "), "");
  EXPECT_EQ(trimLeft(" -5"), "-5");
  EXPECT_EQ(trimLeft("  a  "), "a  ");
  EXPECT_EQ(trimLeft(""), "");
}

TEST(LowerText, AsciiAndTheCodePage) {
  EXPECT_EQ(lowerText("RUNWAYDATA"), "runwaydata");
  EXPECT_EQ(lowerText("ÄÖÜ ß 0-9 ;:"_cp), "äöü ß 0-9 ;:"_cp);
  // Every pair of the table, and nothing else, changes a byte from 0x80 up.
  const std::string upper("ÜÉÂÄÀÅÇÊËÈÏÎÌÆÔÖÒÛÙØÁÍÓÚÑÃÕÞÝ"_cp);
  const std::string lower("üéâäàåçêëèïîìæôöòûùøáíóúñãõþý"_cp);
  EXPECT_EQ(lowerText(upper), lower);
  EXPECT_EQ(lowerText(lower), lower);
  // The pairs above account for 29 changed bytes. When the count over all bytes from 0x80 up is
  // also 29, no byte outside the pairs changes.
  int changedHigh = 0;
  for (int b = 0; b < 256; ++b) {
    unsigned char lowered = lowerByte(static_cast<unsigned char>(b));
    if (b < 0x80) {
      EXPECT_LT(lowered, 0x80) << b;
      EXPECT_EQ(lowered, (b >= 'A' && b <= 'Z') ? b + 32 : b) << b;
    } else {
      EXPECT_GE(lowered, 0x80) << b;
      if (lowered != b) ++changedHigh;
    }
  }
  EXPECT_EQ(changedHigh, 29);
  EXPECT_EQ(lowerByte(0x98), 0x98);  // ÿ pairs with Y, which never reaches the table
  EXPECT_EQ(lowerText(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Equality, BytesAndLength) {
  EXPECT_TRUE(textEquals("N", "N"));
  EXPECT_FALSE(textEquals("N", "n"));
  EXPECT_FALSE(textEquals("N", "N "));
  EXPECT_TRUE(textEquals("", ""));
  EXPECT_FALSE(textEquals("", " "));
}

TEST(Join, TheLimitOf32767) {
  const std::string longest(32767, 'x');
  EXPECT_EQ(joinText(longest, ""), longest);
  EXPECT_EQ(errorOf([&] { joinText(longest, " "); }), 5);
  EXPECT_EQ(joinText("ab", "cd"), "abcd");
  std::string grown = "ab";
  // Source and target are the same string, so the old two bytes must still be readable while the
  // target grows.
  appendText(grown, grown);
  EXPECT_EQ(grown, "abab");
  std::string full = longest;
  EXPECT_EQ(errorOf([&] { appendText(full, " "); }), 5);
  EXPECT_EQ(full, longest);  // a refused join changes nothing
}

TEST(Cp850, LiteralsAndUtf8) {
  EXPECT_EQ("äöüÄÖÜß"_cp, "\x84\x94\x81\x8E\x99\x9A\xE1");
  EXPECT_EQ(cp850ToUtf8("Gr\x81\xE1"), "Grüß");
  // Each byte survives the way there and back, so no two of the 256 share a Unicode character.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(unicodeToCp850(cp850ToUnicode(static_cast<unsigned char>(b))), b);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// The report names the place that called the failing operation, not the
// run-time code beneath it.
TEST(ErrorPlace, ATextOperationsErrorNamesItsCaller) {
  RunTimeError first, second;
  // The sum is the line of the call inside the try. Keep these three lines together, since a line
  // put between them makes the comparison below fail.
  const unsigned firstLine = __LINE__ + 2;
  try {
    midText("abc", 0, 1);
  } catch (const RunTimeError& error) {
    first = error;
  }
  const unsigned secondLine = __LINE__ + 2;
  try {
    joinText(std::string(32767, 'x'), " ");
  } catch (const RunTimeError& error) {
    second = error;
  }
  EXPECT_EQ(first.number, 5);
  EXPECT_EQ(second.number, 5);
  EXPECT_EQ(first.line, firstLine);
  EXPECT_EQ(second.line, secondLine);
  EXPECT_EQ(first.fileCode, second.fileCode);
}

}  // namespace
}  // namespace tavrin
