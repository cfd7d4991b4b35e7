// The cosine of the extended type that the Earth model takes twice per
// rewritten statement.
#pragma once

namespace tavrin {

// Arguments of magnitude below this (in radians, about 114.6 degrees: every
// latitude a two-digit degree field gives, and nearly every one a shift
// gives) take the program's own series inline; from here on the angle is
// first reduced by its multiple of pi/2.
inline constexpr long double kCosineFastRange = 2.0L;

// The magnitude from which the program's cosine is the library's cosl: the
// position shift takes no angle this large (error 5), so every cosine of the
// program is its own.
inline constexpr long double kCosineReach = 0x1p31L;

// The cosine of an angle in radians, for every argument.
// Fast path of: a correctly rounded cosine of the extended type (within 0.51
// ulp) below kCosineReach, the same on every platform; at and beyond it, and
// for infinities and NaN (which give NaN), the library's cosl, bit for bit.
// Raises nothing, shows nothing, touches no record.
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
