// The real disk of Windows under other names, and the disk's functions in
// front of it, each failing once where a test planned it.
#include "tests/windows/disk_double_windows.h"

#include "runtime/disk.h"
#include "runtime/disk_failures.h"

// The source included below defines its functions under the disk's plain names. These macros turn
// each into a realDisk function, which leaves the plain names free for the wrappers further down;
// without them both would define the same symbols. The disk's header comes before the macros, so
// its declarations keep the plain names that the tests call.
#define diskOpen realDiskOpen
#define diskStatus realDiskStatus
#define diskNameTaken realDiskNameTaken
#define diskStatusOf realDiskStatusOf
#define diskRead realDiskRead
#define diskWrite realDiskWrite
#define diskTruncate realDiskTruncate
#define diskOffset realDiskOffset
#define diskClose realDiskClose
#define diskRenameNoReplace realDiskRenameNoReplace
#define diskLink realDiskLink
#define diskUnlink realDiskUnlink
#define diskMakeDirectory realDiskMakeDirectory
#define diskLock realDiskLock
#define diskDirectoryNames realDiskDirectoryNames
#include "runtime/disk_windows.cpp"
#undef diskOpen
#undef diskStatus
#undef diskNameTaken
#undef diskStatusOf
#undef diskRead
#undef diskWrite
#undef diskTruncate
#undef diskOffset
#undef diskClose
#undef diskRenameNoReplace
#undef diskLink
#undef diskUnlink
#undef diskMakeDirectory
#undef diskLock
#undef diskDirectoryNames

namespace tavrin {

namespace {

constexpr int kCalls = 4;
// One slot for each WindowsCall, indexed by the enumerator's value, so kCalls has to grow with the
// enum. Zero means that nothing is planned.
unsigned long gPlanned[kCalls] = {};

// Whether the call fails now, with its failure read from the Windows error.
bool planned(testing::WindowsCall call, DiskFailure& failure) {
  // A reference, so that clearing it below uses up the plan. After
  // failNextCall(WindowsCall::write, ERROR_DISK_FULL) the first diskWrite returns -1 with
  // DiskFailure::full, and the second reaches realDiskWrite.
  unsigned long& error = gPlanned[static_cast<int>(call)];
  if (error == 0) return false;
  ::SetLastError(error);
  // The error goes through the thread's last error, which therefore holds the planned value after
  // the call, as it would after a failing Windows function.
  failure = diskFailureOf(static_cast<int>(::GetLastError()));
  error = 0;
  return true;
}

}  // namespace

namespace testing {
void failNextCall(WindowsCall call, unsigned long windowsError) {
  // Each kind has a single slot: planning again before the call is made replaces the earlier
  // error, and an error of 0 cancels it.
  gPlanned[static_cast<int>(call)] = windowsError;
}
}  // namespace testing

using testing::WindowsCall;

int diskOpen(const char* path, DiskOpening opening, DiskFailure& failure) {
  // The directory check stands first because planned() clears the slot: opening a directory
  // neither fails by plan nor uses up a fault meant for a file.
  if (opening != DiskOpening::directory && planned(WindowsCall::open, failure)) return -1;
  return realDiskOpen(path, opening, failure);
}
bool diskStatus(const char* path, DiskStatus& status, DiskFailure& failure) {
  return realDiskStatus(path, status, failure);
}
bool diskNameTaken(const char* path) { return realDiskNameTaken(path); }
bool diskStatusOf(int file, DiskStatus& status, DiskFailure& failure) {
  return realDiskStatusOf(file, status, failure);
}
long diskRead(int file, void* buffer, std::size_t count, DiskFailure& failure) {
  return realDiskRead(file, buffer, count, failure);
}
long diskWrite(int file, const void* buffer, std::size_t count, DiskFailure& failure) {
  // A planned failure returns before the real write, so no byte reaches the file and its offset
  // stays.
  if (planned(WindowsCall::write, failure)) return -1;
  return realDiskWrite(file, buffer, count, failure);
}
bool diskTruncate(int file, DiskOffset length, DiskFailure& failure) {
  return realDiskTruncate(file, length, failure);
}
DiskOffset diskOffset(int file, DiskFailure& failure) { return realDiskOffset(file, failure); }
bool diskClose(int file, DiskFailure& failure) { return realDiskClose(file, failure); }
bool diskRenameNoReplace(const char* from, const char* to, DiskFailure& failure) {
  // Planned to fail, the rename leaves the file under its old name and creates nothing under the
  // new one.
  if (planned(WindowsCall::rename, failure)) return false;
  return realDiskRenameNoReplace(from, to, failure);
}
bool diskLink(const char* from, const char* to, DiskFailure& failure) {
  return realDiskLink(from, to, failure);
}
bool diskUnlink(const char* path, DiskFailure& failure) { return realDiskUnlink(path, failure); }
bool diskMakeDirectory(const char* path, DiskFailure& failure) {
  if (planned(WindowsCall::makeDirectory, failure)) return false;
  return realDiskMakeDirectory(path, failure);
}
bool diskLock(int file, bool wait, DiskFailure& failure) {
  return realDiskLock(file, wait, failure);
}
long diskDirectoryNames(int file, char* buffer, std::size_t count, DiskFailure& failure) {
  return realDiskDirectoryNames(file, buffer, count, failure);
}

}  // namespace tavrin
