// One point without a line: read from its text and shifted by the chain's
// own steps, for what a program moves or aims at beside the statements.
#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

using Extended = long double;

double degreesOf(const DmsValue& value) {
  return storeDouble((Extended{value.seconds} / 60.0L + value.minutes) / 60.0L + value.degrees);
}

}  // namespace

bool readPoint(std::string_view text, PointRead& point) {
  RewriteChain scratch;
  scratch.workLine = text;
  if (!locatePieces(scratch)) return false;
  decodePieces(scratch);
  point.latitude = scratch.latitude;
  point.longitude = scratch.longitude;
  const PiecePrefixes prefixes{scratch.pieces};
  point.south = prefixes.latitudeSouth();
  point.west = prefixes.longitudeWest();
  return true;
}

double signedLatitude(const PointRead& point) {
  const double degrees = degreesOf(point.latitude);
  return point.south ? -degrees : degrees;
}

double signedLongitude(const PointRead& point) {
  const double degrees = degreesOf(point.longitude);
  return point.west ? -degrees : degrees;
}

PointRead shiftPoint(const RewriteChain& chain, const PointRead& point, ShiftWorking& working) {
  RewriteChain scratch;
  scratch.northShift = chain.northShift;
  scratch.eastShift = chain.eastShift;
  scratch.reference = chain.reference;
  scratch.earth = chain.earth;
  scratch.latitude = point.latitude;
  scratch.longitude = point.longitude;
  PointPrefixes prefixes{point.south, point.west};
  shiftWith(scratch, working, prefixes);
  return {scratch.latitude, scratch.longitude, prefixes.south, prefixes.west};
}

}  // namespace tavrin
