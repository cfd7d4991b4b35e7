// The library's cosl against the program's cosineExtended on the angles the
// Earth model takes: PI * latitude / 180 in the extended type, for latitudes
// spread evenly over a range (beyond 114.6 degrees the reduced angles). Each is timed on
// independent arguments (the calls can overlap) and as a chain in which every argument waits for
// the previous result; a statement's two cosines lie between the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "rewrite/cosine.h"
#include "rewrite/rewrite.h"

namespace tavrin {
namespace {

// 1024 angles: the index wraps by a mask.
constexpr std::size_t kAngles = 1024;

std::vector<long double> anglesOf(double lowest, double highest) {
  std::vector<long double> angles;
  for (std::size_t i = 0; i < kAngles; ++i) {
    const double latitude = lowest + (highest - lowest) * static_cast<double>(i) / (kAngles - 1);
    angles.push_back(static_cast<long double>(PI) * latitude / 180.0L);
  }
  return angles;
}

long double library(long double angle) { return std::cos(angle); }

using Cosine = long double (*)(long double);

// The results are summed, so that the calls do not wait for each other.
void BM_Independent(benchmark::State& state, Cosine cosine, double lowest, double highest) {
  const std::vector<long double> angles = anglesOf(lowest, highest);
  std::size_t i = 0;
  long double sum = 0;
  for (auto _ : state) {
    sum += cosine(angles[i]);
    i = (i + 1) & (kAngles - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_Chained(benchmark::State& state, Cosine cosine, double lowest, double highest) {
  const std::vector<long double> angles = anglesOf(lowest, highest);
  std::size_t i = 0;
  long double previous = 0;
  for (auto _ : state) {
    // Times zero is no identity for the compiler (NaN, infinities, signs),
    // so the argument waits for the previous result.
    previous = cosine(angles[i] + previous * 0.0L);
    i = (i + 1) & (kAngles - 1);
  }
  benchmark::DoNotOptimize(previous);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Independent, cosl_latitudes_0_to_89, library, 0.0, 89.0);
BENCHMARK_CAPTURE(BM_Independent, cosineExtended_latitudes_0_to_89, cosineExtended, 0.0, 89.0);
BENCHMARK_CAPTURE(BM_Independent, cosl_latitudes_0_to_45, library, 0.0, 45.0);
BENCHMARK_CAPTURE(BM_Independent, cosineExtended_latitudes_0_to_45, cosineExtended, 0.0, 45.0);
BENCHMARK_CAPTURE(BM_Independent, cosl_latitudes_45_to_89, library, 45.0, 89.0);
BENCHMARK_CAPTURE(BM_Independent, cosineExtended_latitudes_45_to_89, cosineExtended, 45.0, 89.0);
// Beyond 2 radians, where the program's cosine first reduces the angle.
BENCHMARK_CAPTURE(BM_Independent, cosl_latitudes_120_to_400, library, 120.0, 400.0);
BENCHMARK_CAPTURE(BM_Independent, cosineExtended_latitudes_120_to_400, cosineExtended, 120.0,
                  400.0);
BENCHMARK_CAPTURE(BM_Chained, cosl_latitudes_0_to_89, library, 0.0, 89.0);
BENCHMARK_CAPTURE(BM_Chained, cosineExtended_latitudes_0_to_89, cosineExtended, 0.0, 89.0);
BENCHMARK_CAPTURE(BM_Chained, cosl_latitudes_0_to_45, library, 0.0, 45.0);
BENCHMARK_CAPTURE(BM_Chained, cosineExtended_latitudes_0_to_45, cosineExtended, 0.0, 45.0);
BENCHMARK_CAPTURE(BM_Chained, cosl_latitudes_45_to_89, library, 45.0, 89.0);
BENCHMARK_CAPTURE(BM_Chained, cosineExtended_latitudes_45_to_89, cosineExtended, 45.0, 89.0);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
