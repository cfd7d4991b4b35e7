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
// is consumed here and makes the name a candidate. The open never waits, so
// a FIFO at the name counts as taken instead of blocking the program.
bool opensForReading(std::string_view name) {
  armErrorTrap();
  try {
    openForProbing(name, kOutputChannel);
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

// Creates the free name exclusively: a name that exists after all (an
// unreadable file, a directory, or a file made since the probe) is never
// emptied. False when another run took the name between the probe and the
// create: the name exists now and opens for reading.
bool createdExclusively(std::string_view name) {
  try {
    openNewForWriting(name, kOutputChannel);
  } catch (const RunTimeError& error) {
    if (error.number == kFileAlreadyExists && opensForReading(name)) return false;
    throw;
  }
  return true;
}

}  // namespace

void chooseOutputName(ShiftJob& job) {
  Text numberText;
  for (;;) {
    job.outputFileName = joinText(joinText(kStem, numberText), kExtension);
    if (!opensForReading(job.outputFileName) && createdExclusively(job.outputFileName)) return;
    job.probeCount = storeSingle(static_cast<long double>(job.probeCount) + 1);
    numberText = trimLeft(singleToText(job.probeCount));
    // Every name is taken: nothing may be replaced.
    if (job.probeCount > kLastProbe) raiseError(kFileAlreadyExists);
  }
}

}  // namespace tavrin
