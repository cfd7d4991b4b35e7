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

}  // namespace tavrin::batch
