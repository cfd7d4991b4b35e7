// The coordinate rewriter: the product's one chain, run on the line itself.
#include "rewrite/chain_seam.h"
#include "rewrite/findings.h"
#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

void runCoordinateRewriter(RewriteChain& chain) {
  // The step chain's locatePieces, decodePieces, shiftPosition and
  // encodePieces (tests/support), without cutting the pieces.
  Text& line = chain.workLine;
  // The blank at the end guarantees a blank after every colon found.
  if (line.empty() || line.back() != ' ') appendText(line, " ");
  PairPlaces places;
  LineFindings* const findings = chain.findings;
  const bool found = locatePair(line, places);
  if (found) {
    if (findings) notePairAsRead(chain, line, places);
    rewriteLocatedPair(chain, places);
  } else {
    if (findings) noteMissingPair(*findings, line);
    showMissingPair(chain);
  }
  showStatementDone(chain);
  if (findings) noteRunDone(*findings, found, chain.working);
  chain.rewriteCount = storeSingle(static_cast<long double>(chain.rewriteCount) + 1.0L);
}

}  // namespace tavrin
