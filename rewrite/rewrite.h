// Statement rewriting: the line scanner, the coordinate locator, the
// coordinate text codec and the position shift with its Earth model.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace tavrin {

struct ShiftJob;

// Degrees, minutes and seconds.
struct DmsValue {
  float degrees = 0;
  float minutes = 0;
  float seconds = 0;
};

// The seven texts of a located coordinate pair.
struct CoordinatePieces {
  Text latPrefix;  // text before the pair, the hemisphere mark, the latitude degrees
  Text latMinutesText;
  Text latSecondsText;
  Text lonPrefix;  // blanks, the hemisphere mark, the longitude degrees
  Text lonMinutesText;
  Text lonSecondsText;
  Text tail;  // from the blank after the longitude to the end of the line
};

// The reference point of the last reference run that passed the filter, in
// signed degrees (south and west negative).
struct ReferencePoint {
  double referenceLatitude = 0;
  double referenceLongitude = 0;
};

// The radii of the Earth model, in kilometres.
struct EarthModel {
  double equatorialRadius = 0;
  double meridianRadius = 0;
};

// The Single pi, deliberately not a better one: every distance depends on it.
inline constexpr float PI = std::bit_cast<float>(std::uint32_t{0x40490FDB});

// The working values of one shiftPosition run, kept for inspection.
struct ShiftWorking {
  double pointLatitude = 0;   // signed degrees, south negative
  double pointLongitude = 0;  // signed degrees, west negative
  float latitudeSouth = 0;
  float longitudeWest = 0;
  double radiusAtPoint = 0;
  double longitudeDifference = 0;
  double eastOffsetKm = 0;
  double shiftedLatitude = 0;
  double radiusAtShiftedLatitude = 0;
  double newLongitudeOffset = 0;
  float latitudeTotalSeconds = 0;
  float longitudeTotalSeconds = 0;
  bool shifted = false;  // false when the filter left the pair alone
};

// Position shift.
void setUpEarthModel(EarthModel& earth);
double parallelRadius(const EarthModel& earth, double interpolationLatitude, double cosineLatitude);
DmsValue splitSeconds(float total);
void flipLatitudeMark(Text& latPrefix);
void flipLongitudeMark(Text& lonPrefix);
void shiftPosition(ShiftJob& job);
void shiftPosition(ShiftJob& job, ShiftWorking& working);
// Carries the point's east-west distance to the shifted latitude; records the
// reference point (and waits for Enter) in a reference run.
void transferEastOffset(ShiftJob& job, ShiftWorking& working);

// Coordinate text codec.
void decodePieces(ShiftJob& job);
void encodePieces(ShiftJob& job);

// Coordinate locator: appends the trailing blank when missing, finds the
// first pair by its colons and blanks and cuts job.pieces; false when the
// line holds no pair (the pieces are then left as they were).
bool locatePieces(ShiftJob& job);

// One run of the coordinate rewriter on job.workLine: locate, decode,
// shift, encode; prints a dot and counts the run.
void runCoordinateRewriter(ShiftJob& job);

// The line scanner: copies channel 1 to channel 2 line by line, rewriting the
// statement lines, and closes all files.
void runFile(ShiftJob& job);

// The statement keywords, as bits of the mask keywordsIn gives.
enum KeywordBit : unsigned {
  kRefPoint = 1u << 0,
  kAreaMx = 1u << 1,
  kArea = 1u << 2,
  kRunwayData = 1u << 3,
  kMacro = 1u << 4,
};
// Which keywords the lowered line holds, found without lowering it.
unsigned keywordsIn(std::string_view line);

}  // namespace tavrin
