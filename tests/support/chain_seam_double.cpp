/*
 * Stands in for the rewriting chain's seam: its calls add to one static record, which carries over
 * between tests until resetSeamRecord replaces it, while line findings go to the state passed in.
 */
#include "tests/support/chain_seam_double.h"

#include "rewrite/chain_seam.h"

namespace tavrin::testing {

ChainSeamRecord& seamRecord() {
  static ChainSeamRecord record;
  return record;
}

void resetSeamRecord() { seamRecord() = ChainSeamRecord(); }

}  // namespace tavrin::testing

namespace tavrin {

using testing::seamRecord;

void showMissingPair(const RewriteChain&) {
  seamRecord().shown += 'M';
  ++seamRecord().missingPairs;
}

void confirmReferenceRead(const RewriteChain&) {
  seamRecord().shown += 'W';
  ++seamRecord().referenceWaits;
}

void showStatementDone(const RewriteChain&) { seamRecord().shown += '.'; }

void takeLineFindings(ChainSeamState& state, const LineFindings& findings) {
  // Tests read the copy in Line::text, since findings.text is emptied next.
  state.lines.push_back({findings, std::string(findings.text)});
  state.lines.back().findings.text = {};  // valid only while handed over
}

}  // namespace tavrin
