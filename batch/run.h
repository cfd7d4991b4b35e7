// The run of tavrin-batch: the move prepared by the dialogue's reference run
// and limit test, every file copied through the chain into the output
// directory, the reports, the map.
#pragma once

#include "batch/batch.h"

namespace tavrin::batch {

// Carries out a command line already read: prints what -t derived, the
// warnings, the summaries and the errors; gives the exit status (0 every
// file written, 1 some file not, 2 a usage error found before anything was
// written).
int runBatch(const BatchOptions& options);

// The chain's findings of one line of the file being moved, through the
// chain's seam (batch/seam.cpp): its warnings on standard error, its counts,
// its progress bar and its part of the map. Raises nothing; throws
// std::bad_alloc when memory runs out.
void takeLineFindings(ChainSeamState& state, const LineFindings& findings);

}  // namespace tavrin::batch
