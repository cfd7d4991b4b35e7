// Coordinate text codec: reads the six numbers of a located pair from its
// pieces and writes the shifted numbers back in the program's own form.
//
// It runs for every statement of files of hundreds of megabytes, so the
// pieces are edited in place and the numbers are written into the pieces
// without a text of their own; every edit keeps the limits and errors of the
// text operations it stands for.
#include <cstring>
#include <new>

#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

float readPiece(std::string_view text) { return storeSingle(textToNumber(text)); }

// Drops the last `removed` characters, as leftText(text, length - removed):
// a negative count is error 5.
void dropLast(Text& text, int removed) {
  const TextPos kept = toTextPosition(static_cast<float>(textLength(text) - removed));
  if (kept < 0) raiseError(5);
  if (static_cast<std::size_t>(kept) < text.size()) text.resize(static_cast<std::size_t>(kept));
}

// Puts one character in front of a text, as joinText does.
void putInFront(Text& text, char first) {
  if (text.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  try {
    text.insert(text.begin(), first);
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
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
  } else if (degrees == 0 && !lonPrefix.empty() && lonPrefix.back() == '0') {
    // Zero degrees: one zero digit makes room for the new degrees, so that
    // 'E000' keeps its width instead of growing by a zero on every rewrite.
    removed = 1;
  }
  if (removed > 0) dropLast(lonPrefix, removed);
}

// A number as the program writes it, without the sign column's blank; a
// fraction gets the "0" that singleToText leaves out before the point, in
// the place of that blank.
struct NumberText {
  char text[kSingleTextSize];
  std::size_t start = 0;
  std::size_t length = 0;

  std::string_view view() const { return {text + start, length}; }
};

NumberText numberText(float value, bool leadFraction) {
  NumberText number;
  number.length = singleToChars(value, number.text);
  // Only the sign column can be blank: trimLeft takes just that.
  if (number.text[0] == ' ') {
    number.start = 1;
    --number.length;
  }
  if (leadFraction && value > 0 && value < 1) {
    number.text[--number.start] = '0';
    ++number.length;
  }
  return number;
}

// Seconds keep at most four decimals, cut rather than rounded: first to six
// characters when the point stands second, then to seven.
std::string_view cutSeconds(std::string_view text) {
  if (text.find('.') == 1 && text.size() > 6) text = text.substr(0, 6);
  if (text.size() > 7) text = text.substr(0, 7);
  return text;
}

void setPiece(Text& piece, std::string_view text) {
  try {
    piece.assign(text);
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
}

bool isLongitudeMark(char first) {
  return first == 'E' || first == 'W' || first == '+' || first == '-';
}

}  // namespace

void decodePieces(RewriteChain& chain) {
  CoordinatePieces& p = chain.pieces;
  chain.latitude.degrees = readPiece(rightView(p.latPrefix, 2));
  chain.latitude.minutes = readPiece(p.latMinutesText);
  chain.latitude.seconds = readPiece(p.latSecondsText);
  chain.longitude.minutes = readPiece(p.lonMinutesText);
  chain.longitude.seconds = readPiece(p.lonSecondsText);

  Text& lonPrefix = p.lonPrefix;
  std::size_t blanks = 0;
  while (blanks < lonPrefix.size() && lonPrefix[blanks] == ' ') ++blanks;
  lonPrefix.erase(0, blanks);
  if (lonPrefix.empty() || !isLongitudeMark(lonPrefix.front())) putInFront(lonPrefix, 'E');
  chain.longitude.degrees = readPiece(rightView(lonPrefix, 2));
  if (textLength(lonPrefix) > 3) chain.longitude.degrees = readPiece(rightView(lonPrefix, 3));
  removeLongitudeDegrees(lonPrefix, chain.longitude.degrees);
  putInFront(lonPrefix, ' ');

  if (chain.referenceRun == 1) {
    chain.referenceLatitudeRead = chain.latitude;
    chain.referenceLongitudeRead = chain.longitude;
  }
}

void encodePieces(RewriteChain& chain) {
  CoordinatePieces& p = chain.pieces;
  const DmsValue& latitude = chain.latitude;
  const DmsValue& longitude = chain.longitude;

  // The latitude's degree characters give way to the new degrees.
  dropLast(p.latPrefix, 2);
  const NumberText latDegrees = numberText(latitude.degrees, false);
  appendText(p.latPrefix, latDegrees.view());
  appendText(p.lonPrefix, numberText(longitude.degrees, false).view());
  setPiece(p.latMinutesText, numberText(latitude.minutes, true).view());
  setPiece(p.latSecondsText, cutSeconds(numberText(latitude.seconds, true).view()));
  setPiece(p.lonMinutesText, numberText(longitude.minutes, true).view());
  setPiece(p.lonSecondsText, cutSeconds(numberText(longitude.seconds, true).view()));

  const std::size_t length = p.latPrefix.size() + p.latMinutesText.size() +
                             p.latSecondsText.size() + p.lonPrefix.size() +
                             p.lonMinutesText.size() + p.lonSecondsText.size() + p.tail.size() + 5;
  // A line too long for a text is refused before the old line is touched.
  if (length > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  Text& line = chain.workLine;
  try {
    line.resize(length);  // the line's store is reused from line to line
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
  char* out = line.data();
  auto put = [&out](std::string_view part) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  put(p.latPrefix);
  *out++ = ':';
  put(p.latMinutesText);
  *out++ = ':';
  put(p.latSecondsText);
  *out++ = ' ';
  put(p.lonPrefix);
  *out++ = ':';
  put(p.lonMinutesText);
  *out++ = ':';
  put(p.lonSecondsText);
  put(p.tail);
}

}  // namespace tavrin
