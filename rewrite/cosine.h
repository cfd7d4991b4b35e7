// The cosine of the extended type that the Earth model takes twice per
// rewritten statement.
#pragma once

namespace tavrin {

// Arguments of magnitude below this (in radians, about 114.6 degrees: every
// latitude a two-digit degree field and a shift can give) take the program's
// own polynomial; all others the library's cosl.
inline constexpr long double kCosineFastRange = 2.0L;

// The cosine of an angle in radians, for every argument (infinities and NaN
// give NaN, as cosl does).
// Fast path of: a correctly rounded cosine of the extended type (within 0.51
// ulp) below kCosineFastRange; from there on it is the library's cosl, bit for
// bit. Raises nothing, shows nothing, touches no record.
long double cosineExtended(long double angle);

// The cosine the position shift takes: cosineExtended (rewrite/shift_cosine.cpp).
// A link-time choice, so that the hand-run corpus check can link another
// cosine in its place and count what the cosine changes.
long double shiftCosine(long double angle);
// Whether the shift's cosine is the program's own, so that the shift takes
// cosineExtended's series inline instead of calling shiftCosine: true in
// rewrite/shift_cosine.cpp; whoever links another shiftCosine defines it
// false.
extern const bool kShiftCosineIsOwn;

}  // namespace tavrin
