/*
 * Runs one coordinate rewrite in separate stages that hand their results on through the chain.
 * locatePieces cuts the work line into pieces, decodePieces turns them into numbers, shiftPosition
 * changes the numbers and the hemisphere marks, and encodePieces writes the numbers into the
 * pieces and joins them into the line. The order matters: decodePieces takes the longitude's
 * degrees off their prefix and encodePieces appends the new ones, so each encoding needs a
 * decoding before it.
 */
#include "tests/support/step_chain.h"

#include <cstring>
#include <new>

#include "rewrite/codec_steps.h"
#include "rewrite/pair_places.h"
#include "rewrite/shift_with.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

// Drops the last `removed` characters, as leftText(text, length - removed):
// a negative count is error 5.
void dropLast(Text& text, int removed) {
  const TextPos kept = toTextPosition(static_cast<float>(textLength(text) - removed));
  if (kept < 0) raiseError(5);
  // A kept count at or above the length changes nothing, so the text is never padded.
  if (static_cast<std::size_t>(kept) < text.size()) text.resize(static_cast<std::size_t>(kept));
}

// Puts one character in front of a text, as joinText does.
void putInFront(Text& text, char first) {
  // Tested before the insertion, so the text is unchanged when error 5 is raised.
  if (text.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  try {
    text.insert(text.begin(), first);
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
}

void removeLongitudeDegrees(Text& lonPrefix, float degrees) {
  // Needs the degrees already read from this prefix, since their value helps to decide how many
  // characters go. The empty test guards back().
  const int removed =
      codec::degreeDigitsToRemove(degrees, !lonPrefix.empty() && lonPrefix.back() == '0');
  if (removed > 0) dropLast(lonPrefix, removed);
}

// Room for one number written by putNumber or putSeconds.
struct NumberText {
  char text[kSingleTextSize + 1];
  std::size_t length;
  // Points into this object's own buffer, so it must not outlive it. A temporary passed straight
  // to appendText or assignText lives until that call is done.
  std::string_view view() const { return {text, length}; }
};

NumberText numberText(float value, bool minutesOrSeconds) {
  NumberText number;
  // putNumber returns the end of what it wrote; the length comes from that, not from a closing
  // zero.
  number.length = static_cast<std::size_t>(codec::putNumber(number.text, value, minutesOrSeconds) -
                                           number.text);
  return number;
}

NumberText secondsText(float value) {
  NumberText number;
  number.length = static_cast<std::size_t>(codec::putSeconds(number.text, value) - number.text);
  return number;
}

}  // namespace

bool locatePieces(RewriteChain& chain) {
  // The added blank stays on the line even when no pair is found.
  Text& w = chain.workLine;
  // The blank at the end guarantees a blank after every colon found.
  if (w.empty() || w.back() != ' ') appendText(w, " ");

  PairPlaces places;
  if (!locatePair(w, places)) return false;
  // The pieces keep their store from line to line.
  CoordinatePieces& p = chain.pieces;
  // Taken after the blank is added, since appending may move the line's store. The cuts copy into
  // the pieces and leave the line alone.
  const std::string_view line = w;
  auto cut = [](Text& piece, std::string_view part) { assignText(piece, part); };
  cut(p.latPrefix, places.latPrefix.of(line));
  cut(p.latMinutesText, places.latMinutes.of(line));
  cut(p.latSecondsText, places.latSeconds.of(line));
  cut(p.lonPrefix, places.lonPrefix.of(line));
  cut(p.lonMinutesText, places.lonMinutes.of(line));
  cut(p.lonSecondsText, places.lonSeconds.of(line));
  cut(p.tail, line.substr(places.tailBegin));
  return true;
}

void decodePieces(RewriteChain& chain) {
  CoordinatePieces& p = chain.pieces;
  // The latitude's degree characters stay in the prefix after this reading; encodePieces drops
  // them.
  chain.latitude.degrees = readSingle(rightView(p.latPrefix, latitudeDegreeWidth(p.latPrefix)));
  chain.latitude.minutes = readSingle(p.latMinutesText);
  chain.latitude.seconds = readSingle(p.latSecondsText);
  chain.longitude.minutes = readSingle(p.lonMinutesText);
  chain.longitude.seconds = readLongitudeSeconds(p.lonSecondsText).value;

  Text& lonPrefix = p.lonPrefix;
  std::size_t blanks = 0;
  while (blanks < lonPrefix.size() && lonPrefix[blanks] == ' ') ++blanks;
  // The blanks must go and a mark must stand in front before the degrees are read, because the
  // length test below counts on both: "E123" has length 4 and gives 123, while a bare "123" would
  // stop at 23.
  lonPrefix.erase(0, blanks);
  if (lonPrefix.empty() || !codec::isLongitudeMark(lonPrefix.front())) putInFront(lonPrefix, 'E');
  if (endsInOneDigit(lonPrefix)) {
    chain.longitude.degrees = readSingle(rightView(lonPrefix, 1));
  } else {
    chain.longitude.degrees = readSingle(rightView(lonPrefix, 2));
    if (textLength(lonPrefix) > 3) chain.longitude.degrees = readSingle(rightView(lonPrefix, 3));
  }
  removeLongitudeDegrees(lonPrefix, chain.longitude.degrees);
  // Together with the blank encodePieces writes as separator, this puts two blanks before the
  // longitude's mark.
  putInFront(lonPrefix, ' ');

  // Kept here because the shift overwrites latitude and longitude afterwards.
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
  dropLast(p.latPrefix, static_cast<int>(latitudeDegreeWidth(p.latPrefix)));
  const NumberText latDegrees = numberText(latitude.degrees, false);
  appendText(p.latPrefix, latDegrees.view());
  appendText(p.lonPrefix, numberText(longitude.degrees, false).view());
  assignText(p.latMinutesText, numberText(latitude.minutes, true).view());
  assignText(p.latSecondsText, secondsText(latitude.seconds).view());
  assignText(p.lonMinutesText, numberText(longitude.minutes, true).view());
  // What the seconds' reading did not take stays behind the new seconds
  // (the text was read before without an error, so it reads again so).
  const std::size_t keptFrom = readLongitudeSeconds(p.lonSecondsText).keptFrom;
  Text kept;
  // A copy of its own, because the next assignment overwrites the text this part lies in.
  assignText(kept, std::string_view(p.lonSecondsText).substr(keptFrom));
  assignText(p.lonSecondsText, secondsText(longitude.seconds).view());
  appendText(p.lonSecondsText, kept);

  // The 5 stands for the four colons and the one blank written between the pieces.
  const std::size_t length = p.latPrefix.size() + p.latMinutesText.size() +
                             p.latSecondsText.size() + p.lonPrefix.size() +
                             p.lonMinutesText.size() + p.lonSecondsText.size() + p.tail.size() + 5;
  // A line too long for a text is refused before the old line is touched.
  if (length > static_cast<std::size_t>(kMaxTextLength)) raiseError(5);
  Text& line = chain.workLine;
  try {
    // The old characters may be overwritten freely: the pieces are copies and do not point into
    // the line.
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
  // The tail is written last, so its start is the full length less its own size.
  chain.tailBegin = length - p.tail.size();
  chain.tailEnd = length;
}

// An empty view gives false.
bool marksHemisphere(std::string_view lastCharacters, char first, char second) {
  for (const char c : lastCharacters)
    if (c == first || c == second) return true;
  return false;
}

bool PiecePrefixes::latitudeSouth() const {
  // A mark more than five characters from the end is not seen; the latitude's degree characters
  // count among the five.
  return marksHemisphere(rightView(pieces.latPrefix, 5), 'S', '-');
}

bool PiecePrefixes::longitudeWest() const {
  // After decodePieces the degrees are gone from this prefix, so the five characters end where the
  // new degrees will be appended.
  return marksHemisphere(rightView(pieces.lonPrefix, 5), 'W', '-');
}

void PiecePrefixes::flipLatitude() { flipLatitudeMark(pieces.latPrefix); }

void PiecePrefixes::flipLongitude() { flipLongitudeMark(pieces.lonPrefix); }

void shiftPosition(RewriteChain& chain, ShiftWorking& working) {
  // Holds a reference to chain.pieces, not a copy, so a flipped mark reaches the line when
  // encodePieces joins the pieces.
  PiecePrefixes prefixes{chain.pieces};
  shiftWith(chain, working, prefixes);
}

void shiftPosition(RewriteChain& chain) { shiftPosition(chain, chain.working); }

}  // namespace tavrin
