// Reading, moving and writing a scenery's Header box and LatRange band.
#include "rewrite/scenery_bounds.h"

#include <cmath>

#include "rewrite/keywords.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

using Extended = long double;

// Whole number on purpose: the divisions in boundText and the limits in boxOnGlobe stay in exact
// integers, 324000 seconds for 90 degrees and 648000 for 180.
constexpr long long kSecondsPerDegree = 3600;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A field of a bound: digits, and in the last field perhaps a point and more
// digits. Longer fields than this are no coordinate of any scenery.
constexpr std::size_t kLongestField = 24;

bool readField(std::string_view field, bool last, double& value) {
  // An empty field comes from a bare mark ("N"), a trailing colon ("48:") or two colons in a row,
  // and makes the whole bound unreadable.
  if (field.empty() || field.size() > kLongestField) return false;
  bool digit = false;
  bool point = false;
  for (const char c : field) {
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.' && last && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Reached without a digit only by a lone point; "5." and ".5" both pass.
  if (!digit) return false;
  // Plain digits with at most one point: the number reading takes them whole
  // and raises nothing.
  value = textToNumber(field);
  return true;
}

// Whether the word is `name` in any letter case.
bool isWord(std::string_view word, std::string_view name) {
  // Equal lengths keep name[i] in range and stop a mere prefix from matching. Only `word` is
  // folded, so `name` must already be lower-case.
  if (word.size() != name.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lowered(word[i]) != name[i]) return false;
  return true;
}

// The axis of a bound by its place among the bounds: a Header's first two
// are latitudes, its last two longitudes; a LatRange's are latitudes.
BoundAxis axisOfWord(bool header, std::size_t index) {
  return header && index >= 2 ? BoundAxis::longitude : BoundAxis::latitude;
}

}  // namespace

bool readBound(std::string_view word, BoundAxis axis, double& seconds) {
  bool negative = false;
  if (!word.empty()) {
    const char mark = lowered(word.front());
    const bool latitude = axis == BoundAxis::latitude;
    // A mark of the other axis is left in the word, where readField rejects it as no digit: "E10"
    // is no latitude. Just one mark is removed, so "--5" fails the same way.
    if ((latitude && (mark == 'n' || mark == 's')) || (!latitude && (mark == 'e' || mark == 'w')) ||
        mark == '+' || mark == '-') {
      negative = mark == 's' || mark == 'w' || mark == '-';
      word.remove_prefix(1);
    }
  }
  double fields[3] = {};
  std::size_t count = 0;
  while (count < 3) {
    const std::size_t colon = word.find(':');
    // Without a colon the rest of the word is the last field, the one place a decimal point is
    // allowed: "48:39.5" reads, "48.5:39" does not.
    const bool last = colon == std::string_view::npos;
    if (!readField(word.substr(0, colon), last, fields[count])) return false;
    ++count;
    if (last) break;
    word.remove_prefix(colon + 1);
    if (count == 3) return false;  // a fourth field
  }
  if (count > 1 && fields[1] >= 60) return false;
  if (count > 2 && fields[2] >= 60) return false;
  // "48:39.5" gives 48 * 3600 + 39.5 * 60 = 175170; fields not given stay 0.
  const Extended total = Extended{fields[0]} * 3600.0L + Extended{fields[1]} * 60.0L + fields[2];
  const Extended limit = axis == BoundAxis::latitude ? 90.0L * 3600.0L : 180.0L * 3600.0L;
  // The magnitude is tested before the sign is applied, so one limit serves both hemispheres:
  // 90:0:0 passes, 90:0:1 does not. `seconds` is written only after every test has passed.
  if (total > limit) return false;
  seconds = static_cast<double>(negative ? -total : total);
  return true;
}

std::string boundText(long long wholeSeconds, BoundAxis axis) {
  const bool latitude = axis == BoundAxis::latitude;
  std::string text(1, wholeSeconds < 0 ? (latitude ? 'S' : 'W') : (latitude ? 'N' : 'E'));
  // The mark already carries the sign, so the parts are taken from the magnitude: -44115 gives
  // 44115 / 3600 = 12, 915 / 60 = 15 and 44115 % 60 = 15, written S12:15:15.
  const long long magnitude = wholeSeconds < 0 ? -wholeSeconds : wholeSeconds;
  text += std::to_string(magnitude / kSecondsPerDegree);
  text += ':';
  text += std::to_string(magnitude % kSecondsPerDegree / 60);
  text += ':';
  text += std::to_string(magnitude % 60);
  return text;
}

SceneryBounds readSceneryBounds(std::string_view line) {
  SceneryBounds bounds;
  const std::size_t comment = line.find(';');
  // With no semicolon `comment` is npos and the whole line is code. The code starts at offset 0 of
  // the line, so the offsets stored in the bound words hold for the line too, as replaceBounds
  // needs.
  const std::string_view code = line.substr(0, comment);
  std::size_t at = 0;
  while (at < code.size() && isBlank(code[at])) ++at;
  std::size_t wordEnd = at;
  while (wordEnd < code.size() && !isBlank(code[wordEnd]) && code[wordEnd] != '(') ++wordEnd;
  const std::string_view word = code.substr(at, wordEnd - at);
  const bool header = isWord(word, keywordOf(kHeader).lowered);
  if (!header && !isWord(word, keywordOf(kLatRange).lowered)) return bounds;
  at = wordEnd;
  while (at < code.size() && isBlank(code[at])) ++at;
  if (at >= code.size() || code[at] != '(') return bounds;
  ++at;

  // The words inside the parentheses, each ended by a blank, a TAB or the
  // closing parenthesis.
  const std::size_t wanted = header ? 4 : 2;
  std::size_t found = 0;
  bool typeSkipped = !header;
  bool crossing = false;
  bool readable = true;
  while (found < wanted) {
    while (at < code.size() && isBlank(code[at])) ++at;
    // The list ended early; `found` stays below `wanted` and the bounds come out unreadable unless
    // a star was seen.
    if (at >= code.size() || code[at] == ')') break;
    const std::size_t begin = at;
    while (at < code.size() && !isBlank(code[at]) && code[at] != ')') ++at;
    const std::string_view text = code.substr(begin, at - begin);
    if (!typeSkipped) {
      typeSkipped = true;
      continue;
    }
    // The place is stored and the word counted even when its value cannot be read, so the scan
    // goes on and still sees a star in a later word.
    BoundWord& bound = bounds.word[found];
    bound.begin = begin;
    bound.end = at;
    if (text.find('*') != std::string_view::npos) crossing = true;
    if (!readBound(text, axisOfWord(header, found), bound.seconds)) readable = false;
    ++found;
  }
  // Tested first because a word with a star also fails readBound and would otherwise be reported
  // as unreadable.
  if (crossing)
    bounds.kind = BoundsKind::crossesDateLine;
  else if (found < wanted || !readable)
    bounds.kind = BoundsKind::unreadable;
  else
    bounds.kind = header ? BoundsKind::header : BoundsKind::latitudeBand;
  return bounds;
}

WholeSecondBox enclosingBox(const SecondsPoint* points, std::size_t count) {
  // Starting from the first point rather than from 0 keeps the box from being stretched to the
  // equator or the zero meridian.
  double north = points[0].latitude, south = points[0].latitude;
  double east = points[0].longitude, west = points[0].longitude;
  for (std::size_t i = 1; i < count; ++i) {
    north = std::fmax(north, points[i].latitude);
    south = std::fmin(south, points[i].latitude);
    east = std::fmax(east, points[i].longitude);
    west = std::fmin(west, points[i].longitude);
  }
  WholeSecondBox box;
  // Rounding goes by direction, not by magnitude: a north of -10.5 becomes -10, a south of -10.5
  // becomes -11.
  box.north = static_cast<long long>(std::ceil(north));
  box.south = static_cast<long long>(std::floor(south));
  box.east = static_cast<long long>(std::ceil(east));
  box.west = static_cast<long long>(std::floor(west));
  return box;
}

bool boxOnGlobe(const WholeSecondBox& box) {
  constexpr long long latitudeLimit = 90 * kSecondsPerDegree;
  constexpr long long longitudeLimit = 180 * kSecondsPerDegree;
  // One test for each side is enough because enclosingBox gives north no lower than south and east
  // no lower than west.
  return box.north <= latitudeLimit && box.south >= -latitudeLimit && box.east <= longitudeLimit &&
         box.west >= -longitudeLimit;
}

PointRead pointOfSeconds(const SecondsPoint& seconds) {
  // Splits the magnitude and leaves the sign to the south and west flags: -44115.25 becomes 12, 15
  // and 15.25 with the flag set. Zero counts as north and east, as in boundText.
  const auto split = [](double total) {
    const Extended magnitude = std::fabs(Extended{total});
    const Extended degrees = std::floor(magnitude / 3600.0L);
    const Extended minutes = std::floor((magnitude - degrees * 3600.0L) / 60.0L);
    const Extended rest = magnitude - degrees * 3600.0L - minutes * 60.0L;
    return DmsValue{storeSingle(degrees), storeSingle(minutes), storeSingle(rest)};
  };
  PointRead point;
  point.latitude = split(seconds.latitude);
  point.longitude = split(seconds.longitude);
  point.south = seconds.latitude < 0;
  point.west = seconds.longitude < 0;
  return point;
}

SecondsPoint secondsOfPoint(const PointRead& point) {
  const auto total = [](const DmsValue& value, bool negative) {
    const Extended magnitude =
        (Extended{value.degrees} * 60.0L + value.minutes) * 60.0L + value.seconds;
    return static_cast<double>(negative ? -magnitude : magnitude);
  };
  return {total(point.latitude, point.south), total(point.longitude, point.west)};
}

bool moveHeaderBox(const RewriteChain& chain, const SceneryBounds& header, WholeSecondBox& moved) {
  const double north = header.word[0].seconds, south = header.word[1].seconds;
  const double east = header.word[2].seconds, west = header.word[3].seconds;
  // The corners rely on the word order of a Header: north, south, east, west. The extremes are
  // sought only after the move, so no corner is assumed to remain the outermost one.
  const SecondsPoint corners[] = {{north, east}, {north, west}, {south, east}, {south, west}};
  SecondsPoint shifted[4];
  for (std::size_t i = 0; i < 4; ++i) {
    ShiftWorking working;
    shifted[i] = secondsOfPoint(shiftPoint(chain, pointOfSeconds(corners[i]), working));
  }
  const WholeSecondBox box = enclosingBox(shifted, 4);
  if (!boxOnGlobe(box)) return false;
  moved = box;
  return true;
}

bool moveLatitudeBand(const SceneryBounds& band, float northShift, long long& bottom,
                      long long& top) {
  const Extended movedBottom = Extended{band.word[0].seconds} + northShift;
  const Extended movedTop = Extended{band.word[1].seconds} + northShift;
  const Extended limit = 90.0L * 3600.0L;
  const Extended low = std::fmin(movedBottom, movedTop);
  const Extended high = std::fmax(movedBottom, movedTop);
  // Testing before rounding is enough: the limit is a whole number, so rounding outward cannot
  // carry a value past it.
  if (low < -limit || high > limit) return false;
  // The band keeps the order its words had.
  const bool ordered = movedBottom <= movedTop;
  const long long lowWhole = static_cast<long long>(std::floor(low));
  const long long highWhole = static_cast<long long>(std::ceil(high));
  // Bounds of 172800 and 176400 moved by 10.5 give 172810 and 176411. Had the line named the
  // higher one first, `bottom` would get 176411 and `top` 172810, so each value returns to its own
  // word while the band still widens outward.
  bottom = ordered ? lowWhole : highWhole;
  top = ordered ? highWhole : lowWhole;
  return true;
}

// `bounds` must have been read from this same `line`, with its words in ascending order, since
// each piece copied runs from the end of one word to the start of the next.
std::string replaceBounds(std::string_view line, const SceneryBounds& bounds,
                          const long long* values, std::size_t count) {
  std::string out;
  // Only an estimate of the growth; the string still grows if the new words need more.
  out.reserve(line.size() + 8 * count);
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const BoundWord& word = bounds.word[i];
    out.append(line.substr(from, word.begin - from));
    // Every kind but a Header is written with latitude marks.
    out += boundText(values[i], axisOfWord(bounds.kind == BoundsKind::header, i));
    from = word.end;
  }
  // Carries over the closing parenthesis, any further words and the comment after a semicolon.
  out.append(line.substr(from));
  return out;
}

}  // namespace tavrin
