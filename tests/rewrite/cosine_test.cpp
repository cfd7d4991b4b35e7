#include "rewrite/cosine.h"

#include <gtest/gtest.h>

#ifdef TAVRIN_TEST_QUADMATH
#include <quadmath.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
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
#ifndef __GLIBC__
  GTEST_SKIP() << "the bounds are glibc's cosl's (MinGW-w64's is up to 2 ulp off here)";
#endif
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

// Beyond the range of latitudes the angle is reduced by its multiple of
// pi/2: the angles of 64 bits nearest to a multiple below 2^31 (found by the
// continued fraction of pi/2 in each binade, down to 2^-67.2 from it), the
// extended values nearest k pi/2 for small and large k, the ends of the
// reduced range, the places where the sine hands over to the cosine of the
// complement, and latitudes beyond 114.6 degrees as the Earth model converts
// them. Each correct result is the exact cosine rounded to the extended type,
// worked out to 1200 bits.
const KnownCosine kReducedCosines[] = {
    {0x8.cfa9dccae6cf42cp+6L, 0xd.cbce5e4b5396af8p-71L},
    {0x9.a09018f04f2c2d4p+26L, 0xd.6cbe4558032b85bp-70L},
    {0xf.b53d14aa9c2f2c2p-1L, -0xa.0804d19eecdbfa9p-69L},
    {0xb.0171b0e337b83eap+14L, -0xf.16b9a379a513391p-70L},
    {0xc.84d32b0ce81b9f1p+18L, 0x8.d848e89dbd171a1p-69L},
    {0xf.39a0a24e3f8956dp+24L, -0x9.1d8ee1f6b9dbb01p-68L},
    {0xe.87a54cb76a1208dp+2L, 0xe.1587c533fa05476p-68L},
    {0xc.90fdaa22168c235p-2L, -0x8p-3L},
    {0x9.6cbe3f9990e91a8p-1L, 0xd.8d66c2ebeb5d4c6p-66L},
    {0xc.90fdaa22168c235p-1L, 0x8p-3L},
    {0xa.feddf4ddd3ba9eep+0L, -0xb.0b658e8430264dcp-66L},
    {0x9.d1462ceaa19d7b9p+4L, 0x8p-3L},
    {0x9.77ef618517452f5p+11L, -0xe.ad7eacf36384cb3p-54L},
    {0xb.d615a33e7b49873p+17L, -0x8p-3L},
    {0xc.90fda9efd2957acp+27L, -0xf.c8d66e1b70a4a8dp-39L},
    {0xf.ffffffc60cffa92p+27L, -0x8p-3L},
    {0x8p-2L, -0xd.51132ba9b902522p-5L},
    {0x8.000000000000001p-2L, -0xd.51132ba9b902529p-5L},
    {0xf.fffffffffffffffp+27L, 0xf.38616a6a7a31364p-6L},
    {0x8p+27L, 0xc.965a354900a1cdp-4L},
    {0x9.6cbe3f9990e91a8p-2L, -0xb.504f333f9de6486p-4L},
    {0x8.954ba1ddd812de7p-2L, -0x8.b38c1c069cac77p-4L},
    {0x8.4657d9332a82b41p-1L, -0x8.b38c1c069cac772p-4L},
    {0xc.4660c7ffec26434p+8L, 0xb.504f333f9de60c8p-4L},
    {0x8.0026a266666649dp-2L, -0xd.522c33c22ebb923p-5L},
    {0x8.6520f1aaaaaaaabp-2L, -0x8.0f755acabc7a61p-4L},
    {0xc.90fdbp-2L, -0xf.ffffffffffeeca4p-4L},
    {-0x9.713615aaaaaaaabp-1L, 0x8.efa4b33eda4152ap-10L},
    {0xc.90fb665d5acbaacp-1L, 0xf.fffffff5bdf8ff1p-4L},
    {0xc.99ed53555555555p-1L, 0xf.ff604b289040851p-4L},
};

TEST(CosineExtended, ReducedArgumentsAreCorrectlyRounded) {
  for (const KnownCosine& known : kReducedCosines) {
    EXPECT_TRUE(sameBits(cosineExtended(known.angle), known.correct))
        << hex(known.angle) << " gives " << hex(cosineExtended(known.angle)) << ", correct is "
        << hex(known.correct);
    EXPECT_TRUE(sameBits(cosineExtended(-known.angle), known.correct)) << hex(-known.angle);
  }
}

#ifdef TAVRIN_TEST_QUADMATH
// Random angles from 2 to 2^31, evenly and binade by binade, against the
// 113-bit cosq rounded to the extended type (tools/cosine_check runs
// millions): within 0.501 ulp of the exact value and correctly rounded but in
// a few arguments in ten thousand, as below 2.
TEST(CosineExtended, ReducedArgumentsAgreeWithTheQuadrupleCosine) {
  std::mt19937_64 random(2026);
  int checked = 0, missed = 0;
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const long double x =
        i % 2 == 0 ? 2.0L + static_cast<long double>(random() >> 1) * 0x1p-32L
                   : std::ldexp(static_cast<long double>(random() | (std::uint64_t{1} << 63)),
                                static_cast<int>(random() % 30) + 1 - 63);
    if (!(x < kCosineReach)) continue;
    const __float128 exact = cosq(static_cast<__float128>(x));
    int exponent = 0;
    frexpq(exact, &exponent);
    const __float128 ulp = ldexpq(1, exponent - 64);
    const long double correct = static_cast<long double>(exact);
    // A reference this close to a halfway point cannot decide the rounding.
    if (fabsq(fabsq(static_cast<__float128>(correct) - exact) / ulp -
              static_cast<__float128>(0.5)) < static_cast<__float128>(0x1p-40))
      continue;
    const long double ours = cosineExtended(x);
    const double off = static_cast<double>(fabsq(static_cast<__float128>(ours) - exact) / ulp);
    ASSERT_LE(off, 0.501) << hex(x) << " gives " << hex(ours) << ", correct is " << hex(correct);
    worst = std::max(worst, off);
    ++checked;
    if (!sameBits(ours, correct)) ++missed;
  }
  EXPECT_GT(checked, 199000);
  EXPECT_LT(missed, checked / 2000) << "worst " << worst << " ulp";
}
#endif

TEST(CosineExtended, FromTheReachOnIsTheLibrarysCosine) {
  const long double infinity = std::numeric_limits<long double>::infinity();
  for (const long double x : {kCosineReach, -kCosineReach, std::nextafter(kCosineReach, infinity),
                              0x1p40L, 1e300L, -1e4000L, LDBL_MAX}) {
    // The library's cosl at run time: the compiler would fold a constant's
    // cosine correctly, where MinGW-w64's cosl is off by far more.
    volatile long double atRunTime = x;
    const long double library = std::cos(atRunTime);
    EXPECT_TRUE(sameBits(cosineExtended(x), library))
        << hex(x) << " gives " << hex(cosineExtended(x)) << ", cosl " << hex(library);
  }
  EXPECT_TRUE(std::isnan(cosineExtended(infinity)));
  EXPECT_TRUE(std::isnan(cosineExtended(-infinity)));
  EXPECT_TRUE(std::isnan(cosineExtended(std::numeric_limits<long double>::quiet_NaN())));
}

}  // namespace
}  // namespace tavrin
