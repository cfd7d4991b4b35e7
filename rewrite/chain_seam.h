// What the rewriting chain shows or asks. The chain only calls these; every
// program that links it defines them for itself: the dialogue on the
// console, a test or a program without a console in its own way. Each is
// called at the very place of the chain where the dialogue shows or waits,
// so the order of everything shown stays that of the statements.
#pragma once

namespace tavrin {

struct RewriteChain;

// A selected statement in which no coordinate pair was found; chain.workLine
// holds it (with its trailing blank). The dialogue shows the fault message
// and waits for Enter. May raise what the console raises.
void showMissingPair(const RewriteChain& chain);

// A reference run has read and recorded the reference point
// (chain.reference) and is about to shift it. The dialogue waits for Enter.
void confirmReferenceRead(const RewriteChain& chain);

// One run of the rewriter on a statement ended (pair found or not), before
// chain.rewriteCount is counted up. The dialogue prints a dot.
void showStatementDone(const RewriteChain& chain);

}  // namespace tavrin
