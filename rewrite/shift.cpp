// Position shift: the north shift is added to the latitude, the point's
// east-west distance from the reference meridian is carried to the latitude
// circle of its new position, the east shift is added, and the totals are
// split back into degrees, minutes and seconds.
//
// Every expression is evaluated in the 80-bit extended type, operand by
// operand in the order written, and rounded once where it is stored.
#include <cmath>
#include <cstdint>

#include "rewrite/chain_seam.h"
#include "rewrite/cosine.h"
#include "rewrite/cosine_series.h"
#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

// The cosines are taken inline here: every value of their series in a
// register when it is needed (see rewrite/cosine_series.h).
#pragma GCC optimize("no-tree-ter")

// After the pragma: the shift's steps are compiled in the order written too.
#include "rewrite/shift_with.h"

namespace tavrin {

namespace {

using Extended = long double;

// The bias of the splits is the Single 0.4, not the decimal 0.4.
constexpr Extended kSplitBias = 0.4f;

// floor, without switching the unit's rounding mode as the library's floor
// does (slow on every call): below 2^62 in magnitude, adding and taking away
// 1.5 * 2^63 rounds to a whole number exactly, and one step down when that
// went up gives the floor. Zero, larger values, infinities and NaN take the
// library's floor.
Extended floorExtended(Extended x) {
  constexpr Extended kRounder = 0x1.8p63L;
  if (!(std::fabs(x) < 0x1p62L) || x == 0) return std::floor(x);
  Extended whole = (x + kRounder) - kRounder;
  if (whole > x) whole -= 1;
  // Only a unit that carries fewer than 64 bits (as under an emulator) could
  // miss; the library's floor then decides.
  if (!(whole <= x && x < whole + 1)) return std::floor(x);
  return whole;
}

// The cosine refuses arguments it could not reduce: magnitude 2^31 or more.
bool cosineTakes(Extended angle) { return std::fabs(angle) < kCosineReach; }

Extended cosine(Extended angle) {
  if (!cosineTakes(angle)) raiseError(5);
  return shiftCosine(angle);
}

// The angle in radians of a latitude in degrees, as the Earth model takes it.
Extended latitudeAngle(double latitude) { return Extended{PI} * latitude / 180.0L; }

// The two cosines of a position shift, taken together.
struct CosinePair {
  Extended first;
  Extended second;
};

// parallelRadius once its cosine is taken.
double radiusWith(const EarthModel& earth, double interpolationLatitude, Extended cosineValue) {
  const Extended weighted = (90.0L - interpolationLatitude) * earth.equatorialRadius +
                            earth.meridianRadius * Extended{interpolationLatitude};
  return storeDouble(weighted * cosineValue / 90.0L);
}

// The shared mark edit: the positions are found in the unedited text, then
// the three cuts are applied in turn to the edited one.
void flipMark(Text& text, std::string_view mark, std::string_view opposite) {
  const TextPos atMark = findText(text, mark);
  const TextPos atOpposite = findText(text, opposite);
  const TextPos atMinus = findText(text, "-");
  if (atMark > 0) text = joinText(leftText(text, static_cast<TextPos>(atMark - 1)), opposite);
  if (atOpposite > 0) text = joinText(leftText(text, static_cast<TextPos>(atOpposite - 1)), mark);
  if (atMinus > 0) text = joinText(leftText(text, static_cast<TextPos>(atMinus - 1)), " ");
  if (atMark + atOpposite + atMinus == 0) text = joinText(text, "-");
}

// One step of a normalisation loop. When the step no longer changes the
// stored Single the loop could never end: the value is beyond the range in
// which the split can be carried out, an overflow.
float loopStep(float value, Extended step) {
  const float next = storeSingle(value + step);
  if (next == value) raiseError(6);
  return next;
}

}  // namespace

void setUpEarthModel(EarthModel& earth) {
  earth.equatorialRadius = storeDouble(divideExtended(20037.5L, PI));
  earth.meridianRadius = storeDouble(divideExtended(20003.5L, PI));
}

double parallelRadius(const EarthModel& earth, double interpolationLatitude,
                      double cosineLatitude) {
  return radiusWith(earth, interpolationLatitude, cosine(latitudeAngle(cosineLatitude)));
}

DmsValue splitSeconds(float total) { return splitTotal(total); }

DmsValue splitSecondsExtended(float total) {
  DmsValue split;
  split.degrees = storeSingle(floorExtended(Extended{total} / 3600.0L + kSplitBias));
  total = storeSingle(Extended{total} - Extended{split.degrees} * 3600.0L);
  split.minutes = storeSingle(floorExtended(Extended{total} / 60.0L + kSplitBias));
  total = storeSingle(Extended{total} - Extended{split.minutes} * 60.0L);
  split.seconds = total;
  while (split.seconds >= 60) {
    split.minutes = storeSingle(Extended{split.minutes} + 1.0L);
    split.seconds = loopStep(split.seconds, -60.0L);
  }
  while (split.minutes >= 60) {
    split.degrees = storeSingle(Extended{split.degrees} + 1.0L);
    split.minutes = loopStep(split.minutes, -60.0L);
  }
  while (split.seconds < 0) {
    split.minutes = storeSingle(Extended{split.minutes} - 1.0L);
    split.seconds = loopStep(split.seconds, 60.0L);
  }
  while (split.minutes < 0) {
    split.degrees = storeSingle(Extended{split.degrees} - 1.0L);
    split.minutes = loopStep(split.minutes, 60.0L);
  }
  return split;
}

void flipLongitudeMark(Text& lonPrefix) { flipMark(lonPrefix, "E", "W"); }

void flipLatitudeMark(Text& latPrefix) {
  // The mark stands in front of the degree characters, which stay.
  const auto width = static_cast<TextPos>(latitudeDegreeWidth(latPrefix));
  Text head = leftText(latPrefix, static_cast<TextPos>(textLength(latPrefix) - width));
  const Text degreeCharacters = rightText(latPrefix, width);
  flipMark(head, "N", "S");
  latPrefix = joinText(head, degreeCharacters);
}

void transferEastOffset(RewriteChain& chain, ShiftWorking& w) {
  // Both cosines depend on the point's latitude alone, so they are taken at
  // once, before anything else, when neither can raise: both angles within
  // the cosine's reach and the shifted latitude sure to be stored. Nothing
  // computed ahead raises or shows anything; every store and error below
  // stays in its place, and otherwise each cosine is taken where it stands.
  const Extended pointAngle = latitudeAngle(w.pointLatitude);
  const Extended shiftedSum = Extended{chain.northShift} / 3600.0L + w.pointLatitude;
  const bool shiftedStores = std::fabs(shiftedSum) < kDoubleOverflow;
  const Extended shiftedAngle = latitudeAngle(shiftedStores ? static_cast<double>(shiftedSum) : 0);
  const bool ahead = cosineTakes(pointAngle) && shiftedStores && cosineTakes(shiftedAngle);
  // The program's own cosine inline, one series after the other: the two
  // are independent, so the unit overlaps them by itself (written out side
  // by side they need more than its eight registers and are slower).
  CosinePair cosines{0, 0};
  if (ahead)
    cosines = kShiftCosineIsOwn ? CosinePair{cosineInline(pointAngle), cosineInline(shiftedAngle)}
                                : CosinePair{shiftCosine(pointAngle), shiftCosine(shiftedAngle)};

  ReferencePoint& reference = chain.reference;
  if (chain.referenceRun == 1) {
    reference.referenceLatitude = w.pointLatitude;
    reference.referenceLongitude = w.pointLongitude;
    confirmReferenceRead(chain);
  }
  // The radius interpolation takes the reference latitude, the cosine the
  // point's own latitude.
  w.radiusAtPoint = radiusWith(chain.earth, reference.referenceLatitude,
                               ahead ? cosines.first : cosine(pointAngle));
  w.longitudeDifference = storeDouble(Extended{w.pointLongitude} - reference.referenceLongitude);
  w.eastOffsetKm = storeDouble(Extended{PI} * w.longitudeDifference * w.radiusAtPoint / 180.0L);
  w.shiftedLatitude = storeDouble(shiftedSum);
  w.radiusAtShiftedLatitude =
      radiusWith(chain.earth, w.shiftedLatitude,
                 ahead ? cosines.second : cosine(latitudeAngle(w.shiftedLatitude)));
  w.newLongitudeOffset = storeDouble(
      divideExtended(w.eastOffsetKm, Extended{PI} * w.radiusAtShiftedLatitude) * 180.0L);
}

template void shiftWith<LinePrefixes>(RewriteChain&, ShiftWorking&, LinePrefixes&);
template void shiftWith<PointPrefixes>(RewriteChain&, ShiftWorking&, PointPrefixes&);

}  // namespace tavrin
