// The cosine of the position shift: the program's own.
#include "rewrite/cosine.h"

namespace tavrin {

extern const bool kShiftCosineIsOwn = true;

long double shiftCosine(long double angle) { return cosineExtended(angle); }

// The program's shift takes the same two cosines inline instead (see
// kShiftCosineIsOwn); one after the other, as there: the two are
// independent, so the unit overlaps them by itself (written out side by
// side, the two series need more than the unit's eight registers and are
// slower).
CosinePair shiftCosinePair(long double first, long double second) {
  return {cosineExtended(first), cosineExtended(second)};
}

}  // namespace tavrin
