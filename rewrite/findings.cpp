// What a file run's rewriter runs find, for a program that tells what a move
// leaves behind.
#include "rewrite/findings.h"

#include <cstring>

namespace tavrin {

// Gathers what the rewriter runs of one line find in its LineFindings, and cuts out pair texts for
// it. The tests for a first run read counters that noteRunDone raises, so a run's other notes must
// come before its noteRunDone.
void copyPairText(std::string_view line, std::size_t colon, std::size_t tailStart,
                  char (&out)[kPairTextSize]) {
  std::size_t start = colon;
  int digits = 0;
  while (start > 0 && digits < 3 && line[start - 1] >= '0' && line[start - 1] <= '9') {
    --start;
    ++digits;
  }
  // In "N48:14:17.0900" the colon at 3 leads back over the digits to 1, and the N takes start to
  // 0.
  if (start > 0 && std::strchr("NSns+-", line[start - 1]) != nullptr) --start;
  std::size_t length = tailStart - start;
  // The last byte stays free for the closing zero, so at most 47 are copied.
  if (length > kPairTextSize - 1) length = kPairTextSize - 1;
  std::memcpy(out, line.data() + start, length);
  out[length] = '\0';
}

void pairText(std::string_view line, char (&out)[kPairTextSize]) {
  out[0] = '\0';
  PairPlace place;
  if (findPair(line, place)) copyPairText(line, place.latitudeColon, place.tailStart, out);
}

void notePairAsRead(const RewriteChain& chain, std::string_view line, const PairPlaces& places) {
  LineFindings& findings = *chain.findings;
  if (findings.pairsRewritten > 0 || !chain.keepPieces) return;
  copyPairText(line, places.latPrefix.end, places.tailBegin, findings.pairBefore);
}

void noteMissingPair(LineFindings& findings, std::string_view line) {
  if (findings.missingPairs == 0) assignText(findings.missingLine, line);  // as it is copied
}

void noteRunDone(LineFindings& findings, bool pairFound, const ShiftWorking& working) {
  ++findings.runs;
  if (!pairFound) {
    ++findings.missingPairs;
    return;
  }
  // Counted even when the filter left the pair alone, so runs stays missingPairs + pairsRewritten.
  ++findings.pairsRewritten;
  if (!working.shifted) {
    findings.unshifted = true;
    return;
  }
  // Tested before the count goes up: a lone shift fills both first and last.
  if (findings.shifted == 0) findings.first = working;
  findings.last = working;
  ++findings.shifted;
}

}  // namespace tavrin
