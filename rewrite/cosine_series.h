// The cosine of the extended type on the range of latitudes, written out
// for the files that take it inline: the program's cosineExtended and the
// position shift.
//
// The library's cosl is not correctly rounded in a few arguments in a
// hundred and takes a slow general argument reduction above 45 degrees. Here
// the range below 2 radians is covered by two short series: the cosine itself
// below 1 radian, and above it the sine of pi/2 - angle, with pi/2 carried in
// three parts so that the difference keeps its relative accuracy next to the
// zero of the cosine. Larger angles are first reduced by their multiple of
// pi/2 (rewrite/cosine.cpp) and take the same series.
//
// The leading terms of each series decide the last bits, so they are carried
// as exact pairs (head + tail): the argument is cut into a head on a coarse
// grid and the exact rest, so that the head's powers are exact in the
// extended type, and so are their products with the leading coefficients cut
// to a few bits (the coefficients' rests and the argument's rest go into
// small terms). Everything else is small and summed in the extended type.
// The pairs are rounded once at the end: the result is within 0.5 ulp plus a
// few thousandths of an ulp of the exact cosine.
//
// Every operation is written out operand by operand: the pairs rely on each
// one being rounded once to the extended type (no fused or reordered
// operations, which the build never allows). Constants are Doubles, or pairs
// of Doubles, because the unit takes a Double straight from memory while an
// extended constant costs a slow 80-bit load.
//
// A file that includes this compiles its own functions in the order written
// (#pragma GCC optimize("no-tree-ter") ahead of them): otherwise the
// compiler folds single-use terms into where they are used, which moves the
// exact pairs up to the top of each series; held there across the whole
// series they no longer fit the unit's eight registers and each goes to
// memory and back as a slow 80-bit store and load.
#pragma once

#include <cmath>

#include "rewrite/cosine.h"

namespace tavrin {
namespace cosine_series {

using Extended = long double;

// a + b as head + tail, exactly, for |a| >= |b| or a = 0.
struct Pair {
  Extended head;
  Extended tail;
};

inline Pair exactSum(Extended a, Extended b) {
  const Extended sum = a + b;
  return {sum, b - (sum - a)};
}

// a rounded to a multiple of 2^-10 (grid 0x1.8p53) or 2^-12 (grid 0x1.8p51):
// adding and taking away 1.5 * 2^(63 - k) rounds to a multiple of 2^-k. The
// result has at most k + 1 significant bits below 2 in magnitude.
inline Extended onGrid(Extended a, double grid) { return (a + grid) - grid; }

// pi/2 in three Doubles, 2^-164 short of it.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0;
constexpr double kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr double kHalfPi3 = -0x1.f1976b7ed8fbcp-110;

// 1/24 as a head of 24 bits (so that it times a 40-bit number is exact) and
// its rest; 1/6 as a head of 28 bits (for a 36-bit number) and its rest.
constexpr double kOneTwentyFourthHead = 0x1.555556p-5;
constexpr double kOneTwentyFourthRest = -0x1.5555555555555p-30;
constexpr double kOneSixthHead = 0x1.5555556p-3;
constexpr double kOneSixthRest = -0x1.5555555555555p-32;

// cos x = 1 - z/2 + z^2/24 + z^3 P(z) with z = x^2, for 0 <= x < 1, where
// P = c0 + z Pm(z) is the polynomial of degree 7 nearest to the rest of the
// series (within 2^-82 of the result). c0 is taken apart into a head of 4
// bits (for a 60-bit number) and its exact rest; c0 and c1 carry what their
// rounding to a Double left out in a second Double (for c0 up to 2^-64 of
// the result).
constexpr double kCos0 = -0x1.6c16c16c16c17p-10, kCos0Rest = 0x1.f49f5aa3c8debp-65;
constexpr double kCos0Head = -0x1.6p-10;
constexpr double kCos0Low = kCos0 - kCos0Head;  // exact: the bits of kCos0 below the head
constexpr double kCos1 = 0x1.a01a01a01a01ap-16, kCos1Rest = 0x1.5d5d1d554f7bcp-76;
constexpr double kCos2 = -0x1.27e4fb7789f5bp-22;
constexpr double kCos3 = 0x1.1eed8eff8d31ep-29;
constexpr double kCos4 = -0x1.93974a8aaf847p-37;
constexpr double kCos5 = 0x1.ae7f3b9480891p-45;
constexpr double kCos6 = -0x1.6824215212e22p-53;
constexpr double kCos7 = 0x1.e113c936a50ebp-62;

// sin r = r - r^3/6 + r^5 Q(w) with w = r^2, for |r| < 0.58, where
// Q = s0 + w Qm(w) is the polynomial of degree 6 nearest to the rest of the
// series (within 2^-81), s0 taken apart and s0, s1 carried as for the cosine.
constexpr double kSin0 = 0x1.1111111111111p-7, kSin0Rest = 0x1.1110d4b749a54p-63;
constexpr double kSin0Head = 0x1.2p-7;
constexpr double kSin0Low = kSin0 - kSin0Head;  // exact
constexpr double kSin1 = -0x1.a01a01a01a01ap-13, kSin1Rest = -0x1.08eba7533a930p-74;
constexpr double kSin2 = 0x1.71de3a556c726p-19;
constexpr double kSin3 = -0x1.ae64567f4c79fp-26;
constexpr double kSin4 = 0x1.612461183164fp-33;
constexpr double kSin5 = -0x1.ae7ea3da6385bp-41;
constexpr double kSin6 = 0x1.93d32fabc5b7bp-49;

// The polynomials Pm and Qm are small and need only the rounded square of
// the argument. Their upper terms, from c3 and s3 on, lie below 2^-80 of the
// result even with a Double's rounding errors: they are summed in Double
// arithmetic, pairwise (Estrin), beside the extended unit, whose register
// stack holds only eight values (each one more goes to memory and back).

// The cosine series, as the pair it rounds at the end. With x = a + b, a on
// the grid of 2^-10: z = a^2 + e and z^2 = a^4 + f and z^3 = a^6 + g, where
// a^2, a^4, a^6 and their products with the heads of 1/24 and c0 are exact.
// The rests e, f, g are small where the result is near 1 and at most 2^-9 of
// their power elsewhere.
[[gnu::always_inline]] inline Pair cosineSeriesPair(Extended x) {
  const double xDouble = static_cast<double>(x);
  const double zDouble = xDouble * xDouble;
  const double z2Double = zDouble * zDouble;
  const double upper =
      (kCos4 * zDouble + kCos3) + ((kCos6 * zDouble + kCos5) + kCos7 * z2Double) * z2Double;
  const Extended z = x * x;
  const Extended z2 = z * z;
  const Extended pm = ((upper * z + kCos2) * z + kCos1) + kCos1Rest;
  const Extended seriesRest = z2 * z * ((z * pm + kCos0Low) + kCos0Rest);

  const Extended a = onGrid(x, 0x1.8p53);
  const Extended b = x - a;
  // a, a^2 and a^4 (at most 11, 22 and 44 significant bits) and the leading
  // pair are exact as Doubles: formed in Double arithmetic, they take none of
  // the extended unit's eight registers.
  const double aDouble = static_cast<double>(a);
  const double a2 = aDouble * aDouble;
  const double a4 = a2 * a2;
  const Extended e = (x + aDouble) * b;
  const Extended f = (z + a2) * e;
  const Extended g = ((z2 + z * a2) + a4) * e;
  // The small terms first: afterwards only their sum is left in the unit.
  const Extended small = (-(e * 0.5L) + (f * kOneTwentyFourthHead + z2 * kOneTwentyFourthRest)) +
                         (g * kCos0Head + seriesRest);

  // 1 - a^2/2 + a^4/24 + a^6 c0, as a pair; halving is exact, and so is the
  // first sum (its rest is zero).
  const double halfA2 = -(a2 * 0.5);
  const double leadingHead = 1.0 + halfA2;
  const double leadingTail = halfA2 - (leadingHead - 1.0);
  const Pair quartic = exactSum(leadingHead, Extended{a4} * kOneTwentyFourthHead);
  const Pair sixth = exactSum(quartic.head, (Extended{a4} * a2) * kCos0Head);
  return {sixth.head, ((sixth.tail + quartic.tail) + leadingTail) + small};
}

// The cosine series of x, for 0 <= x < 1.
[[gnu::always_inline]] inline Extended cosineSeries(Extended x) {
  const Pair series = cosineSeriesPair(x);
  return series.head + series.tail;
}

// The sine series of r = rHead + rTail. With r = a + b, a on the grid of
// 2^-12: r^3 = a^3 + c and r^5 = a^5 + d, where a^3, a^5 and their products
// with the heads of 1/6 and s0 are exact, and c, d are small against r.
[[gnu::always_inline]] inline Extended sineSeries(Pair r) {
  const double rDouble = static_cast<double>(r.head);
  const double wDouble = rDouble * rDouble;
  const double w2Double = wDouble * wDouble;
  const double upper = (kSin4 * wDouble + kSin3) + (kSin6 * wDouble + kSin5) * w2Double;
  const Extended w = r.head * r.head;
  const Extended w2 = w * w;
  const Extended qm = ((upper * w + kSin2) * w + kSin1) + kSin1Rest;
  const Extended seriesRest = w2 * r.head * ((w * qm + kSin0Low) + kSin0Rest);

  const Extended a = onGrid(r.head, 0x1.8p51);
  const Extended b = (r.head - a) + r.tail;
  // a, a^2 and a^3 (at most 13, 26 and 39 significant bits) are exact as
  // Doubles, formed beside the extended unit as in the cosine series.
  const double aDouble = static_cast<double>(a);
  const double a2 = aDouble * aDouble;
  const double a3 = a2 * aDouble;
  // r^2 - a^2, r^3 - a^3 = (r - a)(r^2 + r a + a^2), r^5 - a^5.
  const Extended e = (r.head + aDouble) * b;
  const Extended c = ((w + r.head * aDouble) + a2) * b;
  const Extended d = c * w + a3 * e;
  // The small terms first, as in the cosine series.
  const Extended small =
      ((r.tail - c * kOneSixthHead) - (a3 + c) * kOneSixthRest) + (d * kSin0Head + seriesRest);

  const Pair leading = exactSum(r.head, -(Extended{a3} * kOneSixthHead));
  const Pair fifth = exactSum(leading.head, (Extended{a3} * a2) * kSin0Head);
  return fifth.head + ((fifth.tail + leading.tail) + small);
}

// pi/2 - x as a pair, and its sine. The first difference is exact, x lying
// within a factor two of the first part. It is a multiple of 2^-63, so when
// it is smaller than the second part their sum is exact; otherwise it is the
// larger: the pair is exact either way.
[[gnu::always_inline]] inline Extended complementSine(Extended x) {
  const Pair r = exactSum(kHalfPi1 - x, kHalfPi2);
  return sineSeries({r.head, r.tail + kHalfPi3});
}

// cosineExtended from kCosineFastRange on (rewrite/cosine.cpp): the angle
// reduced by its multiple of pi/2 below kCosineReach, the library's cosl at
// and beyond it and for infinities and NaN. Kept out of line, so that the
// series inline stays as short as the range of latitudes needs; declared
// without side effects (cosl's errno for an infinite angle is read nowhere),
// so that the shift keeps its values in registers around the call as it
// does around the library's cosine. Raises nothing, shows nothing, touches
// no record.
[[gnu::const]] long double cosineReduced(long double angle);

}  // namespace cosine_series

// cosineExtended, for inlining (rewrite/cosine.cpp gives the function, the
// shift takes it in place). Raises nothing, shows nothing, touches no record.
[[gnu::always_inline]] inline long double cosineInline(long double angle) {
  const long double x = std::fabs(angle);
  if (!(x < kCosineFastRange)) return cosine_series::cosineReduced(angle);
  if (x < 1.0L) return cosine_series::cosineSeries(x);
  return cosine_series::complementSine(x);
}

}  // namespace tavrin
