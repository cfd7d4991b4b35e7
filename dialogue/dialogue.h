// Dialogue control: the job record, the dialogue from banner to summary,
// and the choice of the output file's name.
#pragma once

#include "rewrite/rewrite.h"
#include "runtime/text.h"

namespace tavrin {

// The job record of one program run.
struct ShiftJob {
  Text inputFileName;
  Text referenceText;
  float northShift = 0;    // arc seconds, negative to the south
  float eastShift = 0;     // arc seconds, negative to the west
  Text workLine;           // the line the coordinate rewriter works on
  float referenceRun = 0;  // 1 while the rewriter runs on the reference text
  DmsValue latitude;
  DmsValue longitude;
  DmsValue referenceLatitudeRead;
  DmsValue referenceLongitudeRead;
  float testLatitude = 0;
  float testLongitude = 0;
  Text outputFileName;
  float rewriteCount = 0;
  float probeCount = 0;

  CoordinatePieces pieces;   // of the last rewriter run that found a pair
  ReferencePoint reference;  // recorded by reference runs
  EarthModel earth;          // set up once at the start
};

// The whole dialogue, from the banner to the end of the program.
[[noreturn]] void runDialogue(ShiftJob& job);

// Chooses OUTPUT.SCA or the first free OUTPUTn.SCA and opens it for writing
// on channel 2.
void chooseOutputName(ShiftJob& job);

}  // namespace tavrin
