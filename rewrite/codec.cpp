// Coordinate text codec: reads the six numbers of a located pair from its
// pieces and writes the shifted numbers back in the program's own form.
//
// It runs for every statement of files of hundreds of megabytes, so a
// rewriter run reads the numbers straight from the line and writes the new
// line in one pass, without a text per piece. Every edit keeps the limits
// and errors of the text operations it stands for; the stages one by one
// that it equals, with a text per piece, are the step chain of
// tests/support/step_chain.h.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "rewrite/codec_steps.h"
#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/byte_search.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

float readPiece(std::string_view text) { return readSingle(text); }

// How many of the longitude's degree digits come off the end of lonPrefix:
// by the value read rather than by the digits written ('E011' keeps 'E0').
// `endsInZero`: lonPrefix's last character is '0'.
int degreeDigitsToRemove(float degrees, bool endsInZero) {
  if (degrees > 99) return 3;
  if (degrees > 9 && degrees < 100) return 2;
  if (degrees > 0 && degrees < 10) return 1;
  // Zero degrees: one zero digit makes room for the new degrees, so that
  // 'E000' keeps its width instead of growing by a zero on every rewrite.
  if (degrees == 0 && endsInZero) return 1;
  return 0;
}

// A minutes or seconds text below 1 in magnitude that singleToText wrote in
// exponent form ("9.863281E-02"), at [text, end), rewritten in place in the
// plain form of the same digits, cut after the seventh place behind the
// point (".0986328"). Gives the end.
char* plainSmallFraction(char* text, char* end) {
  const char* mark = std::find(text, end, 'E');
  if (mark == end) return end;
  char digits[8];
  std::size_t count = 0;
  const char* at = text;
  const bool negative = *at == '-';
  if (negative) ++at;
  for (; at < mark; ++at)
    if (*at != '.') digits[count++] = *at;
  // The exponent of the first digit: always negative here, two digits.
  const int exponent = (mark[2] - '0') * 10 + (mark[3] - '0');
  char* out = text;
  if (negative) *out++ = '-';
  *out++ = '.';
  for (int place = 1; place <= 7; ++place) {
    const int digit = place - exponent;  // which digit stands there; below 0 a zero
    if (digit >= static_cast<int>(count)) break;
    *out++ = digit < 0 ? '0' : digits[digit];
  }
  return out;
}

// A number as the program writes it, without the sign column's blank, put
// at `out` (with room for kSingleTextSize characters). Minutes and seconds
// (`minutesOrSeconds`) get the "0" that singleToText leaves out before the
// point of a fraction, and are never written in exponent form: below 0.1 in
// magnitude (the only ones that can be) plainSmallFraction takes it back to
// plain. Gives the end.
char* putNumber(char* out, float value, bool minutesOrSeconds) {
  if (minutesOrSeconds && value > 0 && value < 1) *out++ = '0';
  char* const end = out + singleToTrimmedChars(value, out);
  if (minutesOrSeconds && std::fabs(value) < 0.1f) [[unlikely]]
    return plainSmallFraction(out, end);
  return end;
}

// Seconds keep at most four decimals, cut rather than rounded: first to six
// characters when the point stands second, then to seven. Gives the end.
[[gnu::always_inline]] inline char* putSeconds(char* out, float value) {
  char* const end = putNumber(out, value, true);
  const std::size_t length = static_cast<std::size_t>(end - out);
  // Six when the point stands second (a text of one character has no
  // second one: its length stays), else seven.
  const std::size_t limit = out[0] != '.' && out[1] == '.' ? 6 : 7;
  return out + std::min(length, limit);
}

// memmove of a line's tail, which a new part of another width moves by a
// few places: up to 32 bytes by loads that all come before the stores, as
// overlapping words or chunks; longer ones by memmove.
void moveTail(char* to, const char* from, std::size_t count) {
  if (count >= 16 && count <= 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), last);
  } else if (count >= 8 && count < 16) {
    const std::uint64_t first = loadWord(from), last = loadWord(from + count - 8);
    std::memcpy(to, &first, 8);
    std::memcpy(to + count - 8, &last, 8);
  } else if (count >= 1 && count < 8) {
    const std::uint64_t bytes = loadShort(from, count);
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<char>(bytes >> (8 * i));
  } else if (count > 32) {
    std::memmove(to, from, count);
  }
}

bool isLongitudeMark(char first) {
  return first == 'E' || first == 'W' || first == '+' || first == '-';
}

// Where the longitude's seconds text ends for its reading: at its first TAB
// that follows a character other than a blank or a TAB, so that a TAB in
// front of the digits is still skipped by the reading.
std::size_t secondsTextEnd(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t tab = text.find('\t', i);
  return tab == std::string_view::npos ? text.size() : tab;
}

}  // namespace

// The same steps out of line, for the stages one by one (rewrite/codec_steps.h).
bool codec::isLongitudeMark(char first) { return tavrin::isLongitudeMark(first); }

int codec::degreeDigitsToRemove(float degrees, bool endsInZero) {
  return tavrin::degreeDigitsToRemove(degrees, endsInZero);
}

char* codec::putNumber(char* out, float value, bool minutesOrSeconds) {
  return tavrin::putNumber(out, value, minutesOrSeconds);
}

char* codec::putSeconds(char* out, float value) { return tavrin::putSeconds(out, value); }

SecondsReading readLongitudeSeconds(std::string_view text) {
  const NumberReading reading = readLeadingNumber(text.substr(0, secondsTextEnd(text)));
  return {storeSingle(reading.value), reading.used};
}

// --- A rewriter run straight on the line ---
//
// The same as locatePieces, decodePieces, shiftPosition and encodePieces of
// the step chain in turn (the plain rule), with the pieces left as spans of
// the line.

namespace {

// The last `count` characters (or all) of the longitude prefix as decodePieces
// has it before the degrees come off: the mark "E" when added, then the
// line's [begin, end).
std::string_view lastOfMarkedPrefix(std::string_view line, bool markAdded, LineSpan span,
                                    std::size_t count, char (&spare)[4]) {
  const std::size_t own = span.end - span.begin;
  if (!markAdded || count <= own)
    return line.substr(span.end - std::min(count, own), std::min(count, own));
  // The mark is part of it: at most three characters, put together.
  spare[0] = 'E';
  std::memcpy(spare + 1, line.data() + span.begin, own);
  return {spare, own + 1};
}

// marksHemisphere of the last five characters (or all) of the span's text:
// their bytes tested for either mark at once, a byte equal to a mark being
// a zero byte of the word XORed with it.
bool spanMarksHemisphere(std::string_view line, LineSpan span, char first, char second) {
  const std::size_t count = std::min<std::size_t>(span.end - span.begin, 5);
  if (count == 0) return false;
  const std::uint64_t word = span.end >= 8
                                 ? loadWord(line.data() + span.end - 8) >> (8 * (8 - count))
                                 : loadShort(line.data() + span.end - count, count);
  // The bytes above the characters are zeros, which no mark is.
  auto holds = [word](char mark) {
    return zeroBytes(word ^ everyByte(static_cast<unsigned char>(mark))) != 0;
  };
  return holds(first) || holds(second);
}

}  // namespace

bool LinePrefixes::latitudeSouth() const {
  return spanMarksHemisphere(line, places.latPrefix, 'S', '-');
}

bool LinePrefixes::longitudeWest() const {
  // The prefix is a blank, the added mark and the kept characters; neither
  // the blank nor the mark "E" is a mark of the west.
  return spanMarksHemisphere(line, lon.kept, 'W', '-');
}

void LinePrefixes::flipLatitude() {
  assignText(flippedLatPrefix, places.latPrefix.of(line));
  flipLatitudeMark(flippedLatPrefix);
  latFlipped = true;
}

void LinePrefixes::flipLongitude() {
  try {
    flippedLonPrefix.assign(lon.markAdded ? " E" : " ");
    flippedLonPrefix.append(lon.kept.of(line));
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
  flipLongitudeMark(flippedLonPrefix);
  lonFlipped = true;
}

namespace {

// Where decodePieces' reading of a located pair leaves the line: how many
// characters of the latitude's prefix are its degrees, and where the text
// begins that the longitude seconds' reading did not take (it stays behind
// the new seconds).
struct PairReading {
  std::size_t latWidth;
  std::size_t keptFrom;
};

// decodePieces for the numbers but the longitude's degrees, each read where
// it stands in the line.
[[gnu::always_inline]] inline PairReading readPairNumbers(std::string_view line,
                                                          const PairPlaces& places,
                                                          DmsValue& latitude, DmsValue& longitude) {
  auto readSpan = [line](LineSpan span) __attribute__((always_inline)) {
    return readSingleInLine(line, span.begin, span.end);
  };
  const std::size_t latEnd = places.latPrefix.end;
  PairReading reading{latitudeDegreeWidth(places.latPrefix.of(line)), places.lonSeconds.end};
  latitude.degrees = readSpan({latEnd - std::min(latEnd, reading.latWidth), latEnd});
  latitude.minutes = readSpan(places.latMinutes);
  latitude.seconds = readSpan(places.latSeconds);
  longitude.minutes = readSpan(places.lonMinutes);
  // A plain number is taken whole.
  if (!readPlainSingleInLine(line, places.lonSeconds.begin, places.lonSeconds.end,
                             longitude.seconds)) [[unlikely]] {
    const SecondsReading seconds = readLongitudeSeconds(places.lonSeconds.of(line));
    longitude.seconds = seconds.value;
    reading.keptFrom = places.lonSeconds.begin + seconds.keptFrom;
  }
  return reading;
}

// decodePieces for the longitude's prefix: its blanks trimmed, the mark "E"
// added when it has none, the degrees read into `degrees` and taken off by
// their value; gives what is left, without copying it.
[[gnu::always_inline]] inline LonPrefixPlaces readLongitudePrefix(std::string_view line,
                                                                  LineSpan own, float& degrees) {
  LonPrefixPlaces lon;
  while (own.begin < own.end && line[own.begin] == ' ') ++own.begin;
  lon.markAdded = own.begin == own.end || !isLongitudeMark(line[own.begin]);
  const std::size_t marked = own.end - own.begin + (lon.markAdded ? 1 : 0);
  if (marked > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  char spare[4];
  if (endsInOneDigit(own.of(line))) {
    // One digit alone is the degrees (the added mark is no digit).
    degrees = static_cast<float>(line[own.end - 1] - '0');
  } else if (marked > 3 && own.end - own.begin >= 3) {
    // Three degree characters of the line: when they are a plain number the
    // two before them are one too, which reads without an error, and its
    // value gives way to the three; so only the three are read.
    if (!readPlainSingleInLine(line, own.end - 3, own.end, degrees)) {
      degrees = readSingleInLine(line, own.end - 2, own.end);
      degrees = readSingleInLine(line, own.end - 3, own.end);
    }
  } else {
    degrees = readPiece(lastOfMarkedPrefix(line, lon.markAdded, own, 2, spare));
    if (marked > 3) degrees = readPiece(lastOfMarkedPrefix(line, lon.markAdded, own, 3, spare));
  }
  // The marked prefix's last character: the line's, or the mark added to none.
  const bool endsInZero = own.end > own.begin && line[own.end - 1] == '0';
  const std::size_t removed = static_cast<std::size_t>(degreeDigitsToRemove(degrees, endsInZero));
  if (removed > marked) raiseError(5);
  // What is left of the marked prefix: the mark goes only with the last digit.
  const std::size_t left = marked - removed;
  if (left + 1 > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);  // the blank in front
  if (lon.markAdded && left == 0) lon.markAdded = false;
  lon.kept = {own.begin, own.begin + left - (lon.markAdded ? 1 : 0)};
  return lon;
}

}  // namespace

LonPrefixPlaces readLocatedPair(std::string_view line, const PairPlaces& places, DmsValue& latitude,
                                DmsValue& longitude) {
  readPairNumbers(line, places, latitude, longitude);
  return readLongitudePrefix(line, places.lonPrefix, longitude.degrees);
}

bool spanMarksEither(std::string_view line, LineSpan span, char first, char second) {
  return spanMarksHemisphere(line, span, first, second);
}

namespace {

// The part of the line that changes, as encodePieces writes it: from the
// latitude's degrees (from the line's start when its mark was flipped) to
// the longitude's seconds, in the chain's spare store, and where each piece
// ends in it.
struct ChangedPart {
  std::size_t from;  // where it goes in the line
  char* start;
  std::size_t written;
  char* ends[6];
};

[[gnu::always_inline]] inline ChangedPart writeChangedPart(RewriteChain& chain,
                                                           const LinePrefixes& prefixes,
                                                           std::size_t latWidth) {
  const std::string_view line = prefixes.line;
  const DmsValue& latitude = chain.latitude;
  const DmsValue& longitude = chain.longitude;
  const std::string_view latPrefix = prefixes.latFlipped
                                         ? std::string_view(prefixes.flippedLatPrefix)
                                         : prefixes.places.latPrefix.of(line);
  // The latitude's degree characters give way to the new degrees (a flipped
  // prefix keeps them, and so their width).
  if (latPrefix.size() < latWidth) raiseError(5);
  const std::string_view latHead = latPrefix.substr(0, latPrefix.size() - latWidth);
  ChangedPart part;
  part.from = prefixes.latFlipped ? 0 : latHead.size();
  const LonPrefixPlaces& lon = prefixes.lon;
  const std::string_view lonKept = lon.kept.of(line);
  const std::size_t lonHead = prefixes.lonFlipped ? prefixes.flippedLonPrefix.size()
                                                  : 1 + (lon.markAdded ? 1 : 0) + lonKept.size();
  // Six numbers, the seconds cut to seven characters, and five separators.
  constexpr std::size_t kNumbersRoom = 4 * (kSingleTextSize + 1) + 2 * 7 + 5;
  // The spare store only grows, so that it is not filled anew for every line.
  Text& built = chain.spareLine;
  const std::size_t room = latHead.size() - part.from + lonHead + kNumbersRoom + kSingleTextSize;
  if (built.size() < room) {
    try {
      built.resize(room);
    } catch (const std::bad_alloc&) {
      raiseError(14);
    }
  }
  part.start = built.data();
  char* out = part.start;
  auto put = [&out](std::string_view text) {
    copyBytes(out, text.data(), text.size());
    out += text.size();
  };
  put(latHead.substr(part.from));
  part.ends[0] = out = putNumber(out, latitude.degrees, false);
  *out++ = ':';
  part.ends[1] = out = putNumber(out, latitude.minutes, true);
  *out++ = ':';
  part.ends[2] = out = putSeconds(out, latitude.seconds);
  *out++ = ' ';
  if (prefixes.lonFlipped) {
    put(prefixes.flippedLonPrefix);
  } else {
    *out++ = ' ';
    if (lon.markAdded) *out++ = 'E';
    put(lonKept);
  }
  part.ends[3] = out = putNumber(out, longitude.degrees, false);
  *out++ = ':';
  part.ends[4] = out = putNumber(out, longitude.minutes, true);
  *out++ = ':';
  part.ends[5] = out = putSeconds(out, longitude.seconds);
  part.written = static_cast<std::size_t>(out - part.start);
  return part;
}

// Puts the changed part in place of the line's [part.from, keptFrom): the
// line's head, the kept text and the tail stay where they are or move as a
// whole. A line too long for a text is refused (error 5) before the old
// line is touched.
[[gnu::always_inline]] inline void putChangedPart(Text& line, const ChangedPart& part,
                                                  std::size_t keptFrom) {
  const std::size_t from = part.from;
  const std::size_t written = part.written;
  const std::size_t restSize = line.size() - keptFrom;
  const std::size_t length = from + written + restSize;
  if (length > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  const std::size_t replaced = keptFrom - from;
  if (written == replaced) {
    // Mostly the numbers keep their widths: the new part over the old one.
    copyBytes(line.data() + from, part.start, written);
  } else if (written < replaced) {
    // Narrower (a leading zero dropped): the rest moves up, then the line
    // is cut, which keeps its store.
    char* const data = line.data();
    moveTail(data + from + written, data + keptFrom, restSize);
    copyBytes(data + from, part.start, written);
    line.resize(length);
  } else if (length <= line.capacity()) {
    // Wider, within the store: the line grows, the rest moves down.
    line.resize(length);
    char* const data = line.data();
    moveTail(data + from + written, data + keptFrom, restSize);
    copyBytes(data + from, part.start, written);
  } else {
    try {
      line.replace(from, replaced, part.start, written);
    } catch (const std::bad_alloc&) {
      raiseError(14);
    }
  }
}

// The pieces as encodePieces leaves them: the parts of the new line between
// its separators, the kept text with the longitude's seconds.
void keepPieces(RewriteChain& chain, const ChangedPart& part, std::size_t keptSize) {
  CoordinatePieces& p = chain.pieces;
  const std::string_view whole = chain.workLine;
  auto at = [&](const char* end) { return part.from + static_cast<std::size_t>(end - part.start); };
  auto cut = [&](Text& piece, std::size_t begin, std::size_t end) {
    assignText(piece, whole.substr(begin, end - begin));
  };
  cut(p.latPrefix, 0, at(part.ends[0]));
  cut(p.latMinutesText, at(part.ends[0]) + 1, at(part.ends[1]));
  cut(p.latSecondsText, at(part.ends[1]) + 1, at(part.ends[2]));
  cut(p.lonPrefix, at(part.ends[2]) + 1, at(part.ends[3]));
  cut(p.lonMinutesText, at(part.ends[3]) + 1, at(part.ends[4]));
  cut(p.lonSecondsText, at(part.ends[4]) + 1, at(part.ends[5]) + keptSize);
  assignText(p.tail, whole.substr(chain.tailBegin));
}

}  // namespace

void rewriteLocatedPair(RewriteChain& chain, const PairPlaces& places) {
  const std::string_view line = chain.workLine;
  // decodePieces, reading each piece where it stands.
  const PairReading reading = readPairNumbers(line, places, chain.latitude, chain.longitude);
  const LonPrefixPlaces lon = readLongitudePrefix(line, places.lonPrefix, chain.longitude.degrees);
  if (chain.referenceRun == 1) {
    chain.referenceLatitudeRead = chain.latitude;
    chain.referenceLongitudeRead = chain.longitude;
  }

  Text flippedLatPrefix;
  Text flippedLonPrefix;
  LinePrefixes prefixes{line, places, lon, flippedLatPrefix, flippedLonPrefix};
  shiftWith(chain, chain.working, prefixes);

  // encodePieces: the changed part written aside, then put in place.
  const ChangedPart part = writeChangedPart(chain, prefixes, reading.latWidth);
  const std::size_t keptSize = places.tailBegin - reading.keptFrom;
  putChangedPart(chain.workLine, part, reading.keptFrom);
  chain.tailBegin = part.from + part.written + keptSize;
  chain.tailEnd = chain.workLine.size();
  if (chain.keepPieces) keepPieces(chain, part, keptSize);
}

}  // namespace tavrin
