// Line scanner: copies the input file to the output file line by line and
// runs the coordinate rewriter once for every statement keyword of a line.
//
// Files run to hundreds of megabytes, so the line's store is reused and the
// keywords are found without building a lowered copy: lowering maps A-Z to
// a-z and never turns a byte from 0x80 up into one below it, so an ASCII
// letter of the lowered line equals a keyword letter exactly when the byte
// of the line is that letter in either case.
#include <array>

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

}  // namespace

unsigned keywordsIn(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t length = line.size();
  unsigned found = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned candidates = kStarts[bytes[i]] & ~found;
    if (candidates == 0) continue;
    for (const Keyword& keyword : kKeywords) {
      if ((candidates & keyword.bit) && keyword.word.size() <= length - i &&
          wordAt(bytes + i, keyword.word))
        found |= keyword.bit;
    }
    if (found == kAllKeywords) break;
  }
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
