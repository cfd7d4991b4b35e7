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

// The largest total the whole-number split takes: up to here it equals the
// extended one (tools/exhaustive_splits checks every Single total).
constexpr float kWholeSplitLimit = 33554432.0f;  // 2^25

// splitSeconds for a total from 0 to 2^25 by whole-number division; it
// equals splitSecondsExtended there. Every step of the extended split is
// exact in this range: each rest is a multiple of the total's last place
// and fits a Single, so the biased estimates and the loops behind them end
// in the one split with minutes and seconds from 0 to below 60, whatever
// the estimates were. Below 32 that split is the total itself (no estimate
// reaches a minute). From 32 on the total is a whole number of units of
// 2^-18, below 2^43: its quotients by a degree and a minute in those units
// are the degrees and minutes, the remainder the seconds, each exact as a
// Single. Three dependent steps where the estimates and borrows took ten.
[[gnu::always_inline]] inline DmsValue splitSecondsWhole(float total) {
  if (total < 32.0f) return {0.0f, 0.0f, total};
  constexpr std::uint64_t kSecond = std::uint64_t{1} << 18;
  constexpr float kUnitsPerSecond = kSecond;
  constexpr std::uint64_t kMinute = 60 * kSecond;
  constexpr std::uint64_t kDegree = 60 * kMinute;
  const auto units = static_cast<std::uint64_t>(static_cast<std::int64_t>(total * kUnitsPerSecond));
  const std::uint64_t degrees = units / kDegree;
  const std::uint64_t rest = units - degrees * kDegree;
  const std::uint64_t minutes = rest / kMinute;
  const std::uint64_t seconds = rest - minutes * kMinute;
  return {static_cast<float>(static_cast<std::int64_t>(degrees)),
          static_cast<float>(static_cast<std::int64_t>(minutes)),
          static_cast<float>(static_cast<std::int64_t>(seconds)) * (1.0f / kUnitsPerSecond)};
}

}  // namespace

bool marksHemisphere(std::string_view lastCharacters, char first, char second) {
  for (const char c : lastCharacters)
    if (c == first || c == second) return true;
  return false;
}

void setUpEarthModel(EarthModel& earth) {
  earth.equatorialRadius = storeDouble(divideExtended(20037.5L, PI));
  earth.meridianRadius = storeDouble(divideExtended(20003.5L, PI));
}

double parallelRadius(const EarthModel& earth, double interpolationLatitude,
                      double cosineLatitude) {
  return radiusWith(earth, interpolationLatitude, cosine(latitudeAngle(cosineLatitude)));
}

namespace {

// splitSeconds, the whole-number split where it stands in for the extended
// one, taken in place by the shift.
[[gnu::always_inline]] inline DmsValue splitTotal(float total) {
  if (total >= 0 && total <= kWholeSplitLimit) return splitSecondsWhole(total);
  return splitSecondsExtended(total);
}

}  // namespace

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

bool PiecePrefixes::latitudeSouth() const {
  return marksHemisphere(rightView(pieces.latPrefix, 5), 'S', '-');
}

bool PiecePrefixes::longitudeWest() const {
  return marksHemisphere(rightView(pieces.lonPrefix, 5), 'W', '-');
}

void PiecePrefixes::flipLatitude() { flipLatitudeMark(pieces.latPrefix); }

void PiecePrefixes::flipLongitude() { flipLongitudeMark(pieces.lonPrefix); }

template <typename Prefixes>
void shiftWith(RewriteChain& chain, ShiftWorking& w, Prefixes& prefixes) {
  DmsValue& latitude = chain.latitude;
  DmsValue& longitude = chain.longitude;

  // Only minutes and seconds that add up to less than nothing are no
  // position: a whole degree, the equator too, is shifted as any other.
  w.shifted = false;
  if (Extended{latitude.seconds} / 60.0L + latitude.minutes < 0) return;
  w.shifted = true;

  w.pointLatitude = storeDouble((Extended{latitude.seconds} / 60.0L + latitude.minutes) / 60.0L +
                                latitude.degrees);
  w.pointLongitude = storeDouble((Extended{longitude.seconds} / 60.0L + longitude.minutes) / 60.0L +
                                 longitude.degrees);

  w.latitudeSouth = 0;
  if (prefixes.latitudeSouth()) {
    w.pointLatitude = -w.pointLatitude;
    w.latitudeSouth = 1;
  }
  w.longitudeWest = 0;
  if (prefixes.longitudeWest()) {
    w.pointLongitude = -w.pointLongitude;
    w.longitudeWest = 1;
  }

  transferEastOffset(chain, w);

  w.latitudeTotalSeconds = storeSingle(Extended{w.pointLatitude} * 3600.0L + chain.northShift);
  if (w.latitudeSouth == 1) w.latitudeTotalSeconds = -w.latitudeTotalSeconds;
  if (w.latitudeTotalSeconds < 0) {
    w.latitudeTotalSeconds = -w.latitudeTotalSeconds;
    prefixes.flipLatitude();
  }
  latitude = splitTotal(w.latitudeTotalSeconds);

  w.longitudeTotalSeconds =
      storeSingle((Extended{w.newLongitudeOffset} + chain.reference.referenceLongitude) * 3600.0L +
                  chain.eastShift);
  if (w.longitudeWest == 1) w.longitudeTotalSeconds = -w.longitudeTotalSeconds;
  if (w.longitudeTotalSeconds < 0) {
    w.longitudeTotalSeconds = -w.longitudeTotalSeconds;
    prefixes.flipLongitude();
  }
  longitude = splitTotal(w.longitudeTotalSeconds);
}

template void shiftWith<PiecePrefixes>(RewriteChain&, ShiftWorking&, PiecePrefixes&);
template void shiftWith<LinePrefixes>(RewriteChain&, ShiftWorking&, LinePrefixes&);
template void shiftWith<PointPrefixes>(RewriteChain&, ShiftWorking&, PointPrefixes&);

void shiftPosition(RewriteChain& chain, ShiftWorking& w) {
  PiecePrefixes prefixes{chain.pieces};
  shiftWith(chain, w, prefixes);
}

void shiftPosition(RewriteChain& chain) { shiftPosition(chain, chain.working); }

}  // namespace tavrin
