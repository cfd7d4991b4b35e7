// The rewriting chain as its rules are written, for tests only: every step
// made with the text operations (findText, leftText, midText, rightText,
// trimLeft, lowerText, joinText) and the library's exact conversions
// (snprintf and strtod), without any of the program's own shortcuts. The one
// thing it shares with the program is the cosine (shiftCosine, the program's
// link-time choice), so that the two chains can be compared line for line.
#pragma once

#include <string>
#include <string_view>

#include "rewrite/rewrite.h"
#include "runtime/text.h"

namespace tavrin::plain {

// The chain's record, as the program's RewriteChain holds it.
struct PlainChain {
  float northShift = 0;
  float eastShift = 0;
  Text workLine;
  float referenceRun = 0;
  DmsValue latitude;
  DmsValue longitude;
  DmsValue referenceLatitudeRead;
  DmsValue referenceLongitudeRead;
  CoordinatePieces pieces;
  Text keptAfterSeconds;  // what the reading of the longitude's seconds left
  ReferencePoint reference;
  double equatorialRadius = 0;
  double meridianRadius = 0;
  float rewriteCount = 0;
  // What the chain showed: "M" a missing pair, "W" the reference run's
  // wait, "." a run done.
  std::string shown;
  int flips = 0;  // hemisphere marks flipped, for the tests' own tally
};

// The Earth model's radii. Raises nothing.
void setUpEarthModel(PlainChain& chain);
// One coordinate rewriter run on chain.workLine. Raises 5, 6, 11, 13.
void runCoordinateRewriter(PlainChain& chain);
// The keywords of a line as the mask keywordsIn gives: each one searched
// for in the lowered line. Raises nothing.
unsigned keywordsOf(std::string_view line);
// The line scanner's tests and runs on chain.workLine. Raises as the runs.
void rewriteStatementLine(PlainChain& chain);
// The reference run on a text. Raises as a run.
void runReferenceRun(PlainChain& chain, std::string_view referenceText);

}  // namespace tavrin::plain
