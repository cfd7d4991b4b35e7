// Line scanner: copies the input file to the output file line by line and
// runs the coordinate rewriter once for every statement keyword of a line.
//
// Files run to hundreds of megabytes, so the line's store is reused and the
// keywords are found without building a lowered copy: lowering maps A-Z to
// a-z and never turns a byte from 0x80 up into one below it, so an ASCII
// letter of the lowered line equals a keyword letter exactly when the byte
// of the line is that letter in either case.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dialogue/dialogue.h"
#include "rewrite/rewrite.h"
#include "runtime/files.h"

namespace tavrin {

namespace {

struct Keyword {
  std::string_view word;  // lower case, letters only
  unsigned bit;
};

constexpr Keyword kKeywords[] = {
    {"refpoint", kRefPoint},     {"areamx", kAreaMx}, {"area", kArea},
    {"runwaydata", kRunwayData}, {"macro", kMacro},
};

constexpr unsigned kAllKeywords = kRefPoint | kAreaMx | kArea | kRunwayData | kMacro;

// The byte with the letter-case bit set; equal to a lower-case keyword letter
// exactly when the byte is that letter in either case.
constexpr unsigned char fold(unsigned char byte) { return byte | 0x20; }

// For each byte: the keywords that can start with it.
constexpr std::array<unsigned char, 256> makeStarts() {
  std::array<unsigned char, 256> starts{};
  for (const Keyword& keyword : kKeywords) {
    const unsigned char lower = static_cast<unsigned char>(keyword.word[0]);
    starts[lower] |= static_cast<unsigned char>(keyword.bit);
    starts[lower - 32] |= static_cast<unsigned char>(keyword.bit);
  }
  return starts;
}

constexpr std::array<unsigned char, 256> kStarts = makeStarts();

bool wordAt(const unsigned char* at, std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i)
    if (fold(at[i]) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

// Marks with its top bit every byte of `word` that is zero, and perhaps a
// few bytes above a zero one: a candidate, never a miss.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
}

constexpr std::uint64_t everyByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// The tests of the keywords that can start at byte i.
void testAt(const unsigned char* bytes, std::size_t length, std::size_t i, unsigned& found) {
  const unsigned candidates = kStarts[bytes[i]] & ~found;
  if (candidates == 0) return;
  for (const Keyword& keyword : kKeywords) {
    if ((candidates & keyword.bit) && keyword.word.size() <= length - i &&
        wordAt(bytes + i, keyword.word))
      found |= keyword.bit;
  }
}

}  // namespace

unsigned keywordsIn(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t length = line.size();
  unsigned found = 0;
  // Eight bytes at a time: only a byte that folds to a keyword's first letter
  // (r, a or m) is looked at more closely.
  constexpr std::uint64_t kCase = everyByte(0x20);
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    word |= kCase;
    std::uint64_t starts = zeroBytes(word ^ everyByte('r')) | zeroBytes(word ^ everyByte('a')) |
                           zeroBytes(word ^ everyByte('m'));
    while (starts != 0) {
      testAt(bytes, length, i + static_cast<std::size_t>(std::countr_zero(starts) >> 3), found);
      starts &= starts - 1;
    }
    if (found == kAllKeywords) return found;
  }
  for (; i < length; ++i) testAt(bytes, length, i, found);
  return found;
}

void runFile(ShiftJob& job) {
  Text& line = job.workLine;
  while (!atEndOfFile(kInputChannel)) {
    readLine(kInputChannel, line);
    // Every test looks at the line as the previous run left it.
    unsigned found = keywordsIn(line);
    if (found & kRefPoint) {
      runCoordinateRewriter(job);
      found = keywordsIn(line);
    }
    if (!(found & kAreaMx)) {
      if (found & kArea) {
        runCoordinateRewriter(job);
        found = keywordsIn(line);
      }
      if (found & kRunwayData) {
        runCoordinateRewriter(job);
        found = keywordsIn(line);
      }
      if (found & kMacro) runCoordinateRewriter(job);
    }
    writeLine(kOutputChannel, line);
  }
  closeAllFiles();
}

}  // namespace tavrin
