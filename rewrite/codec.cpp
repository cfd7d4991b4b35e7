// Coordinate text codec: reads the six numbers of a located pair from its
// pieces and writes the shifted numbers back in the program's own form.
#include "dialogue/dialogue.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

float readPiece(std::string_view text) { return storeSingle(textToNumber(text)); }

TextPos lengthLess(std::string_view text, int removed) {
  return toTextPosition(static_cast<float>(textLength(text) - removed));
}

// Removes the longitude's degree digits from the end of lonPrefix, by the
// value read rather than by the digits written ('E011' keeps 'E0').
void removeLongitudeDegrees(Text& lonPrefix, float degrees) {
  int removed = 0;
  if (degrees > 99) {
    removed = 3;
  } else if (degrees > 9 && degrees < 100) {
    removed = 2;
  } else if (degrees > 0 && degrees < 10) {
    removed = 1;
  } else if (degrees == 0 && textEquals(rightText(lonPrefix, 1), "0")) {
    // Zero degrees: one zero digit makes room for the new degrees, so that
    // 'E000' keeps its width instead of growing by a zero on every rewrite.
    removed = 1;
  }
  if (removed > 0) lonPrefix = leftText(lonPrefix, lengthLess(lonPrefix, removed));
}

// A number as the program writes it, without the sign column's blank.
Text numberText(float value) { return trimLeft(singleToText(value)); }

// singleToText writes a fraction without a digit before the point.
void leadFraction(Text& text, float value) {
  if (value > 0 && value < 1) text = joinText("0", text);
}

// Seconds keep at most four decimals, cut rather than rounded.
void cutSeconds(Text& text) {
  if (findText(text, ".") == 2 && textLength(text) > 6) text = leftText(text, 6);
}
void cutSecondsAgain(Text& text) {
  if (textLength(text) > 7) text = leftText(text, 7);
}

bool isLongitudeMark(std::string_view first) {
  return textEquals(first, "E") || textEquals(first, "W") || textEquals(first, "+") ||
         textEquals(first, "-");
}

}  // namespace

void decodePieces(ShiftJob& job) {
  CoordinatePieces& p = job.pieces;
  job.latitude.degrees = readPiece(rightText(p.latPrefix, 2));
  job.latitude.minutes = readPiece(p.latMinutesText);
  job.latitude.seconds = readPiece(p.latSecondsText);
  job.longitude.minutes = readPiece(p.lonMinutesText);
  job.longitude.seconds = readPiece(p.lonSecondsText);

  p.lonPrefix = trimLeft(p.lonPrefix);
  if (!isLongitudeMark(leftText(p.lonPrefix, 1))) p.lonPrefix = joinText("E", p.lonPrefix);
  job.longitude.degrees = readPiece(rightText(p.lonPrefix, 2));
  if (textLength(p.lonPrefix) > 3) job.longitude.degrees = readPiece(rightText(p.lonPrefix, 3));
  removeLongitudeDegrees(p.lonPrefix, job.longitude.degrees);
  p.lonPrefix = joinText(" ", p.lonPrefix);

  if (job.referenceRun == 1) {
    job.referenceLatitudeRead = job.latitude;
    job.referenceLongitudeRead = job.longitude;
  }
}

void encodePieces(ShiftJob& job) {
  CoordinatePieces& p = job.pieces;
  const DmsValue& latitude = job.latitude;
  const DmsValue& longitude = job.longitude;

  p.latPrefix =
      joinText(leftText(p.latPrefix, lengthLess(p.latPrefix, 2)), numberText(latitude.degrees));
  p.latMinutesText = numberText(latitude.minutes);
  p.latSecondsText = numberText(latitude.seconds);
  p.lonPrefix = joinText(p.lonPrefix, numberText(longitude.degrees));
  p.lonMinutesText = numberText(longitude.minutes);
  p.lonSecondsText = numberText(longitude.seconds);

  leadFraction(p.latMinutesText, latitude.minutes);
  leadFraction(p.latSecondsText, latitude.seconds);
  leadFraction(p.lonMinutesText, longitude.minutes);
  leadFraction(p.lonSecondsText, longitude.seconds);

  cutSeconds(p.latSecondsText);
  cutSeconds(p.lonSecondsText);
  cutSecondsAgain(p.latSecondsText);
  cutSecondsAgain(p.lonSecondsText);

  const std::string_view parts[] = {p.latPrefix,      ":", p.latMinutesText, ":",
                                    p.latSecondsText, " ", p.lonPrefix,      ":",
                                    p.lonMinutesText, ":", p.lonSecondsText, p.tail};
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  // A line too long for a text is refused before the old line is touched.
  if (length > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  Text& line = job.workLine;
  line.clear();
  for (std::string_view part : parts) appendText(line, part);
}

}  // namespace tavrin
