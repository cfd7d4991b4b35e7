// What the rewriting chain shows and asks, in tavrin-batch: nothing is shown
// and nothing waited for; what the chain finds in a line of a file comes as
// its findings and goes to the run of the file (batch/run.cpp).
#include "batch/run.h"
#include "rewrite/chain_seam.h"

namespace tavrin {

void showMissingPair(const RewriteChain&) {}

void confirmReferenceRead(const RewriteChain&) {}

void showStatementDone(const RewriteChain&) {}

void takeLineFindings(ChainSeamState& state, const LineFindings& findings) {
  batch::takeLineFindings(state, findings);
}

}  // namespace tavrin
