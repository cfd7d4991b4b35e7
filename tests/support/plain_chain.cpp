/*
 * Moves the coordinate pair in a line of text by a north and an east shift and writes the line
 * back. The locator finds the pair by its colons and cuts the line into pieces, which are decoded
 * to degrees, minutes and seconds, shifted, and joined again in the same work line. All state
 * travels in one PlainChain, so each step relies on what the step before left there. The earth
 * radii and the reference point are read by every shift that is carried out, so setUpEarthModel
 * and a reference run have to come before the ordinary lines. Arithmetic runs in long double and
 * is narrowed at each store, where a NaN or an overflow raises an error.
 */
#include "tests/support/plain_chain.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rewrite/cosine.h"
#include "runtime/errors.h"
#include "tests/support/plain_number_text.h"
#include "tests/support/plain_text.h"

namespace tavrin::plain {

namespace {

using Extended = long double;

// --- Stores, as every stored value of the chain is made ---

float toSingle(Extended x) {
  // NaN is tested before the narrowing and infinity after it, because a finite long double such as
  // 1e39 becomes infinite only as a float.
  if (std::isnan(x)) raiseError(6);
  const float stored = static_cast<float>(x);
  if (std::isinf(stored)) raiseError(6);
  return stored;
}

double toDouble(Extended x) {
  if (std::isnan(x)) raiseError(6);
  const double stored = static_cast<double>(x);
  if (std::isinf(stored)) raiseError(6);
  return stored;
}

Extended divide(Extended a, Extended b) {
  // Tested before dividing: the quotient would otherwise be infinite or NaN and surface at the
  // next store as error 6 instead of 11.
  if (b == 0) raiseError(11);
  return a / b;
}

// A whole-number position handed to a text operation: 16 bits or error 6.
TextPos at(int position) {
  // Callers compute positions in int, so one that is too large is refused here rather than changed
  // by the cast.
  if (position < -32768 || position > 32767) raiseError(6);
  return static_cast<TextPos>(position);
}

bool isDigitText(std::string_view character) {
  // The length test comes first, so character[0] is never read from an empty text.
  return textLength(character) == 1 && character[0] >= '0' && character[0] <= '9';
}

// A prefix that ends in exactly one digit holds its degrees in that digit.
bool endsInOneDigit(std::string_view prefix) {
  const int length = textLength(prefix);
  if (length == 0 || !isDigitText(rightText(prefix, 1))) return false;
  // Looks at the character before the last: "N5" and "5" end in one digit, "N05" does not.
  return length == 1 || !isDigitText(midText(prefix, at(length - 1), 1));
}

// The degree characters at the end of a latitude's prefix.
int latitudeWidth(std::string_view latPrefix) { return endsInOneDigit(latPrefix) ? 1 : 2; }

}  // namespace

// --- Position shift ---

namespace {

float readNumber(std::string_view text) { return toSingle(textToNumber(text)); }

double parallelRadius(const PlainChain& chain, double interpolationLatitude,
                      double cosineLatitude) {
  // Blends the two radii linearly, scaled by 90: latitude 0 gives the equatorial radius, 90 the
  // meridian radius. The factor 90 is divided out in the return, after the cosine has reduced the
  // radius to that of the parallel.
  const Extended weighted = (90.0L - interpolationLatitude) * chain.equatorialRadius +
                            chain.meridianRadius * Extended{interpolationLatitude};
  // Degrees to radians. The negated comparison below also refuses a NaN, which a plain "greater or
  // equal" test would let through.
  const Extended angle = Extended{PI} * cosineLatitude / 180.0L;
  // An angle the cosine could not reduce is refused: magnitude 2^31 or more.
  if (!(std::fabs(angle) < 2147483648.0L)) raiseError(5);
  return toDouble(weighted * shiftCosine(angle) / 90.0L);
}

float loopStep(float value, Extended step) {
  // A float too large for the step rounds back to itself: 4294967296 less 60 is still 4294967296,
  // so the caller's loop would make no progress.
  const float next = toSingle(value + step);
  if (next == value) raiseError(6);  // a loop that could never end
  return next;
}

// Splits a total of seconds by rounding and then repairing. Adding 0.4 before the floor rounds a
// fraction of about 0.6 or more up, which leaves a negative remainder. For 3599 the degrees become
// 1 and the remainder -1; minutes are 0 and seconds -1. The borrow loops then give minutes -1 and
// seconds 59, and at last 0 degrees, 59 minutes, 59 seconds.
DmsValue splitSeconds(float total) {
  DmsValue split;
  split.degrees = toSingle(std::floor(Extended{total} / 3600.0L + Extended{0.4f}));
  total = toSingle(Extended{total} - Extended{split.degrees} * 3600.0L);
  split.minutes = toSingle(std::floor(Extended{total} / 60.0L + Extended{0.4f}));
  total = toSingle(Extended{total} - Extended{split.minutes} * 60.0L);
  split.seconds = total;
  // Seconds are settled before minutes in both directions, because a carry can bring the minutes
  // to 60 and a borrow can take them below 0, which the minutes loop after it repairs.
  while (split.seconds >= 60) {
    split.minutes = toSingle(Extended{split.minutes} + 1.0L);
    split.seconds = loopStep(split.seconds, -60.0L);
  }
  while (split.minutes >= 60) {
    split.degrees = toSingle(Extended{split.degrees} + 1.0L);
    split.minutes = loopStep(split.minutes, -60.0L);
  }
  while (split.seconds < 0) {
    split.minutes = toSingle(Extended{split.minutes} - 1.0L);
    split.seconds = loopStep(split.seconds, 60.0L);
  }
  while (split.minutes < 0) {
    split.degrees = toSingle(Extended{split.degrees} - 1.0L);
    split.minutes = loopStep(split.minutes, 60.0L);
  }
  return split;
}

void flipMark(Text& text, std::string_view mark, std::string_view opposite) {
  // All three positions are taken before the text changes; searching again after the first
  // replacement would find the new mark and turn it back. Each replacement drops everything behind
  // the mark, so degree digits must not be in the text. With neither letter nor minus present, a
  // minus is appended.
  const TextPos pMark = findText(text, mark);
  const TextPos pOpposite = findText(text, opposite);
  const TextPos pMinus = findText(text, "-");
  if (pMark > 0) text = joinText(leftText(text, at(pMark - 1)), opposite);
  if (pOpposite > 0) text = joinText(leftText(text, at(pOpposite - 1)), mark);
  if (pMinus > 0) text = joinText(leftText(text, at(pMinus - 1)), " ");
  if (pMark + pOpposite + pMinus == 0) text = joinText(text, "-");
}

bool holdsMark(std::string_view prefix, std::string_view mark, std::string_view minus) {
  // The latitude's prefix is the whole line up to its first colon, so the search is limited to the
  // last five characters to keep letters of earlier words out.
  const Text last = rightText(prefix, 5);
  return findText(last, mark) > 0 || findText(last, minus) > 0;
}

void shiftPosition(PlainChain& chain) {
  DmsValue& lat = chain.latitude;
  DmsValue& lon = chain.longitude;
  CoordinatePieces& p = chain.pieces;
  ReferencePoint& ref = chain.reference;
  // Returns with both coordinates as they were read and, on a reference run, with the reference
  // point unchanged; encodePieces still writes the line.
  if (Extended{lat.seconds} / 60 + lat.minutes < 0) return;
  // Magnitude in decimal degrees, the sign following from the mark: 52, 30, 36 gives 36/60 + 30 =
  // 30.6, then 30.6/60 + 52 = 52.51.
  double pointLatitude = toDouble((Extended{lat.seconds} / 60 + lat.minutes) / 60 + lat.degrees);
  double pointLongitude = toDouble((Extended{lon.seconds} / 60 + lon.minutes) / 60 + lon.degrees);
  float latitudeSouth = 0;
  if (holdsMark(p.latPrefix, "S", "-")) {
    pointLatitude = -pointLatitude;
    latitudeSouth = 1;
  }
  float longitudeWest = 0;
  if (holdsMark(p.lonPrefix, "W", "-")) {
    pointLongitude = -pointLongitude;
    longitudeWest = 1;
  }

  // Has to precede the distance computation: the point becomes its own reference, so its longitude
  // difference is 0 and only the plain shifts act on it.
  if (chain.referenceRun == 1) {
    ref.referenceLatitude = pointLatitude;
    ref.referenceLongitude = pointLongitude;
    chain.shown += 'W';
  }
  // The distance east of the reference is held constant while the latitude changes: degrees become
  // kilometres on the point's parallel, then degrees again on the shifted parallel. The first
  // radius is blended at the reference latitude, the second at the shifted one.
  const double radiusAtPoint = parallelRadius(chain, ref.referenceLatitude, pointLatitude);
  const double longitudeDifference = toDouble(Extended{pointLongitude} - ref.referenceLongitude);
  const double eastOffsetKm = toDouble(Extended{PI} * longitudeDifference * radiusAtPoint / 180);
  const double shiftedLatitude = toDouble(Extended{chain.northShift} / 3600 + pointLatitude);
  const double radiusAtShiftedLatitude = parallelRadius(chain, shiftedLatitude, shiftedLatitude);
  const double newLongitudeOffset =
      toDouble(divide(eastOffsetKm, Extended{PI} * radiusAtShiftedLatitude) * 180);

  // Signed seconds, negated for a southern point so that the total counts in the direction of its
  // own mark. Below zero then means the equator was crossed: 10 seconds south with a shift of 30
  // gives 20, negated -20, so the mark flips and 20 is written.
  float latitudeTotal = toSingle(Extended{pointLatitude} * 3600 + chain.northShift);
  if (latitudeSouth == 1) latitudeTotal = -latitudeTotal;
  if (latitudeTotal < 0) {
    latitudeTotal = -latitudeTotal;
    // The degree characters are set aside because flipMark would cut them off with everything else
    // behind the mark.
    const int width = latitudeWidth(p.latPrefix);
    Text head = leftText(p.latPrefix, at(textLength(p.latPrefix) - width));
    const Text degreeCharacters = rightText(p.latPrefix, at(width));
    flipMark(head, "N", "S");
    ++chain.flips;
    p.latPrefix = joinText(head, degreeCharacters);
  }
  lat = splitSeconds(latitudeTotal);

  // The offset is relative to the reference longitude, which is added back before the east shift
  // in seconds.
  float longitudeTotal =
      toSingle((Extended{newLongitudeOffset} + ref.referenceLongitude) * 3600 + chain.eastShift);
  if (longitudeWest == 1) longitudeTotal = -longitudeTotal;
  if (longitudeTotal < 0) {
    longitudeTotal = -longitudeTotal;
    // The whole prefix can be passed here, since decodePieces has already taken the degree digits
    // off.
    flipMark(p.lonPrefix, "E", "W");
    ++chain.flips;
  }
  lon = splitSeconds(longitudeTotal);
}

// --- Coordinate text codec ---

void decodePieces(PlainChain& chain) {
  // The latitude's digits stay in its prefix until encodePieces replaces them; the longitude's are
  // removed here and only appended again there.
  CoordinatePieces& p = chain.pieces;
  chain.latitude.degrees = readNumber(rightText(p.latPrefix, at(latitudeWidth(p.latPrefix))));
  chain.latitude.minutes = readNumber(p.latMinutesText);
  chain.latitude.seconds = readNumber(p.latSecondsText);
  chain.longitude.minutes = readNumber(p.lonMinutesText);
  // The longitude's seconds are read up to their first TAB after a character
  // other than a blank or a TAB; what the reading leaves stays in the line.
  const Text& seconds = p.lonSecondsText;
  int contentAt = 1;
  while (contentAt <= textLength(seconds) &&
         (midText(seconds, at(contentAt), 1) == " " || midText(seconds, at(contentAt), 1) == "\t"))
    ++contentAt;
  // Leading blanks and TABs do not end the number: in "\t12.5\tX" the content starts at 2, the TAB
  // found is at 6, and "\t12.5" is read.
  const int tab = contentAt > textLength(seconds) ? 0 : findText(at(contentAt), seconds, "\t");
  const Text read = tab > 0 ? leftText(seconds, at(tab - 1)) : seconds;
  std::size_t used = 0;
  chain.longitude.seconds = toSingle(textToNumber(read, used));
  // Everything behind the characters the number used is kept, and encodePieces puts it back after
  // the new seconds.
  chain.keptAfterSeconds = midText(seconds, at(static_cast<int>(used) + 1),
                                   at(textLength(seconds) - static_cast<int>(used)));
  p.lonPrefix = trimLeft(p.lonPrefix);
  const Text first = leftText(p.lonPrefix, 1);
  // A longitude without a mark counts as east; the added letter gives flipMark something to
  // exchange.
  if (first != "E" && first != "W" && first != "+" && first != "-")
    p.lonPrefix = joinText("E", p.lonPrefix);
  float& degrees = chain.longitude.degrees;
  if (endsInOneDigit(p.lonPrefix)) {
    degrees = readNumber(rightText(p.lonPrefix, 1));
  } else {
    degrees = readNumber(rightText(p.lonPrefix, 2));
    // More than three characters means a mark and at least three more, so "E013" is read as "013"
    // while "E13" keeps its two digits.
    if (textLength(p.lonPrefix) > 3) degrees = readNumber(rightText(p.lonPrefix, 3));
  }
  // Counts the digits of the value, not of the field, so leading zeros stay: "E013" loses two
  // characters, and "E0" with 13 appended is "E013" again.
  int removed = 0;
  if (degrees > 99) {
    removed = 3;
  } else if (degrees > 9 && degrees < 100) {
    removed = 2;
  } else if (degrees > 0 && degrees < 10) {
    removed = 1;
  } else if (degrees == 0 && rightText(p.lonPrefix, 1) == "0") {
    removed = 1;  // the program's choice: zero degrees keep the field's width
  }
  if (removed > 0) p.lonPrefix = leftText(p.lonPrefix, at(textLength(p.lonPrefix) - removed));
  p.lonPrefix = joinText(" ", p.lonPrefix);
  if (chain.referenceRun == 1) {
    // Copied before shiftPosition overwrites both values, so these remain the coordinates as read.
    chain.referenceLatitudeRead = chain.latitude;
    chain.referenceLongitudeRead = chain.longitude;
  }
}

Text written(float value) { return trimLeft(singleToText(value)); }

// Minutes and seconds: below 1 in magnitude never in exponent form, but the
// same digits written plainly, cut after the seventh place behind the point.
Text writtenPlainly(float value) {
  // Moves the point by hand: "1.5E-03" gives the digits "15" and the exponent -3, so two zeros
  // follow the point and the result is ".0015". Places beyond the seventh are cut, not rounded.
  const Text text = written(value);
  const int exponentAt = findText(text, "E");
  if (!(std::fabs(value) < 1) || exponentAt == 0) return text;
  const bool negative = leftText(text, 1) == "-";
  const Text mantissa = midText(text, negative ? 2 : 1, at(exponentAt - (negative ? 2 : 1)));
  Text digits;
  for (int i = 1; i <= textLength(mantissa); ++i)
    if (midText(mantissa, at(i), 1) != ".") digits = joinText(digits, midText(mantissa, at(i), 1));
  const int exponent = static_cast<int>(textToNumber(midText(text, at(exponentAt + 1), 3)));
  Text plain = ".";
  for (int zero = 1; zero < -exponent; ++zero) plain = joinText(plain, "0");
  plain = leftText(joinText(plain, digits), 8);
  return negative ? joinText("-", plain) : plain;
}

void putFractionZero(Text& text, float value) {
  if (value > 0 && value < 1) text = joinText("0", text);
}

void cutSeconds(Text& text) {
  // Leaves four places behind the point, by cutting: "5.123456" becomes "5.1234", and "12.345678"
  // becomes "12.3456" by the next line.
  if (findText(text, ".") == 2 && textLength(text) > 6) text = leftText(text, 6);
  if (textLength(text) > 7) text = leftText(text, 7);
}

void encodePieces(PlainChain& chain) {
  CoordinatePieces& p = chain.pieces;
  const DmsValue& lat = chain.latitude;
  const DmsValue& lon = chain.longitude;
  // Must use the same width as the decoding. The new degrees are not padded, so "N09" can come
  // back as "N9", which latitudeWidth reads as one digit.
  p.latPrefix =
      joinText(leftText(p.latPrefix, at(textLength(p.latPrefix) - latitudeWidth(p.latPrefix))),
               written(lat.degrees));
  p.latMinutesText = writtenPlainly(lat.minutes);
  p.latSecondsText = writtenPlainly(lat.seconds);
  p.lonPrefix = joinText(p.lonPrefix, written(lon.degrees));
  p.lonMinutesText = writtenPlainly(lon.minutes);
  p.lonSecondsText = writtenPlainly(lon.seconds);
  // The leading zero goes in before cutSeconds, which looks for the point in second place:
  // "0.123456" is cut to "0.1234", while ".123456" would pass whole.
  putFractionZero(p.latMinutesText, lat.minutes);
  putFractionZero(p.latSecondsText, lat.seconds);
  putFractionZero(p.lonMinutesText, lon.minutes);
  putFractionZero(p.lonSecondsText, lon.seconds);
  cutSeconds(p.latSecondsText);
  cutSeconds(p.lonSecondsText);
  // Appended after the cut, so the kept text neither counts towards the length nor gets shortened.
  p.lonSecondsText = joinText(p.lonSecondsText, chain.keptAfterSeconds);
  Text line = joinText(p.latPrefix, ":");
  line = joinText(line, p.latMinutesText);
  line = joinText(line, ":");
  line = joinText(line, p.latSecondsText);
  line = joinText(line, " ");
  line = joinText(line, p.lonPrefix);
  line = joinText(line, ":");
  line = joinText(line, p.lonMinutesText);
  line = joinText(line, ":");
  line = joinText(line, p.lonSecondsText);
  chain.workLine = joinText(line, p.tail);
}

}  // namespace

void setUpEarthModel(PlainChain& chain) {
  // The results are about 6378.1 and 6367.3, the two ends parallelRadius blends between.
  chain.equatorialRadius = toDouble(divide(20037.5L, PI));
  chain.meridianRadius = toDouble(divide(20003.5L, PI));
}

// --- Coordinate locator ---

void runCoordinateRewriter(PlainChain& chain) {
  int c[7] = {};
  int b[6] = {};
  Text& w = chain.workLine;
  // The closing blank ends the last seconds field when the coordinate stands at the end of the
  // line.
  if (rightText(w, 1) != " ") w = joinText(w, " ");
  // Indexes count from 1: c[k] is the k-th colon and b[k] the first blank behind it, 0 where there
  // is none.
  c[1] = findText(w, ":");
  for (int k = 1; k <= 5 && c[k] > 0; ++k) {
    c[k + 1] = findText(at(c[k] + 1), w, ":");
    b[k] = findText(at(c[k] + 1), w, " ");
  }
  int k = 0;
  // A latitude shows as two colons with at most two characters between them. In "N52:30:00
  // E013:20:00" the colons are at 4, 7, 15 and 18, so k is 1. With k at 2, the first colon belongs
  // to the text before the coordinate.
  if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3) {
    k = 1;
  } else if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3) {
    k = 2;
  }
  if (k == 0) {
    chain.shown += 'M';
  } else {
    const int length = textLength(w);
    CoordinatePieces& p = chain.pieces;
    p.latPrefix = leftText(w, at(c[k] - 1));
    p.latMinutesText = midText(w, at(c[k] + 1), at(c[k + 1] - c[k] - 1));
    p.latSecondsText = midText(w, at(c[k + 1] + 1), at(b[k] - c[k + 1] - 1));
    if (k == 1) {
      p.lonPrefix = midText(w, at(b[1]), at(c[3] - b[1]));
    } else {
      // Starts behind the blank, where the other branch starts on it; decodePieces trims the
      // prefix, so both end up alike.
      const TextPos start = at(b[2] + 1);
      const TextPos count = at(c[4] - b[2] - 1);
      p.lonPrefix = midText(w, start, count);
    }
    p.lonMinutesText = midText(w, at(c[k + 2] + 1), at(c[k + 3] - c[k + 2] - 1));
    p.lonSecondsText = midText(w, at(c[k + 3] + 1), at(b[k + 2] - c[k + 3] - 1));
    p.tail = midText(w, at(b[k + 2]), at(length - b[k + 2] + 1));
    decodePieces(chain);
    shiftPosition(chain);
    encodePieces(chain);
  }
  chain.shown += '.';
  // Counts every completed call, including those that found no coordinate.
  chain.rewriteCount = toSingle(Extended{chain.rewriteCount} + 1);
}

// --- Line scanner ---

unsigned keywordsOf(std::string_view line) {
  const Text lowered = lowerText(line);
  unsigned found = 0;
  // The bits are independent: "areamx" contains "area", so such a line sets both.
  if (findText(lowered, "refpoint") > 0) found |= kRefPoint;
  if (findText(lowered, "areamx") > 0) found |= kAreaMx;
  if (findText(lowered, "area") > 0) found |= kArea;
  if (findText(lowered, "runwaydata") > 0) found |= kRunwayData;
  if (findText(lowered, "macro") > 0) found |= kMacro;
  return found;
}

void rewriteStatementLine(PlainChain& chain) {
  // One run at most: the first test that holds decides.
  const Text lowered = lowerText(chain.workLine);
  if (findText(lowered, "refpoint") > 0) {
    runCoordinateRewriter(chain);
  } else if (findText(lowered, "areamx") > 0) {
    // Has to be tested before "area", which "areamx" contains; otherwise these lines would be
    // rewritten.
    return;
  } else if (findText(lowered, "area") > 0 || findText(lowered, "runwaydata") > 0 ||
             findText(lowered, "macro") > 0) {
    runCoordinateRewriter(chain);
  }
}

void runReferenceRun(PlainChain& chain, std::string_view referenceText) {
  chain.workLine = referenceText;
  chain.referenceRun = 1;
  runCoordinateRewriter(chain);
  // Left at 1, the flag would make each later line its own reference and cancel the longitude
  // correction.
  chain.referenceRun = 0;
}

}  // namespace tavrin::plain
