// The cosine of the position shift: the program's own.
#include "rewrite/cosine.h"

namespace tavrin {

extern const bool kShiftCosineIsOwn = true;

long double shiftCosine(long double angle) { return cosineExtended(angle); }

}  // namespace tavrin
