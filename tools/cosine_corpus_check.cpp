// What the program's own cosine changes against the library's cosl, over a
// scenery corpus: every statement of the file runs through the rewriting
// chain three times, with the library's cosl, with the program's cosine and
// with a correctly rounded one (the 113-bit cosq rounded to the extended
// type), each on a chain of its own with its own reference run. Counts, over
// every rewriter run, the Double results (the two radii, the east offset, the
// new longitude offset), the Single totals and the written lines that differ
// between cosl and the program's cosine, and lists every changed written line
// with the correctly rounded reading.
//
//   cosine_corpus_check FILE NORTH,EAST [NORTH,EAST ...]
//
// Run by hand; it links the chain with no console and this file's own
// shiftCosine in place of the program's (and says so by kShiftCosineIsOwn).
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rewrite/chain_seam.h"
#include "rewrite/cosine.h"
#include "rewrite/rewrite.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace {

enum class Choice { library, own, exact };
Choice gChoice = Choice::library;

// The working values of every rewriter run on the current line that found a
// pair (a run without one leaves the last working values as they were).
std::vector<tavrin::ShiftWorking> gRuns;
bool gMissingPair = false;

}  // namespace

namespace tavrin {

long double shiftCosine(long double angle) {
  switch (gChoice) {
    case Choice::library:
      return std::cos(angle);
    case Choice::own:
      return cosineExtended(angle);
    case Choice::exact:
      return static_cast<long double>(cosq(static_cast<__float128>(angle)));
  }
  return 0;
}

extern const bool kShiftCosineIsOwn = false;

void showMissingPair(const RewriteChain&) { gMissingPair = true; }
void confirmReferenceRead(const RewriteChain&) {}
void showStatementDone(const RewriteChain& chain) {
  if (!gMissingPair) gRuns.push_back(chain.working);
  gMissingPair = false;
}
// No file run here hands its findings over.
void takeLineFindings(ChainSeamState&, const LineFindings&) {}

}  // namespace tavrin

namespace {

using tavrin::RewriteChain;
using tavrin::ShiftWorking;

constexpr std::string_view kReference = "N48:14:17.0900  E011:33:09.8316";

struct Outcome {
  std::string line;
  std::vector<ShiftWorking> runs;
  int error = 0;
};

Outcome rewriteWith(Choice choice, RewriteChain& chain, const std::string& line) {
  gChoice = choice;
  gRuns.clear();
  Outcome outcome;
  chain.workLine = line;
  try {
    tavrin::rewriteStatementLine(chain);
  } catch (const tavrin::RunTimeError& error) {
    outcome.error = error.number;
  }
  outcome.line = chain.workLine;
  outcome.runs = gRuns;
  return outcome;
}

bool prepare(Choice choice, RewriteChain& chain, float north, float east) {
  gChoice = choice;
  tavrin::setUpEarthModel(chain.earth);
  chain.northShift = north;
  chain.eastShift = east;
  try {
    tavrin::runReferenceRun(chain, kReference);
  } catch (const tavrin::RunTimeError& error) {
    std::printf("the reference run raises error %d\n", error.number);
    return false;
  }
  return true;
}

struct Counts {
  long long lines = 0;
  long long runs = 0;
  long long doubles = 0;  // Double results that differ
  long long totals = 0;   // Single totals that differ
  long long written = 0;  // written lines that differ
};

void compareRuns(const Outcome& a, const Outcome& b, Counts& counts) {
  const std::size_t n = a.runs.size() < b.runs.size() ? a.runs.size() : b.runs.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ShiftWorking& x = a.runs[i];
    const ShiftWorking& y = b.runs[i];
    ++counts.runs;
    counts.doubles += (x.radiusAtPoint != y.radiusAtPoint) +
                      (x.radiusAtShiftedLatitude != y.radiusAtShiftedLatitude) +
                      (x.eastOffsetKm != y.eastOffsetKm) +
                      (x.newLongitudeOffset != y.newLongitudeOffset);
    counts.totals += (x.latitudeTotalSeconds != y.latitudeTotalSeconds) +
                     (x.longitudeTotalSeconds != y.longitudeTotalSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE NORTH,EAST [NORTH,EAST ...]\n", argv[0]);
    return 2;
  }
  for (int s = 2; s < argc; ++s) {
    float north = 0, east = 0;
    if (std::sscanf(argv[s], "%f,%f", &north, &east) != 2) {
      std::fprintf(stderr, "a shift is NORTH,EAST: %s\n", argv[s]);
      return 2;
    }
    RewriteChain library, own, exact;
    if (!prepare(Choice::library, library, north, east) ||
        !prepare(Choice::own, own, north, east) || !prepare(Choice::exact, exact, north, east))
      return 1;
    Counts counts;
    try {
      tavrin::openForReading(argv[1], tavrin::kInputChannel);
      std::string line;
      long long number = 0;
      while (!tavrin::atEndOfFile(tavrin::kInputChannel)) {
        tavrin::readLine(tavrin::kInputChannel, line);
        ++number;
        if (tavrin::keywordsIn(line) == 0) continue;
        ++counts.lines;
        const Outcome a = rewriteWith(Choice::library, library, line);
        const Outcome b = rewriteWith(Choice::own, own, line);
        compareRuns(a, b, counts);
        if (a.line != b.line || a.error != b.error) {
          ++counts.written;
          const Outcome c = rewriteWith(Choice::exact, exact, line);
          std::printf(
              "line %lld: %s\n  cosl:      %s (error %d)\n  own:       %s (error %d)\n"
              "  correct:   %s (error %d)\n",
              number, line.c_str(), a.line.c_str(), a.error, b.line.c_str(), b.error,
              c.line.c_str(), c.error);
        }
      }
      tavrin::closeAllFiles();
    } catch (const tavrin::RunTimeError& error) {
      std::printf("reading %s raises error %d\n", argv[1], error.number);
      return 1;
    }
    std::printf(
        "shift %g,%g: %lld statement lines, %lld rewriter runs; differ from cosl: "
        "%lld Double results, %lld Single totals, %lld written lines\n",
        static_cast<double>(north), static_cast<double>(east), counts.lines, counts.runs,
        counts.doubles, counts.totals, counts.written);
  }
  return 0;
}
