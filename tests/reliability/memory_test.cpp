// Whole runs on large inputs made by the corpus generator: the program reads
// and writes through its blocks and holds one line at a time, so its peak
// memory must not grow with the input, and every line read must be written.
// Slow (some hundred megabytes): labelled "slow", and skipped when
// TAVRIN_SKIP_SLOW is set. TAVRIN_MEMORY_SIZES ("1M 100M 1G") measures other
// sizes by hand; the first size is the one the others are held against.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// How much more the peak may be on a larger input: the allocator's and the
// kernel's noise, far below the size of any input measured.
constexpr long kSlackKb = 1024;

struct FileSummary {
  long long lines = 0;  // line ends (LF; the corpus has no lone LF)
  std::uint64_t hash = 14695981039346656037ull;
};

// Reads a file once, in pieces: its line count and a hash of its bytes.
FileSummary summaryOf(const fs::path& path) {
  FileSummary summary;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(1 << 20);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      const auto byte = static_cast<unsigned char>(piece[static_cast<std::size_t>(i)]);
      summary.lines += byte == '\n';
      summary.hash = (summary.hash ^ byte) * 1099511628211ull;
    }
  }
  return summary;
}

std::vector<std::string> sizesToMeasure() {
  const char* given = std::getenv("TAVRIN_MEMORY_SIZES");
  std::istringstream words(given ? given : "1M 100M");
  std::vector<std::string> sizes;
  for (std::string word; words >> word;) sizes.push_back(word);
  return sizes;
}

TEST(LargeInput, PeakMemoryStaysFlatAndNoLineIsLost) {
  if (std::getenv("TAVRIN_SKIP_SLOW")) GTEST_SKIP() << "TAVRIN_SKIP_SLOW is set";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under the address sanitizer the peak is the sanitizer's own memory";
#endif
  long basePeakKb = 0;
  for (const std::string& size : sizesToMeasure()) {
    SCOPED_TRACE(size);
    Scratch scratch;
    const fs::path input = scratch.work / "CORPUS.SCA";
    makeCorpus(input, size);
    const FileSummary inputBefore = summaryOf(input);

    const Ending ending = runToEnd(scratch, {.keys = dialogueKeys("CORPUS.SCA", "3600", "-1800")},
                                   std::chrono::minutes(30))
                              .ending;

    EXPECT_EQ(ending.exitCode, 0) << ending;
    const FileSummary inputAfter = summaryOf(input);
    EXPECT_EQ(inputAfter.hash, inputBefore.hash) << "the input changed";
    EXPECT_EQ(summaryOf(scratch.work / "OUTPUT.SCA").lines, inputBefore.lines);
    std::cout << "input " << size << " (" << sizeOf(input) << " bytes): peak RSS "
              << ending.peakRssKb << " kB, " << ending.seconds << " s" << std::endl;
    ::testing::Test::RecordProperty("peak_rss_kb_" + size, std::to_string(ending.peakRssKb));
    if (basePeakKb == 0)
      basePeakKb = ending.peakRssKb;
    else
      EXPECT_LE(ending.peakRssKb, basePeakKb + kSlackKb);
  }
}

}  // namespace
}  // namespace tavrin::harness
