// Dialogue control: the job record, the dialogue from banner to summary,
// and the choice of the output file's name.
#pragma once

#include "rewrite/rewrite.h"
#include "runtime/text.h"

namespace tavrin {

// The job record of one program run: the answers, the limit test and the
// output's name around the rewriting chain's own record.
struct ShiftJob {
  Text inputFileName;
  Text referenceText;
  float testLatitude = 0;   // the shifted reference point, degrees
  float testLongitude = 0;  // the shifted reference point, degrees
  Text outputFileName;
  float probeCount = 0;  // names tried after OUTPUT.SCA
  RewriteChain chain;    // the shifts, the line, the pieces, the counts
};

// The whole dialogue, from the banner to the end of the program: asks the
// four questions, tests the limits by reference runs (job.chain), opens the
// input, chooses the output, runs the file and shows the summary; ends the
// program. Raises what the console, the files and the chain raise.
[[noreturn]] void runDialogue(ShiftJob& job);

// Chooses OUTPUT.SCA or the first free OUTPUTn.SCA (job.outputFileName,
// job.probeCount) and opens it for writing on channel 2. Raises 58 when all
// 99 names are taken, and the errors of the exclusive create (58, 75, ...).
// Shows nothing.
void chooseOutputName(ShiftJob& job);

}  // namespace tavrin
