// The point a move is to reach, and the shifts that take the reference
// point there.
#include <cmath>

#include "batch/batch.h"
#include "runtime/number_text.h"

namespace tavrin::batch {

namespace {

using Extended = long double;

// Of the Singles around `shift`, the one whose landing from `degrees` lies
// nearest `goal` (arc seconds); the one nearest the plain difference on a
// tie.
float bestShift(double degrees, float shift, Extended goal) {
  float best = shift;
  Extended bestMiss = std::fabs(Extended{landedSeconds(degrees, shift)} - goal);
  float below = shift;
  float above = shift;
  // A few steps either way cover the rounding of the sum to the total's grid.
  for (int step = 0; step < 8; ++step) {
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
    for (const float candidate : {below, above}) {
      const Extended miss = std::fabs(Extended{landedSeconds(degrees, candidate)} - goal);
      if (miss < bestMiss) {
        best = candidate;
        bestMiss = miss;
      }
    }
  }
  return best;
}

}  // namespace

bool readPoint(std::string_view text, GeoPoint& point) {
  PointRead read;
  if (!tavrin::readPoint(text, read)) return false;
  point.latitude = signedLatitude(read);
  point.longitude = signedLongitude(read);
  return true;
}

float landedSeconds(double degrees, float shift) {
  // As the shift stores its totals; the sign of a southern or western point
  // goes in and comes out again, so the signed total is this one.
  return storeSingle(Extended{degrees} * 3600.0L + shift);
}

Shifts shiftsToLand(const GeoPoint& reference, const GeoPoint& target) {
  const Extended northGoal = Extended{target.latitude} * 3600.0L;
  const Extended eastGoal = Extended{target.longitude} * 3600.0L;
  Shifts shifts;
  shifts.north =
      bestShift(reference.latitude, storeSingle(northGoal - Extended{reference.latitude} * 3600.0L),
                northGoal);
  shifts.east =
      bestShift(reference.longitude,
                storeSingle(eastGoal - Extended{reference.longitude} * 3600.0L), eastGoal);
  return shifts;
}

}  // namespace tavrin::batch
