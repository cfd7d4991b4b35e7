// Coordinate locator: finds the first coordinate pair of a line by the
// positions of its colons and blanks alone and cuts it into the seven pieces.
#include "rewrite/rewrite.h"
#include "runtime/byte_search.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

// Position arithmetic is exact; what is handed to a text operation must fit
// its 16 bits.
TextPos pos(int value) { return toTextPosition(static_cast<float>(value)); }

// The cuts when the pair's latitude starts at colon k (1 or 2): colons k to
// k + 3 and the blanks after colons k and k + 2. The pieces keep their store
// from line to line.
void cutPieces(RewriteChain& chain, const int (&c)[7], const int (&b)[6], int k) {
  const Text& w = chain.workLine;
  const int length = textLength(w);
  CoordinatePieces& p = chain.pieces;
  leftTextInto(p.latPrefix, w, pos(c[k] - 1));
  midTextInto(p.latMinutesText, w, pos(c[k] + 1), pos(c[k + 1] - c[k] - 1));
  midTextInto(p.latSecondsText, w, pos(c[k + 1] + 1), pos(b[k] - c[k + 1] - 1));
  // The first pattern keeps the blank in front of the longitude, the second
  // does not; the codec trims it either way.
  if (k == 1) {
    midTextInto(p.lonPrefix, w, pos(b[1]), pos(c[3] - b[1]));
  } else {
    midTextInto(p.lonPrefix, w, pos(b[2] + 1), pos(c[4] - b[2] - 1));
  }
  midTextInto(p.lonMinutesText, w, pos(c[k + 2] + 1), pos(c[k + 3] - c[k + 2] - 1));
  midTextInto(p.lonSecondsText, w, pos(c[k + 3] + 1), pos(b[k + 2] - c[k + 3] - 1));
  midTextInto(p.tail, w, pos(b[k + 2]), pos(length - b[k + 2] + 1));
}

// The positions of the first six colons and of the first blank after each
// of the first five, found in one pass over the line: the same as searching
// for each from the one before. Only colons and blanks are looked at, found
// eight bytes at a time.
struct ColonsAndBlanks {
  int (&c)[7];
  int (&b)[6];
  int colons = 0;   // colons found so far
  int waiting = 1;  // the first colon still without its blank

  static constexpr int kLastBlank = 5;

  // Takes the byte at 0-based place i; true when nothing more is sought.
  bool take(char byte, std::size_t i) {
    const int position = static_cast<int>(i) + 1;
    if (byte == ':') {
      if (colons < 6) c[++colons] = position;
    } else if (byte == ' ') {
      while (waiting <= colons && waiting <= kLastBlank) b[waiting++] = position;
    } else {
      return false;
    }
    return colons == 6 && waiting > kLastBlank;
  }
};

void findColonsAndBlanks(std::string_view line, int (&c)[7], int (&b)[6]) {
  ColonsAndBlanks found{c, b};
  const char* bytes = line.data();
  const std::size_t length = line.size();
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const std::uint64_t word = loadWord(bytes + i);
    std::uint64_t marks = zeroBytes(word ^ everyByte(':')) | zeroBytes(word ^ everyByte(' '));
    while (marks != 0) {
      const std::size_t at = i + static_cast<std::size_t>(firstMarked(marks));
      if (found.take(bytes[at], at)) return;
      marks &= marks - 1;
    }
  }
  for (; i < length; ++i)
    if (found.take(bytes[i], i)) return;
}

}  // namespace

bool locatePieces(RewriteChain& chain) {
  Text& w = chain.workLine;
  // The blank at the end guarantees a blank after every colon found.
  if (w.empty() || w.back() != ' ') appendText(w, " ");

  int c[7] = {};  // colon positions c1 to c6; 0 when not present
  int b[6] = {};  // b1 to b5: the first blank after each colon
  findColonsAndBlanks(w, c, b);

  // Only the latitude's colons are tested: at most two minute characters.
  if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3) {
    cutPieces(chain, c, b, 1);
    return true;
  }
  if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3) {
    cutPieces(chain, c, b, 2);
    return true;
  }
  return false;
}

}  // namespace tavrin
