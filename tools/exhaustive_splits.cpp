// Checks splitSeconds, which splits totals from 0 to 2^25 by whole-number
// division, against splitSecondsExtended, every step in the
// extended type, for every Single total of that range (and -0): the same
// degrees, minutes and seconds bit for bit, or the same error.
//
//   exhaustive_splits [threads]
//
// Prints the count checked, the count of differences and the first few.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "rewrite/chain_seam.h"
#include "rewrite/rewrite.h"
#include "runtime/errors.h"

// The split shows nothing; the chain's seam is never reached here.
namespace tavrin {
void showMissingPair(const RewriteChain&) {}
void confirmReferenceRead(const RewriteChain&) {}
void showStatementDone(const RewriteChain&) {}
void takeLineFindings(ChainSeamState&, const LineFindings&) {}
}  // namespace tavrin

namespace {

struct Outcome {
  tavrin::DmsValue split;
  int error = 0;
};

template <typename Split>
Outcome outcomeOf(Split split, float total) {
  Outcome outcome;
  try {
    outcome.split = split(total);
  } catch (const tavrin::RunTimeError& error) {
    outcome.error = error.number;
  }
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) {
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  return a.error == b.error && bits(a.split.degrees) == bits(b.split.degrees) &&
         bits(a.split.minutes) == bits(b.split.minutes) &&
         bits(a.split.seconds) == bits(b.split.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned workers = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1]))
                                    : std::max(1u, std::thread::hardware_concurrency());
  // 0 up to 2^25 are the bit patterns 0x00000000 to 0x4C000000, in order.
  constexpr std::uint32_t kLast = 0x4C000000u;
  static_assert(std::bit_cast<float>(kLast) == 33554432.0f);
  constexpr std::uint32_t kSlice = 1u << 20;

  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> differences{0};
  std::mutex printing;
  const auto started = std::chrono::steady_clock::now();

  auto check = [&](std::uint32_t pattern) {
    const float total = std::bit_cast<float>(pattern);
    const Outcome fast = outcomeOf(tavrin::splitSeconds, total);
    const Outcome extended = outcomeOf(tavrin::splitSecondsExtended, total);
    if (same(fast, extended)) return;
    if (differences.fetch_add(1) < 10) {
      const std::lock_guard<std::mutex> lock(printing);
      std::printf("%08X (%.9g): %.9g %.9g %.9g error %d, extended %.9g %.9g %.9g error %d\n",
                  pattern, total, fast.split.degrees, fast.split.minutes, fast.split.seconds,
                  fast.error, extended.split.degrees, extended.split.minutes,
                  extended.split.seconds, extended.error);
    }
  };

  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (;;) {
        const std::uint64_t first = next.fetch_add(kSlice);
        if (first > kLast) return;
        const std::uint64_t last = std::min<std::uint64_t>(first + kSlice - 1, kLast);
        for (std::uint64_t p = first; p <= last; ++p) check(static_cast<std::uint32_t>(p));
        checked += last - first + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  check(0x80000000u);  // -0
  ++checked;

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("totals 0 to 2^25 and -0: %llu checked, %llu differences, %u threads, %.1f s\n",
              static_cast<unsigned long long>(checked.load()),
              static_cast<unsigned long long>(differences.load()), workers, seconds);
  return differences.load() == 0 ? 0 : 1;
}
