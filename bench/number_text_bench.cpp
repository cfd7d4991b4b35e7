// The number text on the numbers of a coordinate: degrees, minutes and
// seconds with four decimals, as every rewritten statement holds six of them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/number_text.h"

// Revisions from before the numbers were written straight into the line
// have no trimmed writing, and its benchmark is left out for them: the
// qualified name below finds this stand-in only where number_text.h
// declares no singleToTrimmedChars of its own.
namespace tavrin {
namespace without_trimmed {
struct Missing {};
template <typename... Args>
Missing singleToTrimmedChars(Args...) {
  return {};
}
}  // namespace without_trimmed
using namespace without_trimmed;
}  // namespace tavrin

namespace {

constexpr int kCount = 1024;

// Degrees, minutes and seconds in turn, spread deterministically.
std::vector<float> coordinateValues() {
  std::vector<float> values;
  for (int i = 0; i < kCount; ++i) {
    switch (i % 3) {
      case 0:
        values.push_back(float(i % 90));
        break;
      case 1:
        values.push_back(float((i * 7) % 60));
        break;
      default:
        values.push_back(float((i * 7919) % 600000) / 10000.0f);
        break;
    }
  }
  return values;
}

// The same numbers as a statement writes them: "048", "14", "17.0900".
std::vector<std::string> coordinateTexts() {
  std::vector<std::string> texts;
  char text[32];
  for (int i = 0; i < kCount; ++i) {
    switch (i % 3) {
      case 0:
        std::snprintf(text, sizeof text, "%03d", i % 90);
        break;
      case 1:
        std::snprintf(text, sizeof text, "%02d", (i * 7) % 60);
        break;
      default:
        std::snprintf(text, sizeof text, "%07.4f", double((i * 7919) % 600000) / 10000.0);
        break;
    }
    texts.push_back(text);
  }
  return texts;
}

void singleToTextOfCoordinates(benchmark::State& state) {
  const std::vector<float> values = coordinateValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavrin::singleToText(values[i]));
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(singleToTextOfCoordinates);

// Each of `values` in turn written into one text by `write`.
template <typename Write>
void writeEach(benchmark::State& state, const std::vector<float>& values, Write write) {
  char text[tavrin::kSingleTextSize];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(values[i], text));
    benchmark::DoNotOptimize(text);
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// Seconds as a shift leaves them: every bit of the Single in use, below 60.
void singleToCharsOfShiftedSeconds(benchmark::State& state) {
  std::vector<float> values;
  for (int i = 0; i < kCount; ++i) values.push_back(float(i) * 0.0586181640625f + 0.000123f);
  writeEach(state, values, tavrin::singleToChars);
}
BENCHMARK(singleToCharsOfShiftedSeconds);

// The text of each number as the codec writes it into a line, sign column
// left out.
void singleToTrimmedCharsOfCoordinates(benchmark::State& state) {
  writeEach(state, coordinateValues(),
            [](float value, char* text) { return tavrin::singleToTrimmedChars(value, text); });
}
constexpr bool kHasTrimmedChars =
    !std::is_same_v<decltype(tavrin::singleToTrimmedChars(0.0f, static_cast<char*>(nullptr))),
                    tavrin::without_trimmed::Missing>;
[[maybe_unused]] const benchmark::internal::Benchmark* const trimmedCharsRegistered =
    kHasTrimmedChars ? benchmark::RegisterBenchmark("singleToTrimmedCharsOfCoordinates",
                                                    singleToTrimmedCharsOfCoordinates)
                     : nullptr;

void textToNumberOfCoordinates(benchmark::State& state) {
  const std::vector<std::string> texts = coordinateTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavrin::textToNumber(texts[i]));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(textToNumberOfCoordinates);

}  // namespace

BENCHMARK_MAIN();
