#include "runtime/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tavrin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the magnitude's exponent after "E" and its sign: two digits, three
// from 100 on.
char* writeExponent(char* out, int exponent) {
  *out++ = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

Text singleToText(float value) {
  if (value == 0) return Text(" 0");
  // Never formatted by the program; a plain word keeps the sign column.
  if (std::isnan(value)) return Text(" NAN");
  if (std::isinf(value)) return Text(value < 0 ? "-INF" : " INF");

  // Every Single is exact as a Double, and the library's conversion rounds
  // that exact value once: this is the 16-digit form, d.ddddddddddddddde+XX.
  char exact[32];
  const double magnitude = std::fabs(static_cast<double>(value));
  const std::to_chars_result converted =
      std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific, 15);
  const char* mark = exact + 17;  // the 'e' after 16 digits and the point
  int firstExponent = 0;
  std::from_chars(mark + 2, converted.ptr, firstExponent);
  if (mark[1] == '-') firstExponent = -firstExponent;

  char digits[16];
  digits[0] = exact[0];
  std::memcpy(digits + 1, exact + 2, 15);
  int count = 16;
  int lastExponent = firstExponent - 15;  // the exponent of the last digit
  while (count > 1 && digits[count - 1] == '0') {
    --count;
    ++lastExponent;
  }

  if (count > 7) {
    // The decision is made on the 8th of the 16 digits: ties go away from
    // zero, as the 8th digit 5 always rounds up.
    const bool roundUp = digits[7] >= '5';
    lastExponent += count - 7;
    count = 7;
    if (roundUp) {
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // 9999999 + 1: the single digit 1, one place above the old first.
        digits[0] = '1';
        lastExponent += 7;
        count = 1;
      }
    }
    while (count > 1 && digits[count - 1] == '0') {
      --count;
      ++lastExponent;
    }
  }

  char text[16];
  char* out = text;
  *out++ = value < 0 ? '-' : ' ';
  const int point = lastExponent + count;  // digits before the point when positive
  if (lastExponent >= -7 && point <= 7) {
    if (point >= count) {
      out = std::copy(digits, digits + count, out);
      out = std::fill_n(out, point - count, '0');
    } else if (point > 0) {
      out = std::copy(digits, digits + point, out);
      *out++ = '.';
      out = std::copy(digits + point, digits + count, out);
    } else {
      *out++ = '.';
      out = std::fill_n(out, -point, '0');
      out = std::copy(digits, digits + count, out);
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      out = std::copy(digits + 1, digits + count, out);
    }
    *out++ = 'E';
    out = writeExponent(out, lastExponent + count - 1);
  }
  return Text(text, static_cast<std::size_t>(out - text));
}

namespace {

// The characters a decimal number passes over wherever they stand in it.
bool isNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What the leading skip passes over (no CR).
bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Most characters of a text that take part in its number.
constexpr std::size_t kNumberWindow = 128;
// Significant digits of a mantissa that are kept.
constexpr int kKeptDigits = 19;
// Where the magnitude of a written exponent stops growing.
constexpr int kExponentLimit = 32767;

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return atEnd() ? '\0' : text[pos]; }
};

void skipNumberBlanks(Cursor& cursor) {
  while (!cursor.atEnd() && isNumberBlank(cursor.peek())) ++cursor.pos;
}

int upperOf(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A radix number from its "&" on: nothing is skipped inside it.
double readRadixNumber(Cursor& cursor) {
  ++cursor.pos;  // the "&"
  unsigned base = 8;
  const int prefix = upperOf(cursor.peek());
  if (prefix == 'H') {
    base = 16;
    ++cursor.pos;
  } else if (prefix == 'O') {
    ++cursor.pos;
  }
  bool hasSign = false;
  bool negative = false;
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    hasSign = true;
    negative = cursor.peek() == '-';
    ++cursor.pos;
  }

  std::uint64_t gathered = 0;
  bool anyDigit = false;
  while (!cursor.atEnd()) {
    const int c = upperOf(cursor.peek());
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    if (digit >= base) break;
    gathered = gathered * base + digit;
    if (gathered > 0xFFFFFFFFu) raiseError(6);
    anyDigit = true;
    ++cursor.pos;
  }
  if (hasSign && !anyDigit) raiseError(6);
  if (negative && gathered != 0) raiseError(6);

  const auto value32 = static_cast<std::uint32_t>(gathered);
  const bool fits16 = value32 <= 0xFFFFu;
  const char mark = cursor.peek();
  if (mark == '&') {
    // The long mark keeps the 32-bit reading, which must then be positive.
    ++cursor.pos;
    if (value32 >= 0x80000000u) raiseError(13);
    return static_cast<double>(value32);
  }
  if (mark == '%') {
    ++cursor.pos;
    if (!fits16) raiseError(13);
  } else if (mark == '!' || mark == '#' || mark == '@') {
    ++cursor.pos;
  }
  if (fits16) return static_cast<double>(static_cast<std::int16_t>(value32));
  return static_cast<double>(static_cast<std::int32_t>(value32));
}

// The kept significant digits of a decimal mantissa and where they stand.
struct DecimalDigits {
  char kept[kKeptDigits];
  int keptCount = 0;
  int scale = 0;           // the power of ten of the last kept digit, before the exponent
  int fractionDigits = 0;  // every digit written after the point
  bool hasPoint = false;
  bool hasExponent = false;
  bool fullyKept = true;  // no significant digit was dropped
};

// The kept digits times ten to the power `exponent`, rounded once to the
// nearest Double; beyond the Double range error 6, below it zero.
double decimalValue(const DecimalDigits& digits, int exponent) {
  char canonical[kKeptDigits + 16];
  char* out = std::copy(digits.kept, digits.kept + digits.keptCount, canonical);
  *out++ = 'e';
  const int power = digits.scale + exponent;
  out = std::to_chars(out, canonical + sizeof canonical, power).ptr;
  double value = 0;
  const std::from_chars_result read = std::from_chars(canonical, out, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Out of range either way: a leading digit above 10^0 is an overflow,
    // anything else an underflow to zero.
    if (power + digits.keptCount - 1 > 0) raiseError(6);
    return 0;
  }
  return value;
}

// Tests a "@" mark: at most four places after the point, and the value times
// 10^4 a signed 64-bit whole number.
bool fitsCurrency(const DecimalDigits& digits, bool negative) {
  if (digits.hasExponent || digits.fractionDigits > 4) return false;
  if (!digits.fullyKept) return false;  // at least 10^15 before the point: far too big
  // The kept digits are the whole mantissa here; scale by what the four
  // places still lack.
  const int shift = digits.scale + 4;
  std::uint64_t scaled = 0;
  for (int i = 0; i < digits.keptCount; ++i) scaled = scaled * 10 + unsigned(digits.kept[i] - '0');
  const std::uint64_t limit = negative ? 9223372036854775808u : 9223372036854775807u;
  for (int i = 0; i < shift; ++i) {
    if (scaled > limit / 10) return false;
    scaled *= 10;
  }
  return scaled <= limit;
}

double readDecimalNumber(Cursor& cursor, bool& tookAny) {
  DecimalDigits digits;
  bool negative = false;

  skipNumberBlanks(cursor);
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    negative = cursor.peek() == '-';
    ++cursor.pos;
    tookAny = true;
  }

  for (;;) {
    skipNumberBlanks(cursor);
    const char c = cursor.peek();
    if (isDigit(c)) {
      tookAny = true;
      ++cursor.pos;
      if (digits.hasPoint) ++digits.fractionDigits;
      if (digits.keptCount == 0 && c == '0') {
        // A leading zero counts for nothing but its place after the point.
        if (digits.hasPoint) --digits.scale;
        continue;
      }
      if (digits.keptCount < kKeptDigits) {
        digits.kept[digits.keptCount++] = c;
        if (digits.hasPoint) --digits.scale;
      } else {
        digits.fullyKept = false;
        if (!digits.hasPoint) ++digits.scale;  // dropped, but it still moves the point
      }
    } else if (c == '.' && !digits.hasPoint) {
      tookAny = true;
      ++cursor.pos;
      digits.hasPoint = true;
    } else {
      break;  // a second point ends the mantissa as any other character does
    }
  }

  int exponent = 0;
  skipNumberBlanks(cursor);
  const int letter = upperOf(cursor.peek());
  if (letter == 'E' || letter == 'D') {
    tookAny = true;
    digits.hasExponent = true;
    ++cursor.pos;
    skipNumberBlanks(cursor);
    bool negativeExponent = false;
    if (cursor.peek() == '+' || cursor.peek() == '-') {
      negativeExponent = cursor.peek() == '-';
      ++cursor.pos;
    }
    for (;;) {
      skipNumberBlanks(cursor);
      if (!isDigit(cursor.peek())) break;
      exponent = exponent * 10 + (cursor.peek() - '0');
      if (exponent > kExponentLimit) exponent = kExponentLimit;
      ++cursor.pos;
    }
    if (negativeExponent) exponent = -exponent;
  }
  skipNumberBlanks(cursor);

  // A mantissa of zeros is +0 whatever its sign and exponent.
  double value = 0;
  if (digits.keptCount > 0) {
    value = decimalValue(digits, exponent);
    if (negative) value = -value;  // an underflowed zero keeps its sign
  }

  if (!tookAny) return value;
  const char mark = cursor.peek();
  const bool whole = !digits.hasPoint && !digits.hasExponent;
  switch (mark) {
    case '!':
    case '#':
      ++cursor.pos;
      break;
    case '%':
      ++cursor.pos;
      if (!whole || value < -32768.0 || value > 32767.0) raiseError(13);
      break;
    case '&':
      ++cursor.pos;
      if (!whole || value < -2147483648.0 || value > 2147483647.0) raiseError(13);
      break;
    case '@':
      ++cursor.pos;
      if (!fitsCurrency(digits, negative)) raiseError(13);
      break;
    default:
      break;
  }
  return value;
}

}  // namespace

NumberReading readLeadingNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(text[start])) ++start;
  Cursor cursor{text.substr(start, kNumberWindow)};

  NumberReading reading;
  if (cursor.peek() == '&') {
    reading.value = readRadixNumber(cursor);
  } else {
    bool tookAny = false;
    reading.value = readDecimalNumber(cursor, tookAny);
  }
  reading.used = start + cursor.pos;
  return reading;
}

double textToNumber(std::string_view text) { return readLeadingNumber(text).value; }

bool readNumberAnswer(std::string_view answer, float& value) {
  const NumberReading reading = readLeadingNumber(answer);
  const float stored = storeSingle(reading.value);
  for (std::size_t i = reading.used; i < answer.size(); ++i)
    if (!isLeadingBlank(answer[i])) return false;
  value = stored;
  return true;
}

}  // namespace tavrin
