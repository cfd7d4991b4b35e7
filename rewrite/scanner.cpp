// Line scanner: copies the input file to the output file line by line and
// runs the coordinate rewriter once on every line whose statement words call
// for it (rewrite/keywords.h).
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

#include "rewrite/findings.h"
#include "rewrite/rewrite.h"
#include "runtime/byte_search.h"
#include "runtime/files.h"

namespace tavrin {

namespace {

// The quick test below is this table's own form: the letter pairs of the
// words it looks for, and a test of each word where a pair starts.
// scanner_test holds it against the table.
constexpr unsigned kAllKeywords = kSoughtKeywords;

// holdsStatement for every mask, from the table.
struct StatementMasks {
  bool rewritten[1u << kKeywordCount] = {};
  consteval StatementMasks() {
    for (unsigned mask = 0; mask < (1u << kKeywordCount); ++mask) {
      const std::size_t row = decidingKeyword(mask);
      rewritten[mask] =
          row < kKeywordCount && kStatementKeywords[row].meaning == KeywordMeaning::rewritten;
    }
  }
};
constexpr StatementMasks kStatementMasks;

// Up to eight letters as one number, the first in the lowest byte, as they
// stand in memory.
consteval std::uint64_t packed(std::string_view letters) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < letters.size(); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(letters[i])} << (8 * i);
  return value;
}

// The places of a chunk where a keyword can start: bit i is set when the
// byte in lane i of `first` and the byte after it, in lane i of `second`,
// fold to re, ru, ar or ma. Bytes beyond the line must be zero there (zero
// folds to a blank, no letter). One vector of pair tests and one movemask,
// where testing each letter alone would take one movemask per letter.
[[gnu::always_inline]] inline unsigned keywordStarts(__m128i first, __m128i second) {
  first = withCaseBit(first);
  // e and u differ in the bit 0x10 only: with that bit and the case bit set,
  // both fold to u, and no other byte does.
  const __m128i eu = bytesEqualIn(_mm_or_si128(second, _mm_set1_epi8(0x30)), 'u');
  second = withCaseBit(second);
  const __m128i starts = _mm_or_si128(
      _mm_and_si128(bytesEqualIn(first, 'r'), eu),
      _mm_or_si128(_mm_and_si128(bytesEqualIn(first, 'a'), bytesEqualIn(second, 'r')),
                   _mm_and_si128(bytesEqualIn(first, 'm'), bytesEqualIn(second, 'a'))));
  return static_cast<unsigned>(_mm_movemask_epi8(starts));
}

// Whether the low N bytes of `word` are the N packed `letters`.
template <std::size_t N>
bool lowBytesAre(std::uint64_t word, std::uint64_t letters) {
  return (word & ((std::uint64_t{1} << (8 * N)) - 1)) == letters;
}

// The tests of the keywords that can start at byte i. The eight bytes from
// there, zeros beyond the line, each with its case bit set: a byte then
// equals a lower-case letter exactly when it is that letter in either case,
// and a zero (a blank) none. Gives the places from i on (bit 0 for i) that
// the keyword found rules out: the one after an area's first letter begins
// "rea", as no keyword does.
unsigned testAt(const unsigned char* bytes, std::size_t length, std::size_t i, unsigned& found) {
  const unsigned char* at = bytes + i;
  const std::size_t left = length - i;
  const std::uint64_t word = loadShort(at, left) | everyByte(0x20);
  switch (word & 0xFF) {
    case 'r':
      if (word == packed("refpoint")) {
        found |= kRefPoint;
      } else if (word == packed("runwayda") && left >= 10 &&
                 (loadShort(at + 8, 2) | 0x2020u) == packed("ta")) {
        found |= kRunwayData;
      }
      break;
    case 'a':
      if (lowBytesAre<4>(word, packed("area"))) {
        found |= kArea;
        if (lowBytesAre<6>(word, packed("areamx"))) found |= kAreaMx;
        return 2;
      }
      break;
    case 'm':
      if (lowBytesAre<5>(word, packed("macro"))) found |= kMacro;
      break;
    default:
      break;
  }
  return 0;
}

// The places base to base + 15 where a keyword can start, bit 0 for byte
// `base`, from the chunks at `base` and one on: only while base + 16 lies
// inside the line.
[[gnu::always_inline]] inline unsigned startsWithin(const unsigned char* bytes, std::size_t base) {
  return keywordStarts(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base + 1)));
}

// The same for the last places of a line longer than sixteen bytes, from
// `base` (length - 16 to length - 4) on: the two chunks that end with the
// last byte, their bits moved down to `base`.
[[gnu::always_inline]] inline unsigned startsAtEnd(const unsigned char* bytes, std::size_t length,
                                                   std::size_t base) {
  const std::size_t last = length - kChunkSize - 1;
  return startsWithin(bytes, last) >> (base - last);
}

// The same for a whole line of four to sixteen bytes: one chunk with zeros
// above the line, the second letters the same bytes one lane down.
[[gnu::always_inline]] inline unsigned startsOfShortLine(const unsigned char* bytes,
                                                         std::size_t length) {
  const __m128i chunk = loadChunk(bytes, length);
  return keywordStarts(chunk, _mm_srli_si128(chunk, 1));
}

// The keywords of the line from the first chunk with a place to test on,
// `starts` its places (not 0), bit 0 for byte `base`.
inline unsigned keywordsFrom(const unsigned char* bytes, std::size_t length, std::size_t base,
                             unsigned starts) {
  unsigned found = 0;
  for (;;) {
    while (starts != 0) {
      const unsigned place = static_cast<unsigned>(std::countr_zero(starts));
      starts &= starts - 1;
      starts &= ~(testAt(bytes, length, base + place, found) << place);
    }
    base += kChunkSize;
    if (found == kAllKeywords || base + 4 > length) return found;
    starts =
        base + kChunkSize < length ? startsWithin(bytes, base) : startsAtEnd(bytes, length, base);
  }
}

}  // namespace

// Equals findText(lowerText(line), keyword) > 0 for each keyword. Sixteen
// places at a time, only a place whose two letters fold to the start of a
// keyword looked at more closely; a keyword has four letters or more.
unsigned keywordsIn(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t length = line.size();
  unsigned starts;
  std::size_t base = 0;
  if (length <= kChunkSize) {
    if (length < 4) return 0;
    starts = startsOfShortLine(bytes, length);
  } else {
    for (;;) {
      starts = startsWithin(bytes, base);
      if (starts != 0) break;
      base += kChunkSize;
      if (base + kChunkSize >= length) {
        if (base + 4 > length) return 0;
        starts = startsAtEnd(bytes, length, base);
        break;
      }
    }
  }
  return starts == 0 ? 0 : keywordsFrom(bytes, length, base, starts);
}

bool holdsStatement(unsigned keywords) {
  return kStatementMasks.rewritten[keywords & kAllKeywords];
}

void rewriteStatementLine(RewriteChain& chain) {
  // A line's first pair is rewritten once at most, whatever else it holds.
  if (holdsStatement(keywordsIn(chain.workLine))) runCoordinateRewriter(chain);
}

void takeStatementLine(RewriteChain& chain, std::string_view read) {
  Text& line = chain.workLine;
  if (read.data() != line.data()) assignText(line, read);  // else read into the line's own store
}

namespace {

// The findings of a line as read, afresh (the store of the missing line kept).
void startFindings(LineFindings& findings, std::uint32_t line, std::string_view read,
                   unsigned keywords, bool statement) {
  findings.line = line;
  findings.length = read.size();
  findings.text = read;
  findings.keywords = keywords;
  findings.statement = statement;
  findings.runs = 0;
  findings.missingPairs = 0;
  findings.pairsRewritten = 0;
  findings.shifted = 0;
  findings.unshifted = false;
  findings.pairsLeft = statement ? 0 : countPairs(read);
  findings.pairBefore[0] = '\0';
  findings.pairAfter[0] = '\0';
}

// What the runs left of a statement line: the pairs behind the one the last
// run rewrote, whose tail is the line's own rest, and its text as written
// (its latitude's colon ends the latitude prefix the pieces hold).
void finishFindings(LineFindings& findings, const RewriteChain& chain) {
  const std::string_view line = chain.workLine;
  findings.text = line;
  if (findings.pairsRewritten == 0) return;
  findings.pairsLeft = countPairs(line.substr(chain.tailBegin, chain.tailEnd - chain.tailBegin));
  if (chain.keepPieces)
    copyPairText(line, chain.pieces.latPrefix.size(), chain.tailBegin, findings.pairAfter);
}

// A line whose findings the program took: the line it put in its place, if
// any, else the chain's; nowhere when the run has no output.
void writeTaken(FileRun& run, std::string_view line) {
  if (run.replacement.data() != nullptr) {
    line = run.replacement;
    run.replacement = {};
  }
  if (run.output != 0) writeLine(run.output, line);
}

}  // namespace

void runFile(RewriteChain& chain, FileRun& run) {
  Text& line = chain.workLine;
  // Nothing here looks at the pieces of a run but for the pair texts: they
  // are not kept otherwise, and the chain is back as it was however the run
  // ends.
  struct Restored {
    RewriteChain& chain;
    const bool kept = chain.keepPieces;
    LineFindings* const findings = chain.findings;
    ~Restored() {
      chain.keepPieces = kept;
      chain.findings = findings;
    }
  } restored{chain};
  chain.keepPieces = false;
  LineFindings findings;
  ChainSeamState* const seam = run.seam;
  chain.findings = seam ? &findings : nullptr;
  const int input = run.input;
  const int output = run.output;
  // Where the run stands, kept here and told to the caller when an error
  // ends it.
  std::uint32_t lineNumber = 0;
  bool atOutput = false;
  std::string_view read;
  try {
    // While the input is not at its end: a line is read where it lies in the
    // input's buffer when it can be, and one that holds no statement goes out
    // from there.
    for (;;) {
      atOutput = false;
      if (!readNextLine(input, line, read)) break;
      ++lineNumber;
      const unsigned keywords = keywordsIn(read);
      const bool statement = holdsStatement(keywords);
      if (seam) startFindings(findings, lineNumber, read, keywords, statement);
      std::string_view written = read;
      if (statement) {
        takeStatementLine(chain, read);
        if (seam) chain.keepPieces = run.wantPairTexts;
        runCoordinateRewriter(chain);
        if (seam) finishFindings(findings, chain);
        written = line;
      }
      if (seam) {
        takeLineFindings(*seam, findings);
        atOutput = true;
        writeTaken(run, written);
      } else {
        atOutput = true;
        writeLine(output, written);
      }
    }
    atOutput = true;
    closeChannel(input);
    closeChannel(output);
  } catch (...) {
    run.line = lineNumber;
    run.atOutput = atOutput;
    throw;
  }
  run.line = lineNumber;
  run.atOutput = true;
}

}  // namespace tavrin
