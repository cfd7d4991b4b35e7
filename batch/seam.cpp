// What the rewriting chain shows and asks, in tavrin-batch: nothing is shown
// and nothing waited for; every call is noted for the file loop, which
// turns the notes into warnings, counts and the map.
#include "batch/batch.h"
#include "rewrite/chain_seam.h"

namespace tavrin {

void showMissingPair(const RewriteChain& chain) {
  batch::LineNotes& notes = batch::lineNotes();
  if (notes.missingPairs++ == 0) notes.missingLine = chain.workLine;  // as it is copied
  notes.missingThisRun = true;
}

void confirmReferenceRead(const RewriteChain&) { batch::lineNotes().referenceRead = true; }

void showStatementDone(const RewriteChain& chain) {
  batch::LineNotes& notes = batch::lineNotes();
  ++notes.runs;
  if (notes.missingThisRun) {
    notes.missingThisRun = false;
    return;
  }
  ++notes.pairsFound;
  if (!chain.working.shifted) {
    notes.unshifted = true;
    return;
  }
  if (notes.keepWorking) {
    if (notes.shifted == 0) notes.first = chain.working;
    notes.last = chain.working;
  }
  ++notes.shifted;
}

}  // namespace tavrin
