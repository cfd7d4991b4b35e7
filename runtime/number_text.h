// Numbers as texts: the text the program writes for a Single, the rule by
// which it reads the leading number of a text, and the stores of extended
// results into Single and Double with their run-time errors.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/byte_search.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace tavrin {

// Every expression is evaluated in the 80-bit extended type.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended type with a 64-bit significand");

// The text of a Single: a sign column (blank or "-") and at most seven
// significant digits, plain or in exponent form; 2 to 13 characters.
Text singleToText(float value);

// The longest text of a Single, with room to spare.
inline constexpr std::size_t kSingleTextSize = 16;
// The same text written into a buffer of kSingleTextSize characters; gives
// its length. For callers that build a line without a text per number.
std::size_t singleToChars(float value, char* text);
// trimLeft(singleToText(value)), the sign column's blank left out, written
// into a buffer of kSingleTextSize characters; gives its length. For the
// numbers of a coordinate, written straight into the line.
std::size_t singleToTrimmedChars(float value, char* text);

// What reading the leading number of a text gave: its value and how many
// characters of the text were used (leading blanks, the number, the blanks
// after a decimal number and the type mark).
struct NumberReading {
  double value = 0;
  std::size_t used = 0;
};

// Of the characters after the leading blanks, TABs and LFs at most this
// many take part in a number read from a text.
inline constexpr std::size_t kNumberWindow = 128;

// Reads the leading number of a text, looking at no more than `window`
// characters after the leading blanks. Raises error 6 (beyond the Double
// range, a bad radix number) or 13 (a type mark that does not fit).
NumberReading readLeadingNumber(std::string_view text, std::size_t window = kNumberWindow);

// The leading number of a text as a Double; 0 when it holds none.
double textToNumber(std::string_view text);
// storeSingle(textToNumber(text)): the leading number rounded to a Single,
// as every piece of a coordinate is read. Raises what both raise.
float readSingle(std::string_view text);
// The same without its quick way, for the texts that need the whole rule.
float readSingleSlowly(std::string_view text);
// readSingle of line[begin, end), which may look at the bytes of the line
// before `begin` (without taking them). Raises what readSingle raises.
inline float readSingleInLine(std::string_view line, std::size_t begin, std::size_t end);
// The same for a piece of one to eight characters that is a plain number
// (digits with at most one point, one digit at least), whose reading raises
// nothing: true and its value then, false for any other piece. Raises
// nothing.
inline bool readPlainSingleInLine(std::string_view line, std::size_t begin, std::size_t end,
                                  float& value);

// The reading rule of a number answer: the number, then only blanks, TABs and
// LFs. Returns false when something else follows; otherwise stores the value
// rounded to a Single (error 6 beyond the Single range).
bool readNumberAnswer(std::string_view answer, float& value);

// The smallest magnitudes that round to infinity as a Single and as a
// Double: the midpoints between the largest finite values and the next
// power of two, which round to even, up. Exact in the extended type.
inline constexpr long double kSingleOverflow = 0x1p128L - 0x1p103L;
inline constexpr long double kDoubleOverflow = 0x1p1024L - 0x1p970L;

// Stores an extended result as a Single, rounded once to nearest even; a
// result beyond the Single range or not a number raises error 6. The one
// test before the store is the same as testing for not a number and the
// stored value for infinity, without looking at the stored value again.
inline float storeSingle(long double x, CallSite where = CallSite::current()) {
  if (!(std::fabs(x) < kSingleOverflow)) raiseError(6, where);
  return static_cast<float>(x);
}

// Stores an extended result as a Double, with the same errors.
inline double storeDouble(long double x, CallSite where = CallSite::current()) {
  if (!(std::fabs(x) < kDoubleOverflow)) raiseError(6, where);
  return static_cast<double>(x);
}

// An extended division; a divisor of zero raises error 11.
inline long double divideExtended(long double dividend, long double divisor,
                                  CallSite where = CallSite::current()) {
  if (divisor == 0) raiseError(11, where);
  return dividend / divisor;
}

// A Single used as a text position or count: rounded to the nearest whole
// number, ties to even; beyond 16 bits raises error 6.
inline TextPos toTextPosition(float x, CallSite where = CallSite::current()) {
  const float whole = std::nearbyint(x);  // the default rounding is to nearest even
  if (!(whole >= -32768.0f && whole <= 32767.0f)) raiseError(6, where);
  return static_cast<TextPos>(whole);
}

namespace detail {

// The bytes below byte `count` of a word.
constexpr std::uint64_t lowBytes(int count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The digits of a word of up to eight digit values (0 to 9, the first in the
// lowest byte, the missing leading ones zero) as a whole number: pairs, then
// fours, then the eight, each step in every lane at once.
constexpr std::uint64_t eightDigitsValue(std::uint64_t values) {
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FFu;
  values = (values * 100 + (values >> 16)) & 0x0000FFFF0000FFFFu;
  return (values * 10000 + (values >> 32)) & 0xFFFFFFFFu;
}

inline constexpr double kPlacesAfterPoint[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// A piece of one to eight characters, digits with at most one point, as the
// pieces of a coordinate are, given as the word of its bytes in the top
// `length` bytes (the bytes below are not taken): all its bytes tested at
// once, the point taken out, the digits gathered in one word. Gives the
// digits as a whole number and the count of places after the point; false
// for any other piece.
inline bool readShortDigits(std::uint64_t word, std::size_t length, std::uint64_t& whole,
                            int& after) {
  const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
  const unsigned within = 0xFFu & ~((1u << (8 - length)) - 1);
  const unsigned points =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) & within;
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values))) &
                          within;
  if ((digits | points) != within || (points & (points - 1)) != 0 || digits == 0) return false;
  std::uint64_t packed = static_cast<std::uint64_t>(_mm_cvtsi128_si64(values));
  after = 0;
  int count = static_cast<int>(length);
  if (points != 0) {
    // The digits before the point move up into its place.
    const int at = std::countr_zero(points);
    packed = (packed & ~lowBytes(at + 1)) | ((packed & lowBytes(at)) << 8);
    after = 7 - at;
    --count;
  }
  // The digits stand in the top `count` bytes: the rest are the missing
  // leading zeros.
  whole = eightDigitsValue(packed & ~lowBytes(8 - count));
  return true;
}

// readShortDigits, the value as the plain reading of textToNumber gives it:
// the digits divided by the power of ten of the places after the point (both
// exact Doubles, so one rounding).
inline bool readShortPiece(std::uint64_t word, std::size_t length, double& value) {
  std::uint64_t whole;
  int after;
  if (!readShortDigits(word, length, whole, after)) return false;
  const double digits = static_cast<double>(whole);
  // A whole piece needs no division (by one, which changes nothing).
  value = after == 0 ? digits : digits / kPlacesAfterPoint[after];
  return true;
}

inline constexpr double kTenthPowers[8] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// The Single of readShortPiece's value (whole below 2^53, 0 to 7 places),
// the same as rounding that Double, by a product instead of the quotient:
// the product lies within three Double units of the quotient, so the two
// round to different Singles only across a midpoint between two Singles,
// with the product within a few units of it; there the quotient decides.
// (For a piece of up to eight characters that never happens: its quotient
// is a midpoint or at least 26 units away from one.)
inline float singleOfShortDigits(std::uint64_t whole, int after) {
  const double digits = static_cast<double>(whole);
  if (after == 0) return static_cast<float>(digits);
  const double product = digits * kTenthPowers[after];
  // The 29 bits a Single leaves off; a midpoint has only the top one set.
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
  const std::uint64_t dropped = std::bit_cast<std::uint64_t>(product) & kDropped;
  if (dropped - (kMidpoint - 8) <= 16) return static_cast<float>(digits / kPlacesAfterPoint[after]);
  return static_cast<float>(product);
}

}  // namespace detail

[[gnu::always_inline]] inline bool readPlainSingleInLine(std::string_view line, std::size_t begin,
                                                         std::size_t end, float& value) {
  const std::size_t length = end - begin;
  if (length - 1 >= 8) return false;
  if (length <= 3) {
    // Degrees and minutes: up to three digits, their value at once (the
    // same whole number as the reading of eight bytes gives). The first,
    // middle and last character: for fewer than three some are the same.
    const auto* at = reinterpret_cast<const unsigned char*>(line.data() + begin);
    const unsigned first = at[0] - unsigned{'0'};
    const unsigned middle = at[length / 2] - unsigned{'0'};
    const unsigned last = at[length - 1] - unsigned{'0'};
    if (first <= 9 && middle <= 9 && last <= 9) {
      // Each digit's weight for one, two and three digits.
      static constexpr unsigned kFirst[4] = {0, 1, 10, 100};
      static constexpr unsigned kMiddle[4] = {0, 0, 0, 10};
      static constexpr unsigned kLast[4] = {0, 0, 1, 1};
      value = static_cast<float>(kFirst[length] * first + kMiddle[length] * middle +
                                 kLast[length] * last);
      return true;
    }
  }
  // The eight bytes that end with the piece, when the line has them.
  const std::uint64_t word = end >= 8
                                 ? loadWord(line.data() + end - 8)
                                 : loadShort(line.data() + begin, length) << (8 * (8 - length));
  std::uint64_t whole;
  int after;
  if (!detail::readShortDigits(word, length, whole, after)) return false;
  value = detail::singleOfShortDigits(whole, after);  // below 10^8: no overflow
  return true;
}

[[gnu::always_inline]] inline float readSingleInLine(std::string_view line, std::size_t begin,
                                                     std::size_t end) {
  float value;
  if (readPlainSingleInLine(line, begin, end, value)) return value;
  return readSingleSlowly(line.substr(begin, end - begin));
}

}  // namespace tavrin
