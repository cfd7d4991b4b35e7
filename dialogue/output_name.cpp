// The output file's name: OUTPUT.SCA, or the first of OUTPUT1.SCA to
// OUTPUT98.SCA that cannot be opened, so that an earlier result survives.
#include <string_view>

#include "dialogue/dialogue.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/text.h"

namespace tavrin {

namespace {

constexpr std::string_view kStem = "OUTPUT";
constexpr std::string_view kExtension = ".SCA";
constexpr float kLastProbe = 98;

// Whether the name can be opened for reading. Only this open runs with the
// error trap armed: any failure, a missing file or a refused access alike,
// is consumed here and makes the name a candidate.
bool opensForReading(std::string_view name) {
  armErrorTrap();
  try {
    openForReading(name, kOutputChannel);
  } catch (const RunTimeError& error) {
    if (!error.trapped) {
      disarmErrorTrap();
      throw;
    }
    resumeAt();
    disarmErrorTrap();
    return false;
  }
  disarmErrorTrap();
  closeChannel(kOutputChannel);
  return true;
}

}  // namespace

void chooseOutputName(ShiftJob& job) {
  Text numberText;
  bool found = false;
  while (!found) {
    job.outputFileName = joinText(joinText(kStem, numberText), kExtension);
    if (!opensForReading(job.outputFileName)) {
      found = true;
    } else {
      job.probeCount = storeSingle(static_cast<long double>(job.probeCount) + 1);
      numberText = trimLeft(singleToText(job.probeCount));
      if (job.probeCount > kLastProbe) break;
    }
  }
  // Every name is taken: nothing may be replaced.
  if (!found) raiseError(58);
  // Created exclusively: a name that exists after all (an unreadable file, a
  // directory, or a file made since the probe) is never emptied.
  openNewForWriting(job.outputFileName, kOutputChannel);
}

}  // namespace tavrin
