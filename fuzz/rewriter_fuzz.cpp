// Arbitrary lines through the coordinate rewriter, held against the plain
// chain of tests/support, which follows the rules with the text operations
// and the library's exact conversions. The first nine bytes set the job: the
// north and the east shift (four bytes each, a Single's bits; what is not a
// finite number counts as 0, as no answer can give one) and a byte of flags:
// bit 0 runs the line as a reference run, bit 1 first records the default
// reference point, bits 2 and 3 add up to three more runs on the rewritten
// line, as when a moved file is moved again, bit 4 runs the line through
// the scanner's keyword tests instead (their keyword mask of the line, and
// of the line left, held against the search of the lowered line), bit 5 lets
// the rewriter keep no pieces, as a file run does. The rest is the line.
//
// Both chains must leave the same line, show the same waits and dots, keep
// the same numbers (and pieces, when kept), or raise the same run-time error at the same run; a
// line left is at most 32767 characters and ends in a blank.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/plain_chain.h"

namespace {

float shiftFrom(const std::uint8_t* bytes) {
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

bool expectedError(int number) {
  return number == 5 || number == 6 || number == 11 || number == 13 || number == 14;
}

template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const tavrin::RunTimeError& error) {
    if (!expectedError(error.number)) std::abort();
    return error.number;
  }
  return 0;
}

bool sameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool sameDms(const tavrin::DmsValue& a, const tavrin::DmsValue& b) {
  return sameBits(a.degrees, b.degrees) && sameBits(a.minutes, b.minutes) &&
         sameBits(a.seconds, b.seconds);
}

bool samePieces(const tavrin::CoordinatePieces& a, const tavrin::CoordinatePieces& b) {
  return a.latPrefix == b.latPrefix && a.latMinutesText == b.latMinutesText &&
         a.latSecondsText == b.latSecondsText && a.lonPrefix == b.lonPrefix &&
         a.lonMinutesText == b.lonMinutesText && a.lonSecondsText == b.lonSecondsText &&
         a.tail == b.tail;
}

void expectSame(const tavrin::RewriteChain& fast, const tavrin::plain::PlainChain& plain) {
  if (fast.workLine != plain.workLine) std::abort();
  if (fast.keepPieces && !samePieces(fast.pieces, plain.pieces)) std::abort();
  if (tavrin::testing::seamRecord().shown != plain.shown) std::abort();
  if (!sameBits(fast.rewriteCount, plain.rewriteCount)) std::abort();
  if (!sameDms(fast.latitude, plain.latitude) || !sameDms(fast.longitude, plain.longitude))
    std::abort();
  if (fast.reference.referenceLatitude != plain.reference.referenceLatitude ||
      fast.reference.referenceLongitude != plain.reference.referenceLongitude)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  if (size < 9) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 9), size - 9);
  // No file line is longer than a text can be.
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) return 0;

  testing::resetSeamRecord();
  RewriteChain fast;
  plain::PlainChain plain;
  setUpEarthModel(fast.earth);
  plain::setUpEarthModel(plain);
  fast.northShift = plain.northShift = shiftFrom(data);
  fast.eastShift = plain.eastShift = shiftFrom(data + 4);
  const std::uint8_t flags = data[8];
  fast.keepPieces = !(flags & 32);
  if (flags & 2) {
    const std::string_view reference = "N48:14:17.0900  E011:33:09.8316";
    const int fastError = errorOf([&] { runReferenceRun(fast, reference); });
    if (fastError != errorOf([&] { plain::runReferenceRun(plain, reference); })) std::abort();
    if (fastError != 0) return 0;
    expectSame(fast, plain);
  }
  fast.workLine = plain.workLine = line;
  fast.referenceRun = plain.referenceRun = (flags & 1) ? 1 : 0;
  const int runs = (flags & 16) ? 1 : 1 + ((flags >> 2) & 3);
  for (int run = 0; run < runs; ++run) {
    int fastError, plainError;
    if (flags & 16) {
      if (keywordsIn(fast.workLine) != plain::keywordsOf(fast.workLine)) std::abort();
      fastError = errorOf([&] { rewriteStatementLine(fast); });
      plainError = errorOf([&] { plain::rewriteStatementLine(plain); });
    } else {
      fastError = errorOf([&] { runCoordinateRewriter(fast); });
      plainError = errorOf([&] { plain::runCoordinateRewriter(plain); });
    }
    if (fastError != plainError) std::abort();
    if (fastError != 0) return 0;
    expectSame(fast, plain);
    if (fast.workLine.size() > static_cast<std::size_t>(kMaxTextLength)) std::abort();
    if ((flags & 16) && keywordsIn(fast.workLine) != plain::keywordsOf(fast.workLine)) std::abort();
    if (!(flags & 16) && (fast.workLine.empty() || fast.workLine.back() != ' ')) std::abort();
  }
  return 0;
}
