/*
 * Formats a Single by rounding the digits of snprintf by hand, and reads numbers from text with a
 * small cursor over the characters. Reading starts in textToNumber, which skips leading blanks and
 * sends a text that starts with "&" to radixNumber and the rest to decimalNumber. Both move the
 * shared Reader on and check the range a type mark demands, but leave the mark itself unread.
 * textToNumber then steps over it, so that its count of used characters includes the mark. A text
 * without a number gives 0 and no error.
 */
#include "tests/support/plain_number_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/errors.h"

namespace tavrin::plain {

Text singleToText(float value) {
  // Negative zero compares equal to 0 too, so it gets the blank and no minus.
  if (value == 0) return " 0";
  const std::string sign = value < 0 ? "-" : " ";
  // 16 significant digits of the exact value: d.ddddddddddddddde+XX.
  char sixteen[40];
  std::snprintf(sixteen, sizeof sixteen, "%.15e", std::fabs(static_cast<double>(value)));
  std::string digits;
  digits += sixteen[0];
  digits.append(sixteen + 2, 15);
  // The fifteen decimals stand at 2 to 16 and the "e" at 17, so the exponent with its sign starts
  // at 18.
  int firstExponent = std::atoi(sixteen + 18);
  // Keep seven; the 8th digit 5 to 9 adds one.
  std::string kept = digits.substr(0, 7);
  if (digits[7] >= '5') {
    // The carry runs left through nines: 1999999 becomes 2000000. Seven nines become 1000000 with
    // the exponent one higher.
    int i = 6;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
      kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      kept = "1000000";
      ++firstExponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int n = static_cast<int>(kept.size());
  const int e = firstExponent - (n - 1);  // the exponent of the last digit
  // Where the point falls, counted from the first kept digit: 1234.5 keeps "12345" with n 5, e -1
  // and p 4; .01 keeps "1" with p -1, so one zero follows the point.
  const int p = e + n;
  std::string body;
  // 16777216 keeps 1677722 with p 8, one place too many for the plain form, and becomes
  // 1.677722E+07.
  if (e >= -7 && p <= 7) {
    if (p >= n) {
      body = kept + std::string(static_cast<std::size_t>(p - n), '0');
    } else if (p > 0) {
      body = kept.substr(0, static_cast<std::size_t>(p)) + "." +
             kept.substr(static_cast<std::size_t>(p));
    } else {
      body = "." + std::string(static_cast<std::size_t>(-p), '0') + kept;
    }
  } else {
    body = kept.substr(0, 1);
    if (n > 1) body += "." + kept.substr(1);
    const int exponent = e + n - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body += tail;
  }
  return sign + body;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Reader {
  std::string_view text;
  std::size_t at = 0;
  bool numberTaken = false;  // a number was read, so a type mark after it is taken
  // The end of the text reads as a zero character, which is no digit, sign or mark, so the callers
  // need no bounds test.
  char peek() const { return at < text.size() ? text[at] : '\0'; }
  void skipBlanks() {
    while (at < text.size() && isInnerBlank(text[at])) ++at;
  }
};

// Whether digits (a whole number without leading zeros) are at most `limit`.
bool atMost(const std::string& digits, const std::string& limit) {
  // Without leading zeros the longer number is the larger; at equal length the order of the
  // characters is that of the values.
  if (digits.size() != limit.size()) return digits.size() < limit.size();
  return digits <= limit;
}

double radixNumber(Reader& r) {
  ++r.at;  // "&"
  // Set before a digit is seen: "&" or "&H" alone is a number of value 0, and a mark after it is
  // taken.
  r.numberTaken = true;
  unsigned base = 8;
  if (upper(r.peek()) == 'H') {
    base = 16;
    ++r.at;
  } else if (upper(r.peek()) == 'O') {
    ++r.at;
  }
  bool sign = false, minus = false;
  if (r.peek() == '+' || r.peek() == '-') {
    sign = true;
    minus = r.peek() == '-';
    ++r.at;
  }
  std::uint64_t value = 0;
  bool digit = false;
  for (;;) {
    const char c = upper(r.peek());
    unsigned d;
    if (isDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (d >= base) break;
    value = value * base + d;
    // Tested at each digit, so value fits 32 bits before the next multiplication and the 64-bit
    // product cannot wrap.
    if (value > 0xFFFFFFFFu) raiseError(6);
    digit = true;
    ++r.at;
  }
  if (sign && !digit) raiseError(6);
  // A minus passes before zero alone: "&H-0" gives 0, "&H-1" raises 6.
  if (minus && value != 0) raiseError(6);
  const bool sixteenBits = value <= 0xFFFF;
  const char mark = r.peek();
  if (mark == '&') {
    if (value >= 0x80000000u) raiseError(13);
    return static_cast<double>(value);
  }
  if (mark == '%' && !sixteenBits) raiseError(13);
  // Up to 16 bits the pattern is a signed 16-bit number: &HFFFF gives -1, &H10000 gives 65536. The
  // mark "&" above keeps &HFFFF& at 65535.
  if (sixteenBits) return static_cast<double>(static_cast<std::int16_t>(value));
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

double decimalNumber(Reader& r) {
  bool taken = false;
  bool minus = false;
  r.skipBlanks();
  if (r.peek() == '+' || r.peek() == '-') {
    minus = r.peek() == '-';
    ++r.at;
    taken = true;
  }
  std::string before, after;  // the mantissa's digits around the point
  bool point = false;
  for (;;) {
    // Blanks between digits are passed over: "1 2.5" reads as 12.5.
    r.skipBlanks();
    const char c = r.peek();
    if (isDigit(c)) {
      (point ? after : before) += c;
      ++r.at;
      taken = true;
    } else if (c == '.' && !point) {
      point = true;
      ++r.at;
      taken = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  bool exponentWritten = false;
  r.skipBlanks();
  if (upper(r.peek()) == 'E' || upper(r.peek()) == 'D') {
    ++r.at;
    taken = true;
    exponentWritten = true;
    r.skipBlanks();
    bool negative = false;
    if (r.peek() == '+' || r.peek() == '-') {
      negative = r.peek() == '-';
      ++r.at;
    }
    for (;;) {
      r.skipBlanks();
      if (!isDigit(r.peek())) break;
      // The cap keeps a long row of exponent digits from overflowing.
      exponent = std::min(exponent * 10 + (r.peek() - '0'), 32767L);
      ++r.at;
    }
    if (negative) exponent = -exponent;
  }
  r.skipBlanks();

  // The first 19 significant digits, and the exponent of the last of them.
  const std::string all = before + after;
  const std::size_t first = all.find_first_not_of('0');
  double value = 0;
  if (first != std::string::npos) {
    const std::string kept = all.substr(first, 19);
    // "0.0125" has all "00125", first 2 and kept "125", so last is 1 - 5 = -4 and strtod gets
    // "125e-4". Digits after the 19th are cut, not rounded, but their places still count. With no
    // point in the string, the locale's decimal sign does not matter.
    const long last = static_cast<long>(before.size()) - static_cast<long>(first + kept.size());
    const std::string decimal = kept + "e" + std::to_string(last + exponent);
    errno = 0;
    value = std::strtod(decimal.c_str(), nullptr);
    if (std::isinf(value)) raiseError(6);
    if (minus) value = -value;
  }
  // Nothing was read, so numberTaken stays false and a mark standing here is not counted as used.
  if (!taken) return value;
  r.numberTaken = true;

  const bool whole = !point && !exponentWritten;
  switch (r.peek()) {
    case '%':
      if (!whole || value < -32768.0 || value > 32767.0) raiseError(13);
      break;
    case '&':
      if (!whole || value < -2147483648.0 || value > 2147483647.0) raiseError(13);
      break;
    case '@': {
      // The count of decimals is tested first because 4 - after.size() would wrap below zero. The
      // value is then compared in ten-thousandths, "1.5@" as 15000, and as digits, since a double
      // cannot hold these limits exactly.
      if (exponentWritten || after.size() > 4) raiseError(13);
      std::string scaled = all + std::string(4 - after.size(), '0');
      const std::size_t lead = scaled.find_first_not_of('0');
      scaled = lead == std::string::npos ? "0" : scaled.substr(lead);
      if (!atMost(scaled, minus ? "9223372036854775808" : "9223372036854775807")) raiseError(13);
      break;
    }
    default:
      break;
  }
  return value;
}

}  // namespace

double textToNumber(std::string_view text, std::size_t& used) {
  std::size_t start = 0;
  // A carriage return is not skipped here but in decimalNumber, so a "&" behind one does not reach
  // radixNumber and the result is 0.
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
    ++start;
  // At most 128 characters after the leading blanks are looked at.
  Reader r{text.substr(start, 128)};
  const double value = r.peek() == '&' ? radixNumber(r) : decimalNumber(r);
  const char mark = r.peek();
  if (r.numberTaken && mark != '\0' &&
      std::string_view("!#%&@").find(mark) != std::string_view::npos)
    ++r.at;
  used = start + r.at;
  return value;
}

double textToNumber(std::string_view text) {
  std::size_t used;
  return textToNumber(text, used);
}

}  // namespace tavrin::plain
