// The rewriting chain's seam for tests that link no console: every call is
// noted in a transcript ("M" a missing pair, "W" the reference run's wait,
// "." a statement done) and counted.
#pragma once

#include <string>
#include <vector>

#include "rewrite/rewrite.h"

// The state a test hands to a file run (FileRun::seam): the findings of
// every line, with the line's text kept.
struct tavrin::ChainSeamState {
  struct Line {
    LineFindings findings;
    std::string text;
  };
  std::vector<Line> lines;
};

namespace tavrin::testing {

struct ChainSeamRecord {
  std::string shown;  // the transcript
  int missingPairs = 0;
  int referenceWaits = 0;
  int waits() const { return missingPairs + referenceWaits; }
};

// The record the double works on; reset it at the start of a test.
ChainSeamRecord& seamRecord();
void resetSeamRecord();

}  // namespace tavrin::testing
