// The cosine of the extended type: the series are in rewrite/cosine_series.h,
// which the position shift takes inline; beyond the range of latitudes the
// angle is reduced here by its multiple of pi/2 and given to the same series.
#include "rewrite/cosine.h"

#include <cmath>

#include "rewrite/cosine_series.h"

// Every value in a register when it is needed (see rewrite/cosine_series.h).
#pragma GCC optimize("no-tree-ter")

namespace tavrin {

namespace cosine_series {

namespace {

// pi/2 in five parts of 33 bits each, 2^-177 short of it: k times a part is
// exact in the extended type for every k below 2^31, and k times what the
// parts leave out is below 2^-146.9. An angle of 64 bits below 2^31 comes no
// nearer to a multiple of pi/2 than 2^-67.2 (at 0x8.cfa9dccae6cf42cp+6,
// k = 359, by the continued fraction of pi/2 in each binade; the deepest
// cancellation, 95.5 bits, is at 0x9.a09018f04f2c2d4p+26), so pi/2 must be
// carried to about 2^-168, and the parts give the reduced angle 79 bits
// beyond its own 64; four parts (2^-141.8) would leave 44.
constexpr double kReductionPart1 = 0x1.921fb544p+0;
constexpr double kReductionPart2 = 0x1.0b4611a6p-34;
constexpr double kReductionPart3 = 0x1.3198a2ep-69;
constexpr double kReductionPart4 = 0x1.b839a252p-104;
constexpr double kReductionPart5 = 0x1.27044534p-142;

// 2/pi, for the multiple's estimate only: one off at a halfway point is
// harmless, the reduced angle then lies a little beyond pi/4.
constexpr long double kTwoOverPi = 0xa.2f9836e4e441529p-4L;

// Where the sine series hands over to the cosine of the complement: below
// its range of 0.58 and above pi/2 - 1, where the complement stays below 1.
constexpr long double kSineLimit = 0.575L;

// a + b as head + tail, exactly, whichever is the larger.
Pair exactSumOfAny(Extended a, Extended b) {
  const Extended sum = a + b;
  const Extended bPart = sum - a;
  const Extended aPart = sum - bPart;
  return {sum, (a - aPart) + (b - bPart)};
}

// cos(h + t) for 0 <= h < 1 and t within an ulp of h: the series of h less
// t sin h (sin h to h^5/120; what is left out, and t^2, lie below 2^-75 of
// the result), taken into the series' pair before it is rounded.
Extended cosineOfPair(Pair r) {
  const Pair series = cosineSeriesPair(r.head);
  const Extended square = r.head * r.head;
  const Extended sine = r.head * ((1.0L - square / 6.0L) + square * square / 120.0L);
  return series.head + (series.tail - r.tail * sine);
}

}  // namespace

long double cosineReduced(long double angle) {
  const Extended x = std::fabs(angle);
  if (!(x < kCosineReach)) return std::cos(angle);
  // The nearest multiple k of pi/2 (below 2^31): adding and taking away
  // 1.5 * 2^63 rounds to a whole number.
  const Extended k = (x * kTwoOverPi + 0x1.8p63L) - 0x1.8p63L;
  // x - k pi/2 part by part: the first difference is exact (both are
  // multiples of 2^-62 and it lies below 1), each further one an exact pair
  // whose rests are gathered in the tail.
  const Extended first = x - k * kReductionPart1;
  const Pair second = exactSumOfAny(first, -(k * kReductionPart2));
  const Pair third = exactSumOfAny(second.head, -(k * kReductionPart3));
  const Pair fourth = exactSumOfAny(third.head, -(k * kReductionPart4));
  const Extended rests = ((second.tail + third.tail) + fourth.tail) - k * kReductionPart5;
  Pair r = exactSumOfAny(fourth.head, rests);
  const bool below = r.head < 0;
  if (below) r = {-r.head, -r.tail};

  // cos(k pi/2 + r) is cos r, -sin r, -cos r, sin r as k is 0, 1, 2, 3
  // modulo 4; |r| is at most a little above pi/4.
  const unsigned quadrant = static_cast<unsigned>(static_cast<long long>(k)) & 3u;
  Extended value;
  if ((quadrant & 1u) == 0) {
    value = cosineOfPair(r);
  } else if (r.head < kSineLimit) {
    value = sineSeries(r);
  } else {
    // sin r = cos(pi/2 - r); the first difference is exact: both are
    // multiples of 2^-64 and it lies below 1.
    value = cosineOfPair(exactSumOfAny(kHalfPi1 - r.head, (kHalfPi2 - r.tail) + kHalfPi3));
  }
  const bool negative = quadrant == 2 || (quadrant == 1 && !below) || (quadrant == 3 && below);
  return negative ? -value : value;
}

}  // namespace cosine_series

long double cosineExtended(long double angle) { return cosineInline(angle); }

}  // namespace tavrin
