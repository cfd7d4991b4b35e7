// The reference run and the limit test of the shifted reference point.
#include "rewrite/rewrite.h"
#include "runtime/cp850.h"
#include "runtime/number_text.h"

namespace tavrin {

void runReferenceRun(RewriteChain& chain, std::string_view referenceText) {
  chain.workLine = referenceText;
  // The flag makes transferEastOffset record this point, before the shift, as the reference that
  // later runs measure their east-west distance from.
  chain.referenceRun = 1;
  runCoordinateRewriter(chain);
  // Back to 0 so that the statement lines that follow leave the recorded reference point alone.
  chain.referenceRun = 0;
}

float shiftedReferenceDegrees(const DmsValue& read, float shift) {
  // The shift may push the seconds past 60 or below 0 without any carry: 50 degrees 15 minutes 30
  // seconds shifted by 90 gives 120 seconds, then 17 minutes, then about 50.2833 degrees.
  const long double seconds = static_cast<long double>(read.seconds) + shift;
  return storeSingle((seconds / 60 + read.minutes) / 60 + read.degrees);
}

ReferenceLimit brokenReferenceLimit(float testLatitude, float testLongitude) {
  if (testLatitude > 89) return ReferenceLimit::north;
  if (testLatitude < -89) return ReferenceLimit::south;
  if (testLongitude > 359) return ReferenceLimit::east;
  if (testLongitude < -359) return ReferenceLimit::west;
  return ReferenceLimit::within;
}

std::string_view referenceLimitMessage(ReferenceLimit limit) {
  switch (limit) {
    case ReferenceLimit::north:
      return "So weit nach Norden gehts nicht !!"_cp;
    case ReferenceLimit::south:
      return "So weit nach Süden  gehts nicht !!"_cp;
    case ReferenceLimit::east:
      return "So weit nach Osten ist es nicht so Sinnvoll !!"_cp;
    case ReferenceLimit::west:
      return "So weit nach Westen ist es nicht so Sinnvoll !!"_cp;
    case ReferenceLimit::within:
      break;
  }
  // Reached for within, so an empty text means there is nothing to report.
  return {};
}

}  // namespace tavrin
