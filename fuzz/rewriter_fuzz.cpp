// Arbitrary lines through the coordinate rewriter. The first nine bytes set
// the job: the north and the east shift (four bytes each, a Single's bits;
// what is not a finite number counts as 0, as no answer can give one) and a
// byte of flags: bit 0 runs the line as a reference run, bit 1 first records
// the default reference point, bits 2 and 3 add up to three more runs on the
// rewritten line, as a line with several keywords gets. The rest is the line.
//
// A run either leaves a line of at most 32767 characters that ends in a blank,
// or raises one of the run-time errors the chain can raise.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "tests/support/chain_seam_double.h"

namespace {

float shiftFrom(const std::uint8_t* bytes) {
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

bool expectedError(int number) {
  return number == 5 || number == 6 || number == 11 || number == 13 || number == 14;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  if (size < 9) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 9), size - 9);
  // No file line is longer than a text can be.
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) return 0;

  testing::resetSeamRecord();
  RewriteChain job;
  setUpEarthModel(job.earth);
  job.northShift = shiftFrom(data);
  job.eastShift = shiftFrom(data + 4);
  const std::uint8_t flags = data[8];
  try {
    if (flags & 2) {
      job.workLine = "N48:14:17.0900  E011:33:09.8316";
      job.referenceRun = 1;
      runCoordinateRewriter(job);
    }
    job.workLine = line;
    job.referenceRun = (flags & 1) ? 1 : 0;
    const int runs = 1 + ((flags >> 2) & 3);
    for (int run = 0; run < runs; ++run) {
      runCoordinateRewriter(job);
      if (job.workLine.size() > static_cast<std::size_t>(kMaxTextLength)) std::abort();
      if (job.workLine.empty() || job.workLine.back() != ' ') std::abort();
    }
  } catch (const RunTimeError& error) {
    if (!expectedError(error.number)) std::abort();
  }
  return 0;
}
