// Coordinate locator: finds the first coordinate pair of a line by the
// positions of its colons and blanks alone, and where its seven pieces lie.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/byte_search.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

// The 1-based positions the pair is cut by: colons c1 to c5 and b1 to b4, the
// first blank after each of the first four colons; 0 when not present. (The
// sixth colon and the fifth blank are never used by a cut.)
struct ColonsAndBlanks {
  int c[6] = {};
  int b[5] = {};
};

// The colons and the blanks of 64 bytes of the line from `base` on, as bits
// (the first byte the lowest bit); bytes beyond the line count as neither.
struct Marks {
  std::uint64_t colons = 0;
  std::uint64_t blanks = 0;
};

Marks marksAt(std::string_view line, std::size_t base) {
  Marks marks;
  for (std::size_t part = 0; part < 64 && base + part < line.size(); part += kChunkSize) {
    const TextChunk chunk = chunkAt(line.data(), line.size(), base + part);
    marks.colons |= std::uint64_t{bitsEqual(chunk, ':')} << part;
    marks.blanks |= std::uint64_t{bitsEqual(chunk, ' ')} << part;
  }
  return marks;
}

// marksAt(line, 0) without a loop that ends with the line: four chunks of
// sixteen bytes, those past the line's end moved back to end with it (their
// bytes are marked twice, which changes nothing).
Marks marksOfFirstWindow(std::string_view line) {
  if (line.size() < kChunkSize) return marksAt(line, 0);
  const std::size_t last = std::min<std::size_t>(line.size(), 64) - kChunkSize;
  Marks marks;
  for (std::size_t part = 0; part < 64; part += kChunkSize) {
    const std::size_t at = std::min(part, last);
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
    marks.colons |= std::uint64_t{bytesEqual(chunk, ':')} << at;
    marks.blanks |= std::uint64_t{bytesEqual(chunk, ' ')} << at;
  }
  return marks;
}

// The pattern whose latitude starts at colon k, from the colons' positions:
// 1 when the second colon follows the first within three characters (at
// most two minute characters), else 2 when the third follows the second so,
// else 0, no pair. Only the latitude's colons are tested.
int latitudePattern(const int* c) {
  if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3) return 1;
  if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3) return 2;
  return 0;
}

// The positions found 64 bytes at a time: the same as searching for each
// colon from the one before and for each blank from its colon on. A
// statement's pair mostly lies in its first 64 bytes.
ColonsAndBlanks findColonsAndBlanks(std::string_view line) {
  ColonsAndBlanks found;
  int colons = 0;   // colons found so far
  int waiting = 1;  // the first colon still without its blank
  for (std::size_t base = 0; base < line.size(); base += 64) {
    Marks marks = marksAt(line, base);
    const int first = static_cast<int>(base) + 1;  // the position of the window's first byte
    while (marks.colons != 0 && colons < 5) {
      found.c[++colons] = first + std::countr_zero(marks.colons);
      marks.colons &= marks.colons - 1;
    }
    // A colon without a blank in this window leaves the later ones waiting too.
    while (waiting <= colons && waiting <= 4) {
      const int after = found.c[waiting] - first;  // the colon's place here, may be < 0
      const std::uint64_t candidates =
          after < 0 ? marks.blanks : marks.blanks & (~std::uint64_t{1} << after);
      if (candidates == 0) break;
      found.b[waiting++] = first + std::countr_zero(candidates);
    }
    if (colons == 5 && waiting > 4) break;
  }
  return found;
}

// The same positions when the line's first 64 bytes hold them, with only
// the blanks the cuts use (after colons k and k + 2, once k is known from
// the first three colons; the others are left 0): the search of
// findColonsAndBlanks in one window. False when a position the cuts use may
// lie beyond the window.
bool colonsAndBlanksInFirstWindow(std::string_view line, ColonsAndBlanks& found) {
  const Marks marks = marksOfFirstWindow(line);
  const bool whole = line.size() <= 64;  // no colon or blank beyond the window
  std::uint64_t rest = marks.colons;
  for (int i = 1; i <= 5; ++i) {
    found.c[i] = rest != 0 ? std::countr_zero(rest) + 1 : 0;
    rest &= rest - 1;
  }
  const int* c = found.c;
  // The first pattern needs colons 1 to 4, the second 2 to 5.
  const int k = latitudePattern(c) == 1 ? 1 : 2;
  if (!whole && c[k + 3] == 0) return false;
  for (const int i : {k, k + 2}) {
    if (c[i] == 0) continue;  // no colon, no blank: b stays 0
    const std::uint64_t after = marks.blanks & (~std::uint64_t{1} << (c[i] - 1));
    if (after == 0) return false;  // beyond the window (the line ends in a blank)
    found.b[i] = std::countr_zero(after) + 1;
  }
  return true;
}

// A cut's count must not be negative.
void needCount(int count) {
  if (count < 0) raiseError(5);
}

// A 1-based position to a 0-based offset.
std::size_t offset(int position) { return static_cast<std::size_t>(position - 1); }

}  // namespace

bool locatePair(std::string_view line, PairPlaces& places) {
  ColonsAndBlanks found;
  if (!colonsAndBlanksInFirstWindow(line, found)) found = findColonsAndBlanks(line);
  const int* c = found.c;
  const int* b = found.b;

  const int k = latitudePattern(c);
  if (k == 0) return false;

  // The cuts in their order, the latitude at colon k: colons k to k + 3 and
  // the blanks after colons k and k + 2. Every colon found has a blank after
  // it, the line's last character, so the pieces lie inside the line.
  places.latPrefix = {0, offset(c[k])};
  places.latMinutes = {offset(c[k] + 1), offset(c[k + 1])};
  needCount(b[k] - c[k + 1] - 1);
  places.latSeconds = {offset(c[k + 1] + 1), offset(b[k])};
  // The first pattern keeps the blank in front of the longitude, the second
  // does not; the codec trims it either way.
  if (k == 1) {
    needCount(c[3] - b[1]);
    places.lonPrefix = {offset(b[1]), offset(c[3])};
  } else {
    // The cut starts behind the blank: a position that must fit 16 bits too.
    toTextPosition(static_cast<float>(b[2] + 1));
    needCount(c[4] - b[2] - 1);
    places.lonPrefix = {offset(b[2] + 1), offset(c[4])};
  }
  needCount(c[k + 3] - c[k + 2] - 1);
  places.lonMinutes = {offset(c[k + 2] + 1), offset(c[k + 3])};
  needCount(b[k + 2] - c[k + 3] - 1);
  places.lonSeconds = {offset(c[k + 3] + 1), offset(b[k + 2])};
  places.tailBegin = offset(b[k + 2]);
  return true;
}

bool findPair(std::string_view line, PairPlace& place) {
  // A line without a colon holds no pair: the quick answer for most lines.
  if (line.empty() || std::memchr(line.data(), ':', line.size()) == nullptr) return false;
  ColonsAndBlanks found = findColonsAndBlanks(line);
  int* const c = found.c;
  int* const b = found.b;
  // The blank the locator appends to a line that does not end in one: the
  // blank after every colon still without one.
  if (line.back() != ' ')
    for (int i = 1; i <= 4; ++i)
      if (c[i] > 0 && b[i] == 0) b[i] = static_cast<int>(line.size()) + 1;
  const int k = latitudePattern(c);
  if (k == 0) return false;
  // The counts of locatePair's cuts, none of them negative.
  if (b[k] - c[k + 1] - 1 < 0) return false;
  if (k == 1 ? c[3] - b[1] < 0 : c[4] - b[2] - 1 < 0) return false;
  if (c[k + 3] - c[k + 2] - 1 < 0 || b[k + 2] - c[k + 3] - 1 < 0) return false;
  place.latitudeColon = offset(c[k]);
  place.tailStart = offset(b[k + 2]);
  return true;
}

int countPairs(std::string_view line) {
  int count = 0;
  PairPlace place;
  while (findPair(line, place)) {
    ++count;
    line.remove_prefix(place.tailStart < line.size() ? place.tailStart : line.size());
  }
  return count;
}

}  // namespace tavrin
