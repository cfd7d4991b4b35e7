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

// The rewriter run's own steps on the text with a blank at its end: the
// locator's rule, the reading where the numbers stand, the prefixes' marks.
bool readPairOf(std::string_view text, PointRead& point, bool eitherCase) {
  Text line;
  assignText(line, text);
  // The blank at the end guarantees a blank after every colon found.
  if (line.empty() || line.back() != ' ') appendText(line, " ");
  const std::string_view view = line;
  PairPlaces places;
  if (!locatePair(view, places)) return false;
  const LonPrefixPlaces lon = readLocatedPair(view, places, point.latitude, point.longitude);
  point.south = spanMarksEither(view, places.latPrefix, 'S', '-') ||
                (eitherCase && spanMarksEither(view, places.latPrefix, 's', '-'));
  point.west = spanMarksEither(view, lon.kept, 'W', '-') ||
               (eitherCase && spanMarksEither(view, lon.kept, 'w', '-'));
  return true;
}

}  // namespace

bool readPoint(std::string_view text, PointRead& point) { return readPairOf(text, point, true); }

bool readLinePoint(std::string_view text, PointRead& point) {
  return readPairOf(text, point, false);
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
