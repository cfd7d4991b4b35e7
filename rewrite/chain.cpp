// The coordinate rewriter: the stages of the chain run in turn on one line.
#include "rewrite/chain_seam.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

void runCoordinateRewriter(RewriteChain& chain) {
  if (locatePieces(chain)) {
    decodePieces(chain);
    shiftPosition(chain);
    encodePieces(chain);
  } else {
    showMissingPair(chain);
  }
  showStatementDone(chain);
  chain.rewriteCount = storeSingle(static_cast<long double>(chain.rewriteCount) + 1.0L);
}

}  // namespace tavrin
