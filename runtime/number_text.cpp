#include "runtime/number_text.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "runtime/byte_search.h"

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

namespace {

// 10^0 to 10^19, every power of ten that fits 64 bits.
constexpr std::uint64_t kPowersOfTen[20] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u,
};

using Wide = unsigned __int128;

constexpr std::uint64_t everyDigitZero = 0x3030303030303030u;  // "00000000"

constexpr Wide wideTen(int k) {
  Wide p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

constexpr Wide wideFive(int k) {
  Wide p = 1;
  while (k-- > 0) p *= 5;
  return p;
}

// 5^0 to 5^44: a Single's mantissa of at most 24 bits times 5^44 still fits
// 128 bits.
constexpr int kLastFive = 44;
struct FiveTable {
  Wide power[kLastFive + 1];
};
constexpr FiveTable makeFives() {
  FiveTable table{};
  for (int k = 0; k <= kLastFive; ++k) table.power[k] = wideFive(k);
  return table;
}
constexpr FiveTable kFives = makeFives();

// 10^0 to 10^38, all that fit 128 bits.
struct TenTable {
  Wide power[39];
};
constexpr TenTable makeTens() {
  TenTable table{};
  for (int k = 0; k <= 38; ++k) table.power[k] = wideTen(k);
  return table;
}
constexpr TenTable kTens = makeTens();

// The number of decimal digits of a nonzero whole number.
int decimalDigits(Wide n) {
  const std::uint64_t high = static_cast<std::uint64_t>(n >> 64);
  const int bits = high != 0 ? 128 - std::countl_zero(high)
                             : 64 - std::countl_zero(static_cast<std::uint64_t>(n));
  // bits * log10(2), never above the true count and at most one below it.
  int digits = (bits * 1233) >> 12;
  if (n >= kTens.power[digits]) ++digits;
  return digits;
}

// The exact magnitude rounded to 16 significant digits, ties to even: the
// whole number `digits` (10^15 to 10^16 - 1) times 10^exponent.
struct SixteenDigits {
  std::uint64_t digits;
  int exponent;
};

// From the standard library's conversion, which rounds the exact value once;
// for the Singles whose exact value is too long for the whole-number path.
// libstdc++'s own digits (Ryu, no printf of the C library), exact in every
// version, so that every build of the program gives the same ones.
SixteenDigits sixteenDigitsByLibrary(double magnitude) {
  char exact[32];
  const std::to_chars_result converted =
      std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific, 15);
  const char* mark = exact + 17;  // the 'e' after d.ddddddddddddddd
  int firstExponent = 0;
  std::from_chars(mark + 2, converted.ptr, firstExponent);
  if (mark[1] == '-') firstExponent = -firstExponent;
  std::uint64_t digits = static_cast<std::uint64_t>(exact[0] - '0');
  for (int i = 2; i < 17; ++i) digits = digits * 10 + static_cast<std::uint64_t>(exact[i] - '0');
  return {digits, firstExponent - 15};
}

// The same with whole numbers: a Single is m * 2^q exactly, which is
// m * 2^q for q >= 0 and m * 5^-q * 10^q below; the 16 digits are that
// whole number divided by a power of ten, rounded to nearest even.
SixteenDigits sixteenDigits(float magnitude) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t field = bits >> 23;
  std::uint32_t m = bits & 0x7FFFFF;
  int q = -149;
  if (field != 0) {
    m |= 0x800000;
    q = static_cast<int>(field) - 150;
  }
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  q += zeros;

  Wide whole;
  int exponent;
  if (q >= 0) {
    whole = Wide{m} << q;  // below 2^128: m < 2^24, q <= 104
    exponent = 0;
  } else if (-q <= kLastFive) {
    whole = Wide{m} * kFives.power[-q];
    exponent = q;
  } else {
    return sixteenDigitsByLibrary(static_cast<double>(magnitude));
  }

  const int count = decimalDigits(whole);
  if (count <= 16) {
    const int missing = 16 - count;
    return {static_cast<std::uint64_t>(whole) * kPowersOfTen[missing], exponent - missing};
  }
  const int dropped = count - 16;
  std::uint64_t digits;
  bool up;
  if (q < 0 && dropped <= -q) {
    // m * 5^k divided by 10^d is m * 5^(k - d) divided by 2^d: a shift, and
    // the half to compare the rest with is 2^(d - 1).
    const Wide reduced = Wide{m} * kFives.power[-q - dropped];
    digits = static_cast<std::uint64_t>(reduced >> dropped);
    const Wide rest = reduced & ((Wide{1} << dropped) - 1);
    const Wide half = Wide{1} << (dropped - 1);
    up = rest > half || (rest == half && (digits & 1) != 0);
  } else if (whole >> 64 == 0) {
    // Both fit 64 bits: the cheap division.
    const std::uint64_t narrow = static_cast<std::uint64_t>(whole);
    const std::uint64_t divisor = kPowersOfTen[dropped];
    digits = narrow / divisor;
    const std::uint64_t rest = narrow - digits * divisor;
    const std::uint64_t half = divisor / 2;
    up = rest > half || (rest == half && (digits & 1) != 0);
  } else {
    const Wide divisor = kTens.power[dropped];
    const Wide quotient = whole / divisor;
    const Wide rest = whole - quotient * divisor;
    const Wide half = divisor / 2;
    digits = static_cast<std::uint64_t>(quotient);
    up = rest > half || (rest == half && (digits & 1) != 0);
  }
  exponent += dropped;
  if (up && ++digits == kPowersOfTen[16]) {
    digits = kPowersOfTen[15];
    ++exponent;
  }
  return {digits, exponent};
}

// The eight decimal digits of a whole number below 10^8, leading zeros
// included, as one word of digit values (0 to 9), the first digit in the
// lowest byte: halves of four digits, then pairs, then single digits, each
// split done in every lane at once.
constexpr std::uint64_t packDigits(std::uint32_t n) {
  const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007Fu;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  return tens | ((pairs - tens * 10) << 8);
}

// The digits of a nonzero whole number below 10^8 as characters, the first
// in the lowest byte, and how many there are.
struct PackedDigits {
  std::uint64_t characters;
  int count;
};

PackedDigits digitCharacters(std::uint32_t n) {
  const std::uint64_t values = packDigits(n);
  const int leadingZeros = std::countr_zero(values) >> 3;
  return {(values + everyDigitZero) >> (8 * leadingZeros), 8 - leadingZeros};
}

// digitCharacters of 0 to 999 ("0" for zero): the characters in the low
// three bytes, the count in the top one.
constexpr std::uint32_t kSmallWholeCount = 1000;
struct SmallWholes {
  std::uint32_t entry[kSmallWholeCount];
};
constexpr SmallWholes makeSmallWholes() {
  SmallWholes table{};
  for (std::uint32_t n = 0; n < kSmallWholeCount; ++n) {
    const std::uint32_t count = n < 10 ? 1 : n < 100 ? 2 : 3;
    std::uint32_t characters = 0;
    std::uint32_t rest = n;
    for (std::uint32_t i = count; i-- > 0; rest /= 10) characters |= ('0' + rest % 10) << (8 * i);
    table.entry[n] = characters | count << 24;
  }
  return table;
}
constexpr SmallWholes kSmallWholes = makeSmallWholes();

// Stores the eight bytes of a word at `at` (the characters beyond the ones
// wanted are overwritten later or lie beyond the text).
void storeWord(char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

namespace {

// The seven significant digits of a magnitude that is no whole number,
// from 2^-7 up to 10^7, exactly as the 16-digit rule gives them, without the
// 16 digits: the magnitude is m * 2^-s, so m * 10^(7 - p) (p the digits
// before the point) splits at bit s into the seven digits and the fraction F
// behind them. The 16-digit form rounds F to nine places, and its 8th digit
// is 5 or more exactly when F >= 1/2: a fraction below 1/2 is at least 2^-s
// below it, and 2^-30 is more than half of 10^-9. Gives false outside.
[[gnu::always_inline]] inline bool sevenDigitsOfFraction(float magnitude, std::uint32_t& digits,
                                                         int& lastExponent) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const int field = static_cast<int>(bits >> 23);
  const int shift = 150 - field;  // s; the magnitude is m * 2^-s
  if (shift < 1 || shift > 30 || !(magnitude < 10000000.0f)) return false;
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  // The digits before the point of the binade's lowest value 2^e, which p
  // equals or exceeds by one: floor(e * log10(2)) + 1, the product taken as
  // e * 1233 / 4096 (exact for every e from -7 to 23).
  const int binade = field - 127;
  int point = ((binade * 1233) >> 12) + 1;
  std::uint64_t scaled = m * kPowersOfTen[7 - point];
  // Seven digits or eight: one more digit before the point.
  const int more = (scaled >> shift) >= 10000000u ? 1 : 0;
  point += more;
  scaled = more != 0 ? m * kPowersOfTen[7 - point] : scaled;
  const std::uint64_t seven = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  digits = static_cast<std::uint32_t>(seven) + (rest >= (std::uint64_t{1} << (shift - 1)) ? 1 : 0);
  lastExponent = point - 7;
  return true;
}

// The seven digits of any magnitude, from its 16-digit form: the decision is
// made on the 8th of the 16 digits, ties going away from zero, as the 8th
// digit 5 always rounds up; when the digits from the 8th on are zeros there
// is nothing to round. Kept out of line: coordinates rarely need it.
[[gnu::noinline]] void sevenDigitsFromSixteen(float magnitude, std::uint32_t& digits,
                                              int& lastExponent) {
  const SixteenDigits sixteen = sixteenDigits(magnitude);
  digits = static_cast<std::uint32_t>(sixteen.digits / 1000000000u);
  const std::uint32_t eighth = static_cast<std::uint32_t>(sixteen.digits / 100000000u % 10);
  lastExponent = sixteen.exponent + 9;
  if (eighth >= 5) ++digits;  // 9999999 + 1 keeps its zeros to lose below
}

// A whole number below kSmallWholeCount as digitCharacters writes it,
// looked up with one store; gives the end.
[[gnu::always_inline]] inline char* writeSmallWhole(std::uint32_t n, char* out) {
  const std::uint32_t entry = kSmallWholes.entry[n];
  std::memcpy(out, &entry, sizeof entry);
  return out + (entry >> 24);
}

// Seven digits (10^6 to 10^7 - 1) whose last one stands at 10^-6 to 10^0,
// so that a point follows one digit or more, as the general steps write
// them (the zeros at the end taken off, the digits before the point, the
// point and the rest): from the seven digits in one word, whose top bytes
// are the zeros at the end, the point put in by a shift. Gives the end.
[[gnu::always_inline]] inline char* writePointed(std::uint32_t digits, int lastExponent,
                                                 char* out) {
  const std::uint64_t values = packDigits(digits);  // a leading zero, then the seven
  const int significant = 7 - (std::countl_zero(values) >> 3);
  const int point = lastExponent + 7;  // 1 to 7
  const std::uint64_t characters = (values + everyDigitZero) >> 8;
  storeWord(out, (characters & detail::lowBytes(point)) | (std::uint64_t{'.'} << (8 * point)) |
                     ((characters & ~detail::lowBytes(point)) << 8));
  // Nothing after the point when the rounding left only zeros there.
  return out + (significant > point ? significant + 1 : point);
}

// Whether writePointed takes seven digits with that last exponent.
bool fitsPointed(std::uint32_t digits, int lastExponent) {
  return lastExponent >= -6 && digits < 10000000u;
}

// The digits part of the text of a nonzero finite magnitude (after the sign
// column); gives the end. Writes at most 15 characters.
char* writeMagnitude(float magnitude, char* out) {
  // A whole number of up to seven digits is written as it is: its 16-digit
  // form has no more digits, so nothing is rounded, and it stands plain.
  if (magnitude < 10000000.0f &&
      static_cast<float>(static_cast<std::uint32_t>(magnitude)) == magnitude) {
    const std::uint32_t n = static_cast<std::uint32_t>(magnitude);
    if (n < kSmallWholeCount) return writeSmallWhole(n, out);
    const PackedDigits whole = digitCharacters(n);
    storeWord(out, whole.characters);
    return out + whole.count;
  }

  std::uint32_t digits;
  int lastExponent;  // the exponent of the last digit
  if (!sevenDigitsOfFraction(magnitude, digits, lastExponent))
    sevenDigitsFromSixteen(magnitude, digits, lastExponent);
  else if (fitsPointed(digits, lastExponent))
    return writePointed(digits, lastExponent, out);
  while (digits % 10 == 0) {
    digits /= 10;
    ++lastExponent;
  }

  // The pieces are stored eight bytes at a time; each store may reach past
  // its piece, and the next piece or the end of the buffer takes that up: no
  // store begins after the ninth character.
  const PackedDigits written = digitCharacters(digits);
  const int count = written.count;
  const int point = lastExponent + count;  // digits before the point when positive
  if (lastExponent >= -7 && point <= 7) {
    if (point >= count) {
      storeWord(out, written.characters);
      out += count;
      storeWord(out, everyDigitZero);
      out += point - count;
    } else if (point > 0) {
      storeWord(out, written.characters);
      out += point;
      *out++ = '.';
      storeWord(out, written.characters >> (8 * point));
      out += count - point;
    } else {
      *out++ = '.';
      storeWord(out, everyDigitZero);
      out += -point;
      storeWord(out, written.characters);
      out += count;
    }
  } else {
    *out++ = static_cast<char>(written.characters & 0xFF);
    if (count > 1) {
      *out++ = '.';
      storeWord(out, written.characters >> 8);
      out += count - 1;
    }
    *out++ = 'E';
    out = writeExponent(out, lastExponent + count - 1);
  }
  return out;
}

}  // namespace

std::size_t singleToChars(float value, char* text) {
  if (value == 0) {
    text[0] = ' ';
    text[1] = '0';
    return 2;
  }
  // Never formatted by the program; a plain word keeps the sign column.
  if (std::isnan(value)) {
    std::memcpy(text, " NAN", 4);
    return 4;
  }
  if (std::isinf(value)) {
    std::memcpy(text, value < 0 ? "-INF" : " INF", 4);
    return 4;
  }
  text[0] = value < 0 ? '-' : ' ';
  return static_cast<std::size_t>(writeMagnitude(std::fabs(value), text + 1) - text);
}

namespace {

// singleToTrimmedChars for any value, by the general steps; out of line, so
// that the quick paths need no registers of their own.
[[gnu::noinline]] std::size_t trimmedCharsInGeneral(float value, char* text) {
  if (value == 0 || !std::isfinite(value)) {
    char full[kSingleTextSize];
    const std::size_t length = singleToChars(value, full);
    const std::size_t blank = full[0] == ' ' ? 1 : 0;
    std::memcpy(text, full + blank, length - blank);
    return length - blank;
  }
  char* out = text;
  if (value < 0) *out++ = '-';
  return static_cast<std::size_t>(writeMagnitude(std::fabs(value), out) - text);
}

}  // namespace

std::size_t singleToTrimmedChars(float value, char* text) {
  // The numbers of a coordinate, without the general tests: the same text
  // as writeMagnitude's. Degrees and minutes (zero and -0 write "0" as the
  // sign column's blank goes), then seconds.
  if (value >= 0 && value < kSmallWholeCount) {
    const std::uint32_t n = static_cast<std::uint32_t>(value);
    if (static_cast<float>(n) == value)
      return static_cast<std::size_t>(writeSmallWhole(n, text) - text);
    std::uint32_t digits;
    int lastExponent;
    if (sevenDigitsOfFraction(value, digits, lastExponent) && fitsPointed(digits, lastExponent))
      return static_cast<std::size_t>(writePointed(digits, lastExponent, text) - text);
  }
  return trimmedCharsInGeneral(value, text);
}

Text singleToText(float value) {
  char text[kSingleTextSize];
  return Text(text, singleToChars(value, text));
}

namespace {

// The characters a decimal number passes over wherever they stand in it.
bool isNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What the leading skip passes over (no CR).
bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Most characters of a text that take part in its number.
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

// The "+" or "-" at the cursor, taken when there is one: whether there was
// one, and in `negative` whether it was "-".
inline bool takeSign(Cursor& cursor, bool& negative) {
  negative = cursor.peek() == '-';
  if (!negative && cursor.peek() != '+') return false;
  ++cursor.pos;
  return true;
}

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
  bool negative;
  const bool hasSign = takeSign(cursor, negative);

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

// Every whole number up to 2^53 and every power of ten up to 10^22 is an
// exact Double.
constexpr std::uint64_t kExactWholeLimit = std::uint64_t{1} << 53;
constexpr int kExactTenLimit = 22;
constexpr double kExactTens[kExactTenLimit + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// The kept significant digits of a decimal mantissa and where they stand.
struct DecimalDigits {
  char kept[kKeptDigits];
  int keptCount = 0;
  std::uint64_t keptValue = 0;  // the kept digits as a whole number (below 10^19)
  int scale = 0;                // the power of ten of the last kept digit, before the exponent
  int fractionDigits = 0;       // every digit written after the point
  bool hasPoint = false;
  bool hasExponent = false;
  bool fullyKept = true;  // no significant digit was dropped
};

// The kept digits times ten to the power `exponent`, rounded once to the
// nearest Double; beyond the Double range error 6, below it zero.
double decimalValue(const DecimalDigits& digits, int exponent) {
  const int power = digits.scale + exponent;
  // The kept digits and the power of ten are both exact Doubles: one
  // multiplication or division rounds the exact product or quotient once.
  if (digits.keptValue <= kExactWholeLimit && power >= -kExactTenLimit && power <= kExactTenLimit) {
    const double whole = static_cast<double>(digits.keptValue);
    return power >= 0 ? whole * kExactTens[power] : whole / kExactTens[-power];
  }
  char canonical[kKeptDigits + 16];
  char* out = std::copy(digits.kept, digits.kept + digits.keptCount, canonical);
  *out++ = 'e';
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

// The mantissa: digits with at most one point, blanks passed over; the
// first kKeptDigits significant digits kept, the others still moving the
// point.
inline void readMantissa(Cursor& cursor, DecimalDigits& digits, bool& tookAny) {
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
        digits.keptValue = digits.keptValue * 10 + static_cast<std::uint64_t>(c - '0');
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
      return;  // a second point ends the mantissa as any other character does
    }
  }
}

// The exponent after an "E" or "D" (either case): its sign and digits, its
// magnitude held at kExponentLimit; 0 without the letter, or without digits
// after it. Notes the letter in digits.hasExponent.
inline int readExponent(Cursor& cursor, DecimalDigits& digits, bool& tookAny) {
  skipNumberBlanks(cursor);
  const int letter = upperOf(cursor.peek());
  if (letter != 'E' && letter != 'D') return 0;
  tookAny = true;
  digits.hasExponent = true;
  ++cursor.pos;
  skipNumberBlanks(cursor);
  bool negative;
  takeSign(cursor, negative);
  int exponent = 0;
  for (;;) {
    skipNumberBlanks(cursor);
    if (!isDigit(cursor.peek())) break;
    exponent = exponent * 10 + (cursor.peek() - '0');
    if (exponent > kExponentLimit) exponent = kExponentLimit;
    ++cursor.pos;
  }
  return negative ? -exponent : exponent;
}

// The type mark after a decimal number, taken when there is one; a "%", "&"
// or "@" whose condition the number does not meet raises error 13.
inline void takeTypeMark(Cursor& cursor, const DecimalDigits& digits, bool negative, double value) {
  const bool whole = !digits.hasPoint && !digits.hasExponent;
  switch (cursor.peek()) {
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
}

double readDecimalNumber(Cursor& cursor, bool& tookAny) {
  DecimalDigits digits;
  skipNumberBlanks(cursor);
  bool negative;
  if (takeSign(cursor, negative)) tookAny = true;
  readMantissa(cursor, digits, tookAny);
  const int exponent = readExponent(cursor, digits, tookAny);
  skipNumberBlanks(cursor);

  // A mantissa of zeros is +0 whatever its sign and exponent.
  double value = 0;
  if (digits.keptCount > 0) {
    value = decimalValue(digits, exponent);
    if (negative) value = -value;  // an underflowed zero keeps its sign
  }
  if (tookAny) takeTypeMark(cursor, digits, negative, value);
  return value;
}

// A plain number, digits with at most one point and nothing before or after
// them, as every coordinate piece is: read by the same rule without its
// general steps. False for any other text, and for one too long for the
// exact fast path.
bool readPlainNumber(std::string_view text, double& value) {
  std::uint64_t kept = 0;
  int keptCount = 0;
  int scale = 0;
  bool point = false;
  for (const char c : text) {
    if (isDigit(c)) {
      if (point) --scale;
      if (keptCount == 0 && c == '0') continue;  // a leading zero keeps only its place
      if (keptCount == kKeptDigits) return false;
      kept = kept * 10 + static_cast<std::uint64_t>(c - '0');
      ++keptCount;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (kept > kExactWholeLimit || scale < -kExactTenLimit) return false;
  value = static_cast<double>(kept) / kExactTens[-scale];
  return true;
}

}  // namespace

NumberReading readLeadingNumber(std::string_view text, std::size_t window) {
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(text[start])) ++start;
  Cursor cursor{text.substr(start, window)};

  NumberReading reading;
  // The pieces of a coordinate: a plain number of up to eight characters,
  // all its bytes looked at at once (the same value as readPlainNumber).
  const std::size_t length = text.size();
  if (length - 1 < 8 && detail::readShortPiece(loadShort(text.data(), length) << (8 * (8 - length)),
                                               length, reading.value)) {
    reading.used = length;
    return reading;
  }
  if (!cursor.text.empty() && cursor.text.size() == text.size() - start &&
      readPlainNumber(cursor.text, reading.value)) {
    reading.used = text.size();
    return reading;
  }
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

float readSingle(std::string_view text) { return storeSingle(textToNumber(text)); }

float readSingleSlowly(std::string_view text) { return storeSingle(textToNumber(text)); }

bool readNumberAnswer(std::string_view answer, float& value) {
  // The whole answer is open to the rule, not only the window of a text.
  const NumberReading reading = readLeadingNumber(answer, answer.size());
  const float stored = storeSingle(reading.value);
  for (std::size_t i = reading.used; i < answer.size(); ++i)
    if (!isLeadingBlank(answer[i])) return false;
  value = stored;
  return true;
}

}  // namespace tavrin
