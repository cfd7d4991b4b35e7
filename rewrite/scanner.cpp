// Line scanner: copies the input file to the output file line by line and
// runs the coordinate rewriter once for every statement keyword of a line.
//
// Files run to hundreds of megabytes, so the line's store is reused and the
// keywords are found, sixteen bytes at a time, without building a lowered
// copy: lowering maps A-Z to
// a-z and never turns a byte from 0x80 up into one below it, so an ASCII
// letter of the lowered line equals a keyword letter exactly when the byte
// of the line is that letter in either case, which is when the byte with its
// letter-case bit (0x20) set is the lower-case letter.
#include <cstdint>
#include <cstring>
#include <new>

#include "rewrite/rewrite.h"
#include "runtime/byte_search.h"
#include "runtime/files.h"

namespace tavrin {

namespace {

constexpr unsigned kAllKeywords = kRefPoint | kAreaMx | kArea | kRunwayData | kMacro;

// Up to eight letters as one number, the first in the lowest byte, as they
// stand in memory.
constexpr std::uint64_t packed(std::string_view letters) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < letters.size(); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(letters[i])} << (8 * i);
  return value;
}

// Whether the N bytes at `at`, each with its letter-case bit set, are the
// lower-case `letters`: true exactly when the bytes are those letters in
// either case.
template <std::size_t N>
bool lettersAt(const unsigned char* at, std::uint64_t letters) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, N);
  constexpr std::uint64_t kCase = N == 8 ? everyByte(0x20) : everyByte(0x20) >> (8 * (8 - N));
  return (value | kCase) == letters;
}

// The tests of the keywords that can start at byte i.
void testAt(const unsigned char* bytes, std::size_t length, std::size_t i, unsigned& found) {
  const unsigned char* at = bytes + i;
  const std::size_t left = length - i;
  switch (at[0] | 0x20) {
    case 'r':
      if (left >= 8 && lettersAt<8>(at, packed("refpoint"))) found |= kRefPoint;
      if (left >= 10 && lettersAt<8>(at, packed("runwayda")) && lettersAt<2>(at + 8, packed("ta")))
        found |= kRunwayData;
      break;
    case 'a':
      if (left >= 4 && lettersAt<4>(at, packed("area"))) {
        found |= kArea;
        if (left >= 6 && lettersAt<2>(at + 4, packed("mx"))) found |= kAreaMx;
      }
      break;
    case 'm':
      if (left >= 5 && lettersAt<4>(at, packed("macr")) && lettersAt<1>(at + 4, packed("o")))
        found |= kMacro;
      break;
    default:
      break;
  }
}

}  // namespace

unsigned keywordsIn(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t length = line.size();
  unsigned found = 0;
  // Sixteen places at a time: only a place whose two letters fold to the
  // start of a keyword (re, ru, ar, ma) is looked at more closely. The second
  // letters are the first letters' bits one place on, the byte behind the
  // chunk coming in at the top.
  for (std::size_t base = 0; base < length; base += kChunkSize) {
    TextChunk chunk = chunkAt(bytes, length, base);
    chunk.bytes = withCaseBit(chunk.bytes);
    const unsigned r = bitsEqual(chunk, 'r');
    const unsigned a = bitsEqual(chunk, 'a');
    const unsigned behind = base + kChunkSize < length ? bytes[base + kChunkSize] | 0x20u : 0u;
    auto next = [&](unsigned bits, unsigned char letter) {
      return (bits >> 1) | (behind == letter ? 1u << (kChunkSize - 1) : 0u);
    };
    unsigned starts = (r & (next(bitsEqual(chunk, 'e'), 'e') | next(bitsEqual(chunk, 'u'), 'u'))) |
                      (a & next(r, 'r')) | (bitsEqual(chunk, 'm') & next(a, 'a'));
    while (starts != 0) {
      testAt(bytes, length, base + static_cast<std::size_t>(std::countr_zero(starts)), found);
      starts &= starts - 1;
    }
    if (found == kAllKeywords) return found;
  }
  return found;
}

unsigned rewriteStatementLine(RewriteChain& chain) {
  return rewriteStatementLine(chain, keywordsIn(chain.workLine));
}

bool holdsStatement(unsigned keywords) {
  if (keywords & kRefPoint) return true;
  return !(keywords & kAreaMx) && (keywords & (kArea | kRunwayData | kMacro)) != 0;
}

unsigned rewriteStatementLine(RewriteChain& chain, unsigned asRead) {
  const Text& line = chain.workLine;
  // Every test looks at the line as the previous run left it.
  unsigned found = asRead;
  if (found & kRefPoint) {
    runCoordinateRewriter(chain);
    found = keywordsIn(line);
  }
  if (!(found & kAreaMx)) {
    if (found & kArea) {
      runCoordinateRewriter(chain);
      found = keywordsIn(line);
    }
    if (found & kRunwayData) {
      runCoordinateRewriter(chain);
      found = keywordsIn(line);
    }
    if (found & kMacro) runCoordinateRewriter(chain);
  }
  return asRead;
}

void runFile(RewriteChain& chain) {
  Text& line = chain.workLine;
  // Nothing here looks at the pieces of a run: they are not kept, and the
  // setting is back as it was however the run ends.
  struct PiecesOff {
    RewriteChain& chain;
    const bool kept = chain.keepPieces;
    ~PiecesOff() { chain.keepPieces = kept; }
  } piecesOff{chain};
  chain.keepPieces = false;
  std::string_view read;
  // While the input is not at its end: a line is read where it lies in the
  // input's buffer when it can be, and one that holds no statement goes out
  // from there.
  while (readNextLine(kInputChannel, line, read)) {
    const unsigned keywords = keywordsIn(read);
    if (!holdsStatement(keywords)) {
      writeLine(kOutputChannel, read);
      continue;
    }
    if (read.data() != line.data()) {
      try {
        line.assign(read);
      } catch (const std::bad_alloc&) {
        raiseError(14);
      }
    }
    rewriteStatementLine(chain, keywords);
    writeLine(kOutputChannel, line);
  }
  closeAllFiles();
}

}  // namespace tavrin
