// Inside the rewriting chain: the notes a rewriter run makes in the
// LineFindings of a file run whose caller wants them (chain.findings).
#pragma once

#include <string_view>

#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"

namespace tavrin {

// A run located the pair at `places` of `line`, before it rewrites it: the
// first such run of the line keeps the pair's text as read, when the pair
// texts are wanted (chain.keepPieces). Raises nothing.
void notePairAsRead(const RewriteChain& chain, std::string_view line, const PairPlaces& places);
// A run found no pair in `line`: the first such run keeps the line. Raises
// 14 when the memory for it runs out.
void noteMissingPair(LineFindings& findings, std::string_view line);
// A run ended: counted, and its shift's working values kept when it shifted.
// Raises nothing.
void noteRunDone(LineFindings& findings, bool pairFound, const ShiftWorking& working);

// The pair text from the latitude's colon at `colon` back over up to three
// degree digits and a mark (N, S, n, s, + or -), up to `tailStart`, cut to
// the store. Raises nothing.
void copyPairText(std::string_view line, std::size_t colon, std::size_t tailStart,
                  char (&out)[kPairTextSize]);

}  // namespace tavrin
