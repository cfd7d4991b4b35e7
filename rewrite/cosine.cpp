// The cosine of the extended type on the range of latitudes: the series
// are in rewrite/cosine_series.h, which the position shift takes inline.
#include "rewrite/cosine.h"

#include "rewrite/cosine_series.h"

// Every value in a register when it is needed (see rewrite/cosine_series.h).
#pragma GCC optimize("no-tree-ter")

namespace tavrin {

long double cosineExtended(long double angle) { return cosineInline(angle); }

}  // namespace tavrin
