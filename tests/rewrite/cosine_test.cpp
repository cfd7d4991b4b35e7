#include "rewrite/cosine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "rewrite/rewrite.h"

namespace tavrin {
namespace {

// The 80 value bits of the extended type (the rest of its storage is padding).
bool sameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

std::string hex(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", value);
  return text;
}

// The distance from |v| to the next extended value away from zero.
long double ulpAt(long double v) {
  const long double magnitude = std::fabs(v);
  return std::nextafter(magnitude, std::numeric_limits<long double>::infinity()) - magnitude;
}

long double angleOfLatitude(double latitude) {
  return static_cast<long double>(PI) * latitude / 180.0L;
}

TEST(CosineExtended, ZeroAndTinyArgumentsGiveOne) {
  for (const long double x :
       {0.0L, -0.0L, LDBL_TRUE_MIN, 0x1p-16000L, 0x1p-40L, -0x1p-40L, 0x1p-33L}) {
    EXPECT_TRUE(sameBits(cosineExtended(x), 1.0L)) << hex(x) << " gives " << hex(cosineExtended(x));
  }
}

// Arguments at which the library's cosl is not correctly rounded (up to 1.29
// ulp off), and the places where the method changes: the neighbours of 1
// radian, the extended values nearest pi/2 (where the cosine passes zero and
// only pi/2 carried far beyond 64 bits keeps the result's leading digits),
// and the end of the range. Each correct result is the exact cosine rounded
// to the extended type, worked out to 300 bits.
struct KnownCosine {
  long double angle;
  long double correct;
};

const KnownCosine kKnownCosines[] = {
    {0x8.3d0be18461f9d3fp-6L, 0xf.de1c57055c83cafp-4L},
    {0xb.ac90b7e85db75cbp-6L, 0xf.bc0bef3d48ce61bp-4L},
    {0xf.fffffffffffffffp-4L, 0x8.a51407da8345c93p-4L},
    {0x8p-3L, 0x8.a51407da8345c92p-4L},
    {-0xb.82525ff2c994bfp-3L, 0x8.6f0dfb792c084afp-6L},
    {-0xc.50fd5816092df7cp-3L, 0xf.ff69d7ea75ba725p-9L},
    {0xc.10f7e8f74fb5904p-3L, 0xf.fe0d40c05ebcf4fp-8L},
    {0xc.90fdaa22168c234p-3L, 0xc.4c6628b80dc1cd1p-67L},
    {0xc.90fdaa22168c235p-3L, -0xe.ce675d1fc8f8cbbp-69L},
    {0xc.90fdaa22168c236p-3L, -0x9.d9cceba3f91f197p-66L},
    {0xd.6c976f297f94d62p-3L, -0xd.b2e1a7010075a5cp-7L},
    {0xd.84bb3bd0b419bbbp-3L, -0xf.32a5ec859d426bdp-7L},
    {0xf.fffffffffffd78dp-3L, -0xd.51132ba9b8f9203p-5L},
};

TEST(CosineExtended, KnownArgumentsAreCorrectlyRounded) {
  for (const KnownCosine& known : kKnownCosines) {
    EXPECT_TRUE(sameBits(cosineExtended(known.angle), known.correct))
        << hex(known.angle) << " gives " << hex(cosineExtended(known.angle)) << ", correct is "
        << hex(known.correct);
    EXPECT_TRUE(sameBits(cosineExtended(-known.angle), known.correct)) << hex(-known.angle);
  }
}

// Latitudes every hundredth of a degree from -100 to 100, converted as the
// Earth model converts them: the polynomial and cosl are both within 1.3 ulp
// of the exact cosine, so they are at most one step apart; the polynomial is
// even, bit for bit.
TEST(CosineExtended, LatitudesAgreeWithTheLibraryWithinOneStepAndAreEven) {
  int differing = 0;
  for (int hundredths = -10000; hundredths <= 10000; ++hundredths) {
    const long double angle = angleOfLatitude(hundredths / 100.0);
    const long double ours = cosineExtended(angle);
    const long double library = std::cos(angle);
    ASSERT_LE(std::fabs(ours - library), ulpAt(library))
        << "latitude " << hundredths / 100.0 << ": " << hex(ours) << " against " << hex(library);
    ASSERT_TRUE(sameBits(cosineExtended(-angle), ours)) << "latitude " << hundredths / 100.0;
    if (!sameBits(ours, library)) ++differing;
  }
  // cosl misses the correct rounding in a few arguments in a hundred here;
  // far more would mean the polynomial is off.
  EXPECT_LT(differing, 20001 / 10);
}

TEST(CosineExtended, BeyondTheRangeIsTheLibrarysCosine) {
  const long double infinity = std::numeric_limits<long double>::infinity();
  for (const long double x :
       {kCosineFastRange, -kCosineFastRange, std::nextafter(kCosineFastRange, infinity), 2.5L,
        -3.0L, 100.0L, 2147483647.0L, 1e300L, -1e4000L, LDBL_MAX}) {
    EXPECT_TRUE(sameBits(cosineExtended(x), std::cos(x)))
        << hex(x) << " gives " << hex(cosineExtended(x)) << ", cosl " << hex(std::cos(x));
  }
  EXPECT_TRUE(std::isnan(cosineExtended(infinity)));
  EXPECT_TRUE(std::isnan(cosineExtended(-infinity)));
  EXPECT_TRUE(std::isnan(cosineExtended(std::numeric_limits<long double>::quiet_NaN())));
}

}  // namespace
}  // namespace tavrin
