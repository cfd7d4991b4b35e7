// A disk for tests, linked in place of runtime/disk.cpp: every call goes to
// the real file system, counted, unless the plan says it fails. A test fills
// a DiskFaultPlan and hands it over with planDiskFaults:
//
//   DiskFaultPlan plan;
//   plan.faults.push_back({.call = DiskCall::write, .number = 3, .error = DiskFailure::full});
//   planDiskFaults(plan);
//
// The counting and the faults are safe inside a signal handler, as the
// calls they stand for are. Nothing here raises a run-time error or shows
// anything on the console.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/disk.h"

namespace tavrin::testing {

// The calls of runtime/disk.h (seek: diskOffset, nameTaken: diskNameTaken).
enum class DiskCall {
  open,
  stat,
  fstat,
  read,
  write,
  truncate,
  seek,
  close,
  rename,
  link,
  unlink,
  nameTaken,
  makeDirectory
};
inline constexpr int kDiskCallKinds = 13;

// One planned fault: the `number`th call of the kind (counted from 1 since
// the plan was handed over) does not do what the real call would.
struct DiskFault {
  DiskCall call = DiskCall::write;
  long number = 1;
  // Only the calls on this descriptor count (from the open that gave it);
  // -1: the calls on any descriptor, and those that take a path.
  int fd = -1;
  // Not none: the call does nothing (a close closes all the same, as the
  // system's does) and fails with this. `interrupted` here is "interrupted
  // once": the call after it is the real one.
  DiskFailure error = DiskFailure::none;
  // Not -1 (a read or a write): the call moves only this many bytes, for
  // real, and returns the number it moved.
  long partial = -1;
  // The same fault again at every later call of the kind.
  bool andEveryLater = false;
};

struct DiskFaultPlan {
  std::vector<DiskFault> faults;  // the first that fits a call is taken
  // Not 0: right before the Nth open of a new file (DiskOpening::writingNew), a file holding
  // `appearingBytes` appears at `appearingName` (empty: the name that open
  // is given), as if another program made it between the probe and the
  // create.
  long fileAppearsAtExclusiveOpen = 0;
  std::string appearingName{};
  std::string appearingBytes{};
};

// What the double has seen since the plan was handed over.
struct DiskCalls {
  std::array<long, kDiskCallKinds> count{};  // by DiskCall
  long faultsTaken = 0;                      // calls a fault of the plan answered
  int lastOpened = -1;                       // the descriptor of the last open
  long of(DiskCall call) const { return count[static_cast<int>(call)]; }
};

// Replaces the plan (an empty one: every call is real) and starts the counts
// afresh.
void planDiskFaults(const DiskFaultPlan& plan);
const DiskCalls& diskCalls();

}  // namespace tavrin::testing
