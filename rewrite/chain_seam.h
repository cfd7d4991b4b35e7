// What the rewriting chain shows or asks, and what its file run hands to a
// program that wants to know what the chain found. The chain only calls
// these; every program that links it defines them for itself: the dialogue
// on the console, a test or a program without a console in its own way. Each
// is called at the very place of the chain where the dialogue shows or
// waits, so the order of everything shown stays that of the statements.
#pragma once

namespace tavrin {

struct RewriteChain;
struct LineFindings;
// What a program keeps about a file run; each program that hands it to
// runFile (FileRun::seam) defines it for itself.
struct ChainSeamState;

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

// One line of a file run handled, before it is written: what the chain found
// in it, for the program whose state the run's caller passed (FileRun::seam;
// only then is this called). May raise what the program's reports raise.
void takeLineFindings(ChainSeamState& state, const LineFindings& findings);

}  // namespace tavrin
