// What the rewriting chain shows and asks, in the dialogue: the fault
// message and its wait, the wait after the reference point was read, and a
// dot for every statement handled.
#include "rewrite/chain_seam.h"
#include "rewrite/rewrite.h"
#include "runtime/console.h"

namespace tavrin {

namespace {

constexpr std::string_view kNoPairMessage = "!!!  Achtung!    Fehler aufgetreten!!!!";

}  // namespace

void showMissingPair(const RewriteChain&) {
  printLine(kNoPairMessage);
  waitForEnter("");
}

void confirmReferenceRead(const RewriteChain&) { waitForEnter(""); }

void showStatementDone(const RewriteChain&) { printCharacter('.'); }

// The dialogue's file run passes no state: the console shows no findings.
void takeLineFindings(ChainSeamState&, const LineFindings&) {}

}  // namespace tavrin
