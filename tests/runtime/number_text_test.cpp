#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/plain_number_text.h"

namespace tavrin {
namespace {

using testing::errorOf;

float singleOf(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Shows control characters of a case text so a failure names its case.
std::string shown(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\t')
      out += "<TAB>";
    else if (c == '\n')
      out += "<LF>";
    else if (c == '\r')
      out += "<CR>";
    else
      out += c;
  }
  return out + "'";
}

TEST(SingleToText, TextsByBitPattern) {
  struct Case {
    std::uint32_t bits;
    const char* text;
  } cases[] = {
      {0x4188B852, " 17.09"},
      {0x41600000, " 14"},
      {0x411D4E3C, " 9.8316"},
      {0x3F000000, " .5"},
      {0x3D4CCCCD, " .05"},
      {0xBE800000, "-.25"},
      {0x40490FDB, " 3.141593"},
      {0x426FFFFF, " 60"},       // the carry runs through the nines
      {0x4996B434, " 1234567"},  // ties at the 8th digit go away from zero
      {0x4996B43C, " 1234568"},
      {0x4B3C614E, " 1.234568E+07"},
      {0x4B189680, " 1E+07"},
      {0x4B189685, " 1.000001E+07"},
      {0x390164EF, " .0001234"},
      {0x3901725B, " 1.2345E-04"},
      {0x33D6BF95, " .0000001"},
      {0x34210FB0, " 1.5E-07"},
      {0x00000000, " 0"},
      {0x80000000, " 0"},
      {0xBF000000, "-.5"},
      {0x42C80000, " 100"},
      {0x49742400, " 1000000"},
      {0x4B18967F, " 9999999"},
      {0x3DCCCCCD, " .1"},
      {0x42700000, " 60"},
      {0x3751B717, " .0000125"},
      {0x3A800000, " 9.765625E-04"},  // seven digits ending ten places after the point
      {0x0DA24260, " 1E-30"},
      {0x00000001, " 1.401298E-45"},
      {0xC188B852, "-17.09"},
      {0x3F7FFFFF, " .9999999"},  // the 8th digit is 4
      {0x7F7FFFFF, " 3.402823E+38"},
      {0xFF7FFFFF, "-3.402823E+38"},
      {0x4B3C6148, " 1.234567E+07"},  // eight places before the point: exponent form
      // 9.99999975e-5 carries into one digit, and the carry makes it plain.
      {0x38D1B717, " .0001"},
      // Values whose shortest or nine-digit spellings would round the other
      // way: the decision belongs to the 16-digit form.
      {0x3F800004, " 1"},
      {0x3F800082, " 1.000015"},
      {0x00800001, " 1.175494E-38"},
      {0x00800033, " 1.175501E-38"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(singleToText(singleOf(c.bits)), c.text) << std::hex << c.bits;
}

TEST(SingleToText, InfinitiesAndNotANumber) {
  EXPECT_EQ(singleToText(std::numeric_limits<float>::infinity()), " INF");
  EXPECT_EQ(singleToText(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(singleToText(std::numeric_limits<float>::quiet_NaN()), " NAN");
}

// The parts of a number text, taken apart by its own form.
struct TextForm {
  bool valid = false;
  std::string why;
  bool negative = false;
  std::string digits;  // D without leading or trailing zeros
  int lastExponent = 0;
};

TextForm takeApart(const std::string& text) {
  TextForm form;
  auto fail = [&](const char* why) {
    form.why = why;
    return form;
  };
  if (text.size() < 2 || text.size() > 13) return fail("length");
  if (text[0] != ' ' && text[0] != '-') return fail("sign column");
  form.negative = text[0] == '-';
  const std::string body = text.substr(1);
  if (body == "0") return fail("zero is never written by the sampled values");
  const std::size_t e = body.find('E');
  if (e == std::string::npos) {
    const std::size_t point = body.find('.');
    std::string all = body;
    int placesAfter = 0;
    if (point != std::string::npos) {
      all.erase(point, 1);
      placesAfter = int(body.size() - point - 1);
      if (placesAfter == 0) return fail("point without digits after it");
      if (body.back() == '0') return fail("trailing zero after the point");
    }
    if (all.empty() || all.find_first_not_of("0123456789") != std::string::npos)
      return fail("plain digits");
    if (body[0] == '0') return fail("0 before the point");
    const std::size_t first = all.find_first_not_of('0');
    const std::size_t last = all.find_last_not_of('0');
    if (first == std::string::npos) return fail("no significant digit");
    form.digits = all.substr(first, last - first + 1);
    form.lastExponent = int(all.size() - 1 - last) - placesAfter;
    const int n = int(form.digits.size());
    if (!(form.lastExponent >= -7 && form.lastExponent + n <= 7))
      return fail("plain form outside its range");
  } else {
    const std::string mantissa = body.substr(0, e);
    const std::string exponent = body.substr(e + 1);
    if (exponent.size() != 3 || (exponent[0] != '+' && exponent[0] != '-') ||
        exponent.find_first_not_of("0123456789", 1) != std::string::npos)
      return fail("exponent");
    if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9') return fail("first digit");
    form.digits = mantissa.substr(0, 1);
    if (mantissa.size() > 1) {
      if (mantissa[1] != '.' || mantissa.size() == 2) return fail("point");
      const std::string rest = mantissa.substr(2);
      if (rest.find_first_not_of("0123456789") != std::string::npos) return fail("digits");
      if (rest.back() == '0') return fail("trailing zero");
      form.digits += rest;
    }
    const int firstExponent = std::stoi(exponent);
    const int n = int(form.digits.size());
    form.lastExponent = firstExponent - (n - 1);
    if (form.lastExponent >= -7 && form.lastExponent + n <= 7)
      return fail("exponent form inside the plain range");
  }
  if (form.digits.size() > 7) return fail("more than seven digits");
  form.valid = true;
  return form;
}

// Powers of ten in extended precision, 10^-52 to 10^39: enough for every
// Single and the unit of its 7th digit.
struct PowersOfTen {
  static constexpr int kLowest = -52;
  long double power[92];
  PowersOfTen() {
    for (int k = kLowest; k < kLowest + 92; ++k) power[k - kLowest] = std::pow(10.0L, k);
  }
  long double operator()(int k) const { return power[k - kLowest]; }
};
const PowersOfTen tenTo;

// The power of ten of the leading digit of a nonzero Single's magnitude.
int leadingExponent(long double magnitude) {
  int k = -46;
  while (tenTo(k + 1) <= magnitude) ++k;
  return k;
}

void checkSingle(std::uint32_t bits) {
  const float value = singleOf(bits);
  const std::string text = singleToText(value);
  const TextForm form = takeApart(text);
  ASSERT_TRUE(form.valid) << std::hex << bits << " " << text << ": " << form.why;
  ASSERT_EQ(form.negative, value < 0) << std::hex << bits << " " << text;
  const double back = textToNumber(text);
  // The text holds the value to half a unit of its 7th digit; the slack covers
  // the 16-digit step and the Double the text is read into.
  const long double error = std::fabs(static_cast<long double>(back) - value);
  const long double unit = tenTo(leadingExponent(std::fabs(value)) - 6);
  ASSERT_LE(error, unit * (0.5L + 1e-8L)) << std::hex << bits << " " << text;
}

TEST(SingleToText, SampledPatternsHaveTheirFormAndReadBack) {
  // A prime stride visits every exponent and many mantissas of both signs.
  for (std::uint64_t bits = 1; bits < (std::uint64_t(1) << 32); bits += 1021) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    if (std::isfinite(singleOf(pattern)) && singleOf(pattern) != 0) checkSingle(pattern);
    if (HasFatalFailure()) return;
  }
  // The neighbours of every power of ten, where the layout and the carries
  // change.
  for (int k = -45; k <= 38; ++k) {
    const float power = static_cast<float>(std::pow(10.0L, k));
    if (power == 0 || std::isinf(power)) continue;
    const std::uint32_t middle = std::bit_cast<std::uint32_t>(power);
    for (std::uint32_t bits = middle - 64; bits != middle + 64; ++bits) {
      if (!std::isfinite(singleOf(bits)) || singleOf(bits) == 0) continue;
      checkSingle(bits);
      checkSingle(bits | 0x80000000u);
      if (HasFatalFailure()) return;
    }
  }
}

struct ReadCase {
  std::string text;
  double value;
  std::size_t used;
};

void checkReadings(const ReadCase* begin, const ReadCase* end) {
  for (const ReadCase* c = begin; c != end; ++c) {
    NumberReading reading;
    const int error = errorOf([&] { reading = readLeadingNumber(c->text); });
    ASSERT_EQ(error, 0) << shown(c->text);
    EXPECT_EQ(reading.value, c->value) << shown(c->text);
    EXPECT_EQ(reading.used, c->used) << shown(c->text);
    EXPECT_EQ(textToNumber(c->text), c->value) << shown(c->text);
  }
}

TEST(TextToNumber, DecimalNumbers) {
  const ReadCase cases[] = {
      {"17.0900", 17.09, 7},
      {"011", 11, 3},
      {"48", 48, 2},
      {"09.8316", 9.8316, 7},
      {" 1 7.5", 17.5, 6},
      {"-.5", -0.5, 3},
      {"1,5", 1, 1},
      {"48abc", 48, 2},
      {"N48", 0, 0},
      {"E11", 0, 3},  // an exponent of a zero number
      {"", 0, 0},
      {"   ", 0, 3},
      {"2E3", 2000, 3},
      {"2e3", 2000, 3},
      {"2D3", 2000, 3},
      {"2d3", 2000, 3},
      {"2 E 3", 2000, 5},
      {"2E", 2, 2},
      {"2E+", 2, 3},
      {"2E-3", 0.002, 4},
      {".5", 0.5, 2},
      {"5.", 5, 2},
      {"  -  12  ", -12, 9},
      {"12-3", 12, 2},  // a sign after the mantissa is no exponent
      {"1e5e5", 100000, 3},
      {" 1.2.3", 1.2, 4},
      {"..5", 0, 1},
      {"-", 0, 1},
      {"\t\n 7", 7, 4},
      {"\r5", 5, 2},  // CR is skipped inside a decimal number only
      {"1\r\n2\t", 12, 5},
      {"+ 3 . 2 5 E - 1 ", 0.325, 16},
      {"0000000000000000000000000001.5", 1.5, 30},
      {".000000000000000000001234", 1.234e-21, 25},
  };
  checkReadings(std::begin(cases), std::end(cases));
}

TEST(TextToNumber, SignOfZero) {
  EXPECT_FALSE(std::signbit(textToNumber("-0")));
  EXPECT_FALSE(std::signbit(textToNumber("-0.000E-5")));
  EXPECT_FALSE(std::signbit(textToNumber("-E5")));
  // An underflow of a nonzero mantissa keeps its sign.
  EXPECT_EQ(textToNumber("-1E-400"), 0.0);
  EXPECT_TRUE(std::signbit(textToNumber("-1E-400")));
  EXPECT_FALSE(std::signbit(textToNumber("1E-400")));
}

TEST(TextToNumber, SignificantDigitsAndTheWindow) {
  const std::string hundredTwentySeven(127, '0');
  const ReadCase cases[] = {
      // Only 128 characters after the leading skip take part.
      {"1" + std::string(199, '0'), 1e127, 128},
      {"   1" + hundredTwentySeven + "9", 1e127, 131},
      {std::string(5, '\t') + "1" + hundredTwentySeven + "E2", 1e127, 133},
      // Digits after the 19th are dropped, but those before the point still
      // move it.
      {"12345678901234567890123", 1234567890123456789e4, 23},
      // Dropped, not rounded: the kept 19 digits are exactly the midpoint of
      // 2^53 and 2^53 + 2, which goes to the even one; the whole text lies
      // above it.
      {"9007199254740993.0000000001", 9007199254740992.0, 27},
      {"1.2345678901234567899", 1.234567890123456789, 21},
      // Exponents stop growing; they never wrap around.
      {"1E-99999999999999999999", 0, 23},
      {"0E99999999999999999999", 0, 22},
      // The ends of the Double range.
      {"1.797693134862315807E308", DBL_MAX, 24},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min(), 23},
      {"2.2250738585072011E-308", 2.2250738585072011E-308, 23},
      {"1E-400", 0, 6},
  };
  checkReadings(std::begin(cases), std::end(cases));
}

TEST(TextToNumber, RadixNumbers) {
  const ReadCase cases[] = {
      {"&H1F", 31, 4},
      {"&h1f", 31, 4},
      {"&O17", 15, 4},
      {"&o17", 15, 4},
      {"&17", 15, 3},
      {"& H1F", 0, 1},
      {"&H 1F", 0, 2},
      {"&H1F ", 31, 4},  // nothing is skipped after it
      {"&HFFFF", -1, 6},
      {"&HFFFF&", 65535, 7},
      {"&H8000", -32768, 6},
      {"&H7FFF", 32767, 6},
      {"&H10000", 65536, 7},
      {"&HFFFFFFFF", -1, 10},
      {"&H7FFFFFFF", 2147483647, 10},
      {"&H80000000", -2147483648.0, 10},
      {"&O177777", -1, 8},
      {"&37777777777", -1, 12},
      {"&H000000000001", 1, 14},  // leading zeros are no bits
      {"&H", 0, 2},
      {"&", 0, 1},
      {"&H-0", 0, 4},
      {"&H+1F", 31, 5},
      {"&O18", 1, 3},
      {"&H1G", 1, 3},
      {"&H1F%", 31, 5},
      {"&HFFFF%", -1, 7},
      {"&H8000&", 32768, 7},
      {"&H10000!", 65536, 8},
      {"&H10#", 16, 5},
      {"&H10@", 16, 5},
      {"\t &H10", 16, 6},
  };
  checkReadings(std::begin(cases), std::end(cases));
}

TEST(TextToNumber, TypeMarks) {
  const ReadCase cases[] = {
      {"5%", 5, 2},
      {"5 %", 5, 3},
      {"17.09!", 17.09, 6},
      {"1E3#", 1000, 4},
      {"32767%", 32767, 6},
      {"-32768%", -32768, 7},
      {"2147483647&", 2147483647, 11},
      {"-2147483648&", -2147483648.0, 12},
      {"1.2345@", 1.2345, 7},
      {"922337203685477.5807@", 922337203685477.5807, 21},
      {"-922337203685477.5808@", -922337203685477.5808, 22},
      {"5%%", 5, 2},
      {"%", 0, 0},  // a mark without a number is not taken
  };
  checkReadings(std::begin(cases), std::end(cases));
}

TEST(TextToNumber, Errors) {
  struct Case {
    std::string text;
    int error;
  } cases[] = {
      {"1E400", 6},
      {"-1E400", 6},
      {"1E99999999999999999999", 6},
      {"1.797693134862315808E308", 6},
      {"&H-5", 6},
      {"&-1", 6},
      {"&H+", 6},
      {"&H-", 6},
      {"&+", 6},
      {"&H100000000", 6},
      {"&O40000000000", 6},
      {"1.5%", 13},
      {"40000%", 13},
      {"32768%", 13},
      {"-32769%", 13},
      {"1E2%", 13},
      {"0.0%", 13},
      {"2147483648&", 13},
      {"1.0&", 13},
      {"1.23456@", 13},
      {"1.50000@", 13},
      {"1E0@", 13},
      {"922337203685477.5808@", 13},
      {"12345678901234567890@", 13},
      {"&H10000%", 13},
      {"&H80000000&", 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { textToNumber(c.text); }), c.error) << shown(c.text);
    EXPECT_EQ(errorOf([&] { readLeadingNumber(c.text); }), c.error) << shown(c.text);
  }
}

// The conversions against the plain ones of tests/support, which follow the
// rules with the library's exact conversions: the texts of Singles of every
// kind, above all the seconds and minutes a shift leaves (written without the
// 16 digits), and the readings of random number texts, errors included.
TEST(NumberTextAgainstThePlainRules, SinglesGiveThePlainTexts) {
  std::mt19937 random(1221);
  auto check = [](float value) {
    ASSERT_EQ(singleToText(value), plain::singleToText(value)) << std::hexfloat << value;
    char trimmed[kSingleTextSize];
    const std::string_view written(trimmed, singleToTrimmedChars(value, trimmed));
    ASSERT_EQ(written, trimLeft(singleToText(value))) << std::hexfloat << value;
  };
  for (int i = 0; i < 200000; ++i) {
    const float value = singleOf(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) check(value);
    // Seconds and minutes as a shift leaves them, from 2^-8 to 10^7.
    check(std::ldexp(static_cast<float>(random() % 0x1000000u), -static_cast<int>(random() % 32)));
    if (HasFatalFailure()) return;
  }
  // Degrees and minutes: every whole number of the looked-up ones and past
  // them.
  for (int whole = -2; whole <= 1001; ++whole) check(static_cast<float>(whole));
  check(-0.0f);
  // Around the quick seconds: a point after the first to the seventh digit,
  // rounding up to a whole number or to eight digits, only zeros after the
  // point, below one, negative.
  for (float value : {59.999996f,   0.99999994f, 9999999.5f, 0.0078125f, 0.0078124995f, 0.1f,
                      0.099999994f, 9.9999995f,  999999.94f, 1e-7f,      1.5e-7f,       1.0000001f,
                      1.5f,         52.1001f,    999.99994f, 999.5f,     1000.5f,       1234567.5f,
                      8388607.5f,   12.25f,      -52.1001f,  -0.5f})
    check(value);
}

TEST(NumberTextAgainstThePlainRules, TextsReadAsThePlainRuleReadsThem) {
  std::mt19937 random(1222);
  const std::string alphabet =
      "0123456789012345678901234567890123456789..++--  \t\r\nEeDd&HhOo%!#@,xF";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 12); n > 0; --n)
      text += alphabet[random() % alphabet.size()];
    if (random() % 8 == 0) text += std::string(random() % 140, '1');
    double fast = 0, slow = 0;
    const int fastError = errorOf([&] { fast = textToNumber(text); });
    const int slowError = errorOf([&] { slow = plain::textToNumber(text); });
    ASSERT_EQ(fastError, slowError) << shown(text);
    if (fastError == 0) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow))
          << shown(text);
    }
  }
}

// readSingle takes pieces of up to eight digits and points at once; it must
// read every text as storeSingle(textToNumber(text)) does, alone and inside a
// line.
TEST(ReadSingle, SameAsTheReadingStored) {
  std::vector<std::string> texts = {
      "",          ".",        "..",  "1.",  ".5",  "00000000", "99999999", "9999999.", "1.2.3",
      "17.0900",   "09.8316",  "011", "N48", "E0",  " 4",       "5%",       "1E3",      "-3",
      "123456789", "0.000001", "109", "1.5", "5.0", "0",        "7",        "1 2"};
  std::mt19937 random(8);
  const std::string alphabet = "0123456789.0123456789 E%";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 10); n > 0; --n)
      text += alphabet[random() % (random() % 4 == 0 ? alphabet.size() : 11)];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    float want = 0, got = 0;
    const int wantError = errorOf([&] { want = storeSingle(textToNumber(text)); });
    const int gotError = errorOf([&] { got = readSingle(text); });
    ASSERT_EQ(gotError, wantError) << shown(text);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << shown(text);
    // The same piece inside a line, with fewer or more bytes before it than a
    // word holds, and digits, points and blanks around it.
    for (const std::string before : {"", "7", "N4", ".5:", "12345.78 9"}) {
      const std::string line = before + text + ".9 ";
      const int inLineError = errorOf(
          [&] { got = readSingleInLine(line, before.size(), before.size() + text.size()); });
      ASSERT_EQ(inLineError, wantError) << shown(line);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
          << shown(line);
      // Taken by the plain reading exactly when the piece is digits with at
      // most one point, up to eight characters: the same value.
      float plain = 0;
      const bool isPlain = text.size() <= 8 &&
                           text.find_first_not_of("0123456789.") == std::string::npos &&
                           text.find_first_of("0123456789") != std::string::npos &&
                           std::count(text.begin(), text.end(), '.') <= 1;
      ASSERT_EQ(readPlainSingleInLine(line, before.size(), before.size() + text.size(), plain),
                isPlain)
          << shown(line);
      if (isPlain) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(plain), std::bit_cast<std::uint32_t>(want))
            << shown(line);
      }
    }
  }
}

// A short piece's Single comes from a product, not the quotient the reading
// rounds: every digits-and-point piece of up to eight characters (below 10^7
// with one to seven places), and midpoints between Singles, which take the
// quotient.
TEST(ReadSingle, ShortPiecesGiveTheQuotientsSingle) {
  constexpr double kTens[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  auto want = [&](std::uint64_t whole, int after) {
    return static_cast<float>(static_cast<double>(whole) / kTens[after]);
  };
  for (int after = 1; after <= 7; ++after) {
    for (std::uint64_t whole = 0; whole < 10000000; ++whole) {
      const float got = detail::singleOfShortDigits(whole, after);
      if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want(whole, after)))
        FAIL() << whole << " / 10^" << after;
    }
  }
  // Quotients halfway between two Singles whose products fall on the other
  // side, and their neighbours.
  const struct {
    std::uint64_t whole;
    int after;
  } midpoints[] = {
      {71162778125u, 5}, {71174990625u, 5}, {71162778124u, 5}, {71162778126u, 5}, {167772170u, 1}};
  for (const auto& m : midpoints)
    EXPECT_EQ(detail::singleOfShortDigits(m.whole, m.after), want(m.whole, m.after)) << m.whole;
}

// A store raises 6 exactly where the value stored would be infinite, or the
// value is not a number: the threshold is the midpoint above the largest
// finite value, which rounds to even and so up.
TEST(Stores, OverflowExactlyWhereTheStoredValueWouldBeInfinite) {
  const long double singleMidpoint = 0x1p128L - 0x1p103L;
  const long double doubleMidpoint = 0x1p1024L - 0x1p970L;
  for (const long double sign : {1.0L, -1.0L}) {
    const long double below = std::nextafter(singleMidpoint, 0.0L);
    EXPECT_EQ(storeSingle(sign * below), static_cast<float>(sign * FLT_MAX));
    EXPECT_EQ(errorOf([&] { storeSingle(sign * singleMidpoint); }), 6);
    EXPECT_TRUE(std::isinf(static_cast<float>(sign * singleMidpoint)));
    const long double belowDouble = std::nextafter(doubleMidpoint, 0.0L);
    EXPECT_EQ(storeDouble(sign * belowDouble), sign * DBL_MAX);
    EXPECT_EQ(errorOf([&] { storeDouble(sign * doubleMidpoint); }), 6);
    EXPECT_TRUE(std::isinf(static_cast<double>(sign * doubleMidpoint)));
    EXPECT_EQ(errorOf([&] { storeSingle(sign * std::numeric_limits<long double>::infinity()); }),
              6);
  }
  EXPECT_EQ(errorOf([] { storeSingle(std::numeric_limits<long double>::quiet_NaN()); }), 6);
  EXPECT_EQ(errorOf([] { storeDouble(std::numeric_limits<long double>::quiet_NaN()); }), 6);
  EXPECT_EQ(storeSingle(1e-50L), 0.0f);  // an underflow is no error
}

TEST(ReadNumberAnswer, TheAnswerRule) {
  struct Case {
    std::string answer;
    bool usable;
    float value;
  } cases[] = {
      {"12abc", false, 0},
      {"abc", false, 0},
      {"1,5", false, 0},
      {"1.2.3", false, 0},
      {"5% x", false, 0},
      {"&H1F\r", false, 0},                    // after a radix number nothing is skipped
      {"0" + std::string(130, '0'), true, 0},  // an answer is read whole, past the window
      {" 7 ", true, 7},
      {"7 8", true, 78},
      {"-3.5", true, -3.5f},
      {"", true, 0},
      {"   ", true, 0},
      {"\t7\n", true, 7},
      {"&H1F \t", true, 31},
      {"5%", true, 5},
      {"0.1", true, 0.1f},
      {"E11", true, 0},
      {"3.4028235E38", true, FLT_MAX},
      {"1E-50", true, 0},
      {"     7" + std::string(200, ' '), true, 7},
  };
  for (const Case& c : cases) {
    float value = 123.0f;
    bool usable = false;
    ASSERT_EQ(errorOf([&] { usable = readNumberAnswer(c.answer, value); }), 0) << shown(c.answer);
    EXPECT_EQ(usable, c.usable) << shown(c.answer);
    // An unusable answer leaves the variable alone.
    EXPECT_EQ(value, c.usable ? c.value : 123.0f) << shown(c.answer);
  }
}

TEST(ReadNumberAnswer, Errors) {
  struct Case {
    std::string answer;
    int error;
  } cases[] = {
      {"1E39", 6},  // beyond the Single range
      {"-3.5E38", 6},
      {"1E400", 6},
      {"1.5%", 13},
      {"40000%", 13},
      {"1" + std::string(130, '0'), 6},  // read whole: 10^130 is beyond the Single range
  };
  for (const Case& c : cases) {
    float value = 123.0f;
    EXPECT_EQ(errorOf([&] { readNumberAnswer(c.answer, value); }), c.error) << shown(c.answer);
    EXPECT_EQ(value, 123.0f) << shown(c.answer);
  }
}

}  // namespace
}  // namespace tavrin
