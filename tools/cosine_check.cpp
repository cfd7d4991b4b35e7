// Holds the program's cosine (cosineExtended) and, for comparison, the
// library's cosl against a correctly rounded cosine of the extended type: the
// 113-bit cosq of the same argument, rounded to the extended type.
//
//   cosine_check [--hard N]
//
// The arguments are those the Earth model takes, PI * latitude / 180 in the
// extended type from a Double latitude: random latitudes, a dense sweep of
// 0 to 90 degrees, random angles over the whole range of the polynomial, and
// runs of consecutive extended values around the places where the method
// changes or the cosine is hard (near 0, 1 radian, pi/2 and the end of the
// range); and beyond it the angles that are reduced by their multiple of
// pi/2: latitudes up to 400 degrees, random angles from 2 to 2^31 (evenly
// and binade by binade), runs around multiples of pi/2 and around the
// angles nearest to one in each binade. Prints for every set and in all the
// largest error in ulps (of the exact value) and the count of results not
// correctly rounded, over the arguments below kCosineReach; from there on it
// checks that the result is cosl's, bit for bit. With --hard it also lists
// up to N arguments per set at which cosl is not correctly rounded, with the
// correct result and both others, in hexadecimal.
#include <quadmath.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rewrite/cosine.h"
#include "rewrite/rewrite.h"

namespace {

using Extended = long double;
using Quad = __float128;

// The program's conversion of a latitude in degrees into the cosine's angle.
Extended angleOfLatitude(double latitude) { return Extended{tavrin::PI} * latitude / 180.0L; }

// The figures of one cosine over one set of arguments.
struct Errors {
  double maxUlps = 0;
  Extended worstArgument = 0;
  std::uint64_t wronglyRounded = 0;

  void add(const Errors& other) {
    if (other.maxUlps > maxUlps) {
      maxUlps = other.maxUlps;
      worstArgument = other.worstArgument;
    }
    wronglyRounded += other.wronglyRounded;
  }
};

struct Tally {
  Errors ours, library;
  std::uint64_t count = 0;
  std::uint64_t beyond = 0;        // arguments from kCosineReach on
  std::uint64_t beyondDiffer = 0;  // of them, results that are not cosl's bits
  std::uint64_t undecided = 0;     // the reference too close to a halfway point to trust
  std::vector<std::string> hard;

  void add(const Tally& other) {
    ours.add(other.ours);
    library.add(other.library);
    count += other.count;
    beyond += other.beyond;
    beyondDiffer += other.beyondDiffer;
    undecided += other.undecided;
  }
};

// The error of result against the exact value, in ulps of the extended type
// at the exact value.
double ulpsOff(Extended result, Quad exact) {
  if (exact == 0) return result == 0 ? 0 : INFINITY;
  int exponent = 0;
  frexpq(exact, &exponent);
  const Quad ulp = ldexpq(1, exponent - 64);
  return static_cast<double>(fabsq(Quad{result} - exact) / ulp);
}

std::size_t gHardLimit = 0;

void check(Extended x, Tally& tally) {
  const Quad exact = cosq(Quad{x});
  const Extended rounded = static_cast<Extended>(exact);
  ++tally.count;
  // cosq is within about an ulp of its 113 bits: a reference that close to
  // the middle between two extended values cannot decide the rounding.
  const double fromRounded = ulpsOff(rounded, exact);
  if (std::fabs(fromRounded - 0.5) < 0x1p-40) {
    ++tally.undecided;
    return;
  }
  const Extended ours = tavrin::cosineExtended(x);
  const Extended library = std::cos(x);
  if (!(std::fabs(x) < tavrin::kCosineReach)) {
    // From the reach on the program's cosine is cosl itself.
    ++tally.beyond;
    if (std::memcmp(&ours, &library, 10) != 0) ++tally.beyondDiffer;
    return;
  }
  for (auto [result, errors] : {std::pair{ours, &tally.ours}, std::pair{library, &tally.library}}) {
    const double off = ulpsOff(result, exact);
    if (off > errors->maxUlps) {
      errors->maxUlps = off;
      errors->worstArgument = x;
    }
    if (result != rounded) ++errors->wronglyRounded;
  }
  if (library != rounded && tally.hard.size() < gHardLimit) {
    char line[256];
    std::snprintf(line, sizeof line, "    x %La  correct %La  cosl %La  ours %La", x, rounded,
                  library, ours);
    tally.hard.push_back(line);
  }
}

// A set of arguments: count of them and the i-th one.
struct ArgumentSet {
  const char* name;
  std::uint64_t count;
  Extended (*argument)(std::uint64_t i);
};

// The random sets draw from a generator seeded by the argument's block, so
// every run and every thread count checks the same arguments.
constexpr std::uint64_t kBlock = 1 << 16;

double randomLatitude(std::uint64_t i) {
  thread_local std::mt19937_64 random;
  thread_local std::uint64_t block = ~std::uint64_t{0};
  if (i / kBlock != block) {
    block = i / kBlock;
    random.seed(block * 2 + 1);
  }
  return std::uniform_real_distribution<double>(-100.0, 100.0)(random);
}

Extended randomAngle(std::uint64_t i) {
  thread_local std::mt19937_64 random;
  thread_local std::uint64_t block = ~std::uint64_t{0};
  if (i / kBlock != block) {
    block = i / kBlock;
    random.seed(block * 2 + 2);
  }
  // 64 random bits scaled to [0, 2).
  return Extended(random()) * 0x1p-63L;
}

constexpr std::uint64_t kSweep = 4000000;
constexpr std::uint64_t kRun = 250000;  // consecutive values on each side of a point

// Runs of consecutive extended values on both sides of a point (within its
// binade on each side, so a step is one ulp).
Extended around(Extended point, std::uint64_t i) {
  const std::uint64_t k = i % (2 * kRun);
  if (k < kRun) {
    const Extended step = point - std::nextafter(point, -INFINITY);
    return point - Extended(k + 1) * step;
  }
  const Extended step = std::nextafter(point, INFINITY) - point;
  return point + Extended(k - kRun) * step;
}

// 64 random bits as an angle from 2 to 2^31: evenly, or in a random binade.
Extended randomReduced(std::uint64_t i, bool byBinade) {
  thread_local std::mt19937_64 random;
  thread_local std::uint64_t block = ~std::uint64_t{0};
  thread_local bool seededByBinade = false;
  if (i / kBlock != block || seededByBinade != byBinade) {
    block = i / kBlock;
    seededByBinade = byBinade;
    random.seed(block * 4 + (byBinade ? 3 : 5));
  }
  if (!byBinade) return 2.0L + Extended(random() >> 1) * 0x1p-32L;  // up to 2^31 - 2^-32 + 2
  const int binade = static_cast<int>(random() % 30) + 1;
  return std::ldexp(Extended(random() | (std::uint64_t{1} << 63)), binade - 63);
}

// The extended values nearest k pi/2 for k from 2 to 2^30, the angles of 64
// bits nearest to a multiple of pi/2 in each binade (by the continued
// fraction of pi/2), and the reach.
const Extended kReductionPoints[] = {
    0xc.90fdaa22168c235p-2L,  0x9.6cbe3f9990e91a8p-1L,  0xc.90fdaa22168c235p-1L,
    0x9.d1462ceaa19d7b9p+4L,  0x9.77ef618517452f5p+11L, 0xb.d615a33e7b49873p+17L,
    0xc.90fda9efd2957acp+27L, 0xf.ffffffc60cffa92p+27L, 0xf.b53d14aa9c2f2c2p-1L,
    0xe.87a54cb76a1208dp+2L,  0xb.3121eb865c14cf7p+3L,  0x8.cfa9dccae6cf42cp+6L,
    0xf.689068ea8831991p+12L, 0xb.0171b0e337b83eap+14L, 0xc.84d32b0ce81b9f1p+18L,
    0xa.c3cc9666150bbf2p+20L, 0xe.5543065303d69eep+22L, 0xf.39a0a24e3f8956dp+24L,
    0x9.a09018f04f2c2d4p+26L, 0x9.a09018f04f2c2d4p+27L, 0x8p+28L,
};
constexpr std::uint64_t kReductionRun = 20000;  // consecutive values on each side

Extended aroundReductionPoint(std::uint64_t i) {
  const Extended point = kReductionPoints[i / (2 * kReductionRun)];
  const std::uint64_t k = i % (2 * kReductionRun);
  Extended x = point;
  const Extended step = k < kReductionRun ? point - std::nextafter(point, -INFINITY)
                                          : std::nextafter(point, INFINITY) - point;
  x = k < kReductionRun ? point - Extended(k + 1) * step
                        : point + Extended(k - kReductionRun) * step;
  return x;
}

const ArgumentSet kSets[] = {
    {"random latitudes -100 to 100 degrees", 10000000,
     [](std::uint64_t i) { return angleOfLatitude(randomLatitude(i)); }},
    {"sweep of latitudes 0 to 90 degrees", kSweep + 1,
     [](std::uint64_t i) { return angleOfLatitude(90.0 * static_cast<double>(i) / kSweep); }},
    {"random angles 0 to 2 radians", 2000000, randomAngle},
    {"consecutive values around 2^-20, 1, pi/2 and 2", 8 * kRun,
     [](std::uint64_t i) {
       const Extended points[] = {0x1p-20L, 1.0L, 0xc90fdaa22168c235p-63L, 2.0L};
       return around(points[i / (2 * kRun)], i);
     }},
    {"random latitudes -400 to 400 degrees", 3000000,
     [](std::uint64_t i) { return angleOfLatitude(4 * randomLatitude(i)); }},
    {"random angles 2 to 2^31", 4000000, [](std::uint64_t i) { return randomReduced(i, false); }},
    {"random angles 2 to 2^31 binade by binade", 4000000,
     [](std::uint64_t i) { return randomReduced(i, true); }},
    {"consecutive values around multiples of pi/2 and the reach",
     std::size(kReductionPoints) * 2 * kReductionRun, aroundReductionPoint},
};

// Over the arguments below the reach that the reference decides.
void printErrors(const char* name, const Errors& e, std::uint64_t count) {
  std::printf("  %-15s max %.4f ulp (at %La), %llu not correctly rounded (%.4f %%)\n", name,
              e.maxUlps, e.worstArgument, static_cast<unsigned long long>(e.wronglyRounded),
              100.0 * static_cast<double>(e.wronglyRounded) / static_cast<double>(count));
}

}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--hard") == 0 && a + 1 < argc) {
      gHardLimit = std::strtoul(argv[++a], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: cosine_check [--hard N]\n");
      return 2;
    }
  }
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const auto start = std::chrono::steady_clock::now();
  Tally all;
  for (const ArgumentSet& set : kSets) {
    Tally total;
    std::mutex lock;
    std::atomic<std::uint64_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        Tally mine;
        for (;;) {
          const std::uint64_t first = next.fetch_add(kBlock);
          if (first >= set.count) break;
          const std::uint64_t last = std::min(set.count, first + kBlock);
          for (std::uint64_t i = first; i < last; ++i) check(set.argument(i), mine);
        }
        const std::lock_guard<std::mutex> guard(lock);
        total.add(mine);
        for (std::string& line : mine.hard)
          if (total.hard.size() < gHardLimit) total.hard.push_back(std::move(line));
      });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf(
        "%s: %llu arguments (%llu undecided, %llu from the reach on of which %llu "
        "not cosl's bits)\n",
        set.name, static_cast<unsigned long long>(total.count),
        static_cast<unsigned long long>(total.undecided),
        static_cast<unsigned long long>(total.beyond),
        static_cast<unsigned long long>(total.beyondDiffer));
    printErrors("cosineExtended", total.ours, total.count - total.undecided - total.beyond);
    printErrors("cosl", total.library, total.count - total.undecided - total.beyond);
    for (const std::string& line : total.hard) std::printf("%s\n", line.c_str());
    all.add(total);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "all: %llu arguments (%llu undecided, %llu from the reach on of which %llu not cosl's "
      "bits), %.1f s on %u threads\n",
      static_cast<unsigned long long>(all.count), static_cast<unsigned long long>(all.undecided),
      static_cast<unsigned long long>(all.beyond),
      static_cast<unsigned long long>(all.beyondDiffer), seconds, threads);
  printErrors("cosineExtended", all.ours, all.count - all.undecided - all.beyond);
  printErrors("cosl", all.library, all.count - all.undecided - all.beyond);
  return 0;
}
