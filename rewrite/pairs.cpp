// Where a line holds coordinate pairs, by the locator's own rule, for a
// program that wants to know what a move leaves behind: the lines no
// rewriter run touches and the pairs after the first in a rewritten line.
#include <cstring>

#include "rewrite/rewrite.h"

namespace tavrin {

namespace {

// The cut counts of the pattern whose latitude starts at colon k (1 or 2),
// as locatePieces makes them: every one must be 0 or more. c holds the
// 1-based positions of the colons, b those of the first blank after each.
bool cutsAreWhole(const std::size_t (&c)[7], const std::size_t (&b)[6], int k) {
  if (b[k] <= c[k + 1]) return false;  // latitude seconds
  // The first pattern's longitude prefix starts at the blank, the second's
  // right after it; a colon never stands where a blank does.
  if (c[k + 2] == 0 || c[k + 2] <= b[k]) return false;
  if (c[k + 3] == 0) return false;  // longitude minutes
  return b[k + 2] > c[k + 3];       // longitude seconds
}

}  // namespace

bool findPair(std::string_view line, PairPlace& place) {
  const char* bytes = line.data();
  const std::size_t length = line.size();
  // A line without a colon holds no pair: the quick answer for most lines.
  const void* firstColon = length == 0 ? nullptr : std::memchr(bytes, ':', length);
  if (firstColon == nullptr) return false;

  std::size_t c[7] = {};  // c1 to c5 are all a pattern can look at
  std::size_t b[6] = {};  // b1 to b4
  int colons = 0;
  int waiting = 1;  // the first colon still without its blank
  for (std::size_t i = static_cast<std::size_t>(static_cast<const char*>(firstColon) - bytes);
       i < length; ++i) {
    if (bytes[i] == ':') {
      if (colons < 5) c[++colons] = i + 1;
    } else if (bytes[i] == ' ') {
      while (waiting <= colons && waiting <= 4) b[waiting++] = i + 1;
      if (colons == 5 && waiting > 4) break;
    }
  }
  // The blank the locator appends to a line that does not end in one.
  if (bytes[length - 1] != ' ')
    while (waiting <= colons && waiting <= 4) b[waiting++] = length + 1;

  int k = 0;
  if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3) {
    k = 1;
  } else if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3) {
    k = 2;
  } else {
    return false;
  }
  if (!cutsAreWhole(c, b, k)) return false;
  place.latitudeColon = c[k] - 1;
  place.tailStart = b[k + 2] - 1;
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
