// Coordinate locator: finds the first coordinate pair of a line by the
// positions of its colons and blanks alone, cuts it into the seven pieces and
// has the codec and the shift rewrite it.
#include "dialogue/dialogue.h"
#include "rewrite/rewrite.h"
#include "runtime/console.h"
#include "runtime/number_text.h"

namespace tavrin {

namespace {

constexpr std::string_view kNoPairMessage = "!!!  Achtung!    Fehler aufgetreten!!!!";

// Position arithmetic is exact; what is handed to a text operation must fit
// its 16 bits.
TextPos pos(int value) { return toTextPosition(static_cast<float>(value)); }

// The cuts when the pair's latitude starts at colon k (1 or 2): colons k to
// k + 3 and the blanks after colons k and k + 2. The pieces keep their store
// from line to line.
void cutPieces(ShiftJob& job, const int (&c)[7], const int (&b)[6], int k) {
  const Text& w = job.workLine;
  const int length = textLength(w);
  CoordinatePieces& p = job.pieces;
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

// The 1-based position of the first `wanted` after position `after`, 0 when
// there is none.
int nextAfter(std::string_view line, int after, char wanted) {
  const std::size_t found = line.find(wanted, static_cast<std::size_t>(after));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

}  // namespace

bool locatePieces(ShiftJob& job) {
  Text& w = job.workLine;
  // The blank at the end guarantees a blank after every colon found.
  if (w.empty() || w.back() != ' ') appendText(w, " ");

  int c[7] = {};  // colon positions c1 to c6; 0 when not present
  int b[6] = {};  // b1 to b5: the first blank after each colon
  c[1] = nextAfter(w, 0, ':');
  for (int k = 1; k <= 5 && c[k] > 0; ++k) {
    c[k + 1] = nextAfter(w, c[k], ':');
    b[k] = nextAfter(w, c[k], ' ');
  }

  // Only the latitude's colons are tested: at most two minute characters.
  if (c[1] > 0 && c[2] > c[1] && c[2] <= c[1] + 3) {
    cutPieces(job, c, b, 1);
    return true;
  }
  if (c[3] > 0 && c[3] > c[2] && c[3] <= c[2] + 3) {
    cutPieces(job, c, b, 2);
    return true;
  }
  return false;
}

void runCoordinateRewriter(ShiftJob& job) {
  if (locatePieces(job)) {
    decodePieces(job);
    shiftPosition(job);
    encodePieces(job);
  } else {
    printLine(kNoPairMessage);
    waitForEnter("");
  }
  printText(".");
  job.rewriteCount = storeSingle(static_cast<long double>(job.rewriteCount) + 1.0L);
}

}  // namespace tavrin
