// Numbers as texts: the text the program writes for a Single, the rule by
// which it reads the leading number of a text, and the stores of extended
// results into Single and Double with their run-time errors.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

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
// Whether a text is digits with at most one point, one digit at least: a
// number whose reading raises nothing. Raises nothing.
bool isPlainNumberText(std::string_view text);
// storeSingle(textToNumber(text)): the leading number rounded to a Single,
// as every piece of a coordinate is read. Raises what both raise.
float readSingle(std::string_view text);
// readSingle of line[begin, end), which may look at the bytes of the line
// before `begin` (without taking them). Raises what readSingle raises.
float readSingleInLine(std::string_view line, std::size_t begin, std::size_t end);

// The reading rule of a number answer: the number, then only blanks, TABs and
// LFs. Returns false when something else follows; otherwise stores the value
// rounded to a Single (error 6 beyond the Single range).
bool readNumberAnswer(std::string_view answer, float& value);

// Stores an extended result as a Single, rounded once to nearest even; a
// result beyond the Single range or not a number raises error 6.
inline float storeSingle(long double x, CallSite where = CallSite::current()) {
  if (std::isnan(x)) raiseError(6, where);
  const float stored = static_cast<float>(x);
  if (std::isinf(stored)) raiseError(6, where);
  return stored;
}

// Stores an extended result as a Double, with the same errors.
inline double storeDouble(long double x, CallSite where = CallSite::current()) {
  if (std::isnan(x)) raiseError(6, where);
  const double stored = static_cast<double>(x);
  if (std::isinf(stored)) raiseError(6, where);
  return stored;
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

}  // namespace tavrin
