// The disk double: runtime/disk.h over the real system calls, counted, with
// the faults of the plan in between.
#include "tests/support/disk_double.h"

#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/disk.h"
#include "runtime/disk_failures.h"
#include "runtime/disk_posix.h"

namespace tavrin::testing {

namespace {

// Descriptors below this have their own counts (the channels' never reach it).
constexpr int kTrackedFds = 1024;

DiskFaultPlan gPlan;
DiskCalls gCalls;
// Counts by descriptor and kind, for faults that name a descriptor. They restart with a new plan
// and whenever diskOpen hands the number out again.
long gCallsOnFd[kTrackedFds][kDiskCallKinds] = {};
long gExclusiveOpens = 0;

}  // namespace

void planDiskFaults(const DiskFaultPlan& plan) {
  gPlan = plan;
  gCalls = DiskCalls();
  for (auto& counts : gCallsOnFd)
    for (long& count : counts) count = 0;
  gExclusiveOpens = 0;
}

const DiskCalls& diskCalls() { return gCalls; }

namespace {

// Counts a call on `fd` (-1: a call that takes a path) and gives the fault
// of the plan that answers it, or null when the call is to be real.
const DiskFault* countCall(DiskCall call, int fd) {
  const int kind = static_cast<int>(call);
  // Counted before any fault is looked up, so a call that is made to fail uses up a number too:
  // with a fault on write 3, the next write is number 4.
  const long number = ++gCalls.count[kind];
  // 0 stands for a call without a count of its own (a path, or a descriptor outside the table);
  // the loop below skips such a call for faults tied to a descriptor.
  const long numberOnFd = fd >= 0 && fd < kTrackedFds ? ++gCallsOnFd[fd][kind] : 0;
  for (const DiskFault& fault : gPlan.faults) {
    if (fault.call != call) continue;
    // A fault without a descriptor compares with the overall count, one with a descriptor only
    // with that descriptor's. Say the fault is write 2 on descriptor 5: writes on 4, 5 and 5 reach
    // it at the third, where the overall count is 3 but descriptor 5 has 2.
    const long counted = fault.fd < 0 ? number : fault.fd == fd ? numberOnFd : 0;
    if (counted == 0) continue;
    if (counted == fault.number || (fault.andEveryLater && counted > fault.number)) {
      ++gCalls.faultsTaken;
      // Points into gPlan.faults, so it is valid only until the next planDiskFaults.
      return &fault;
    }
  }
  return nullptr;
}

// The file another program makes between the probe and the create.
void makeAppearingFile(const char* path) {
  const char* name = gPlan.appearingName.empty() ? path : gPlan.appearingName.c_str();
  // Uses the system calls directly, so this file neither shifts the counts nor meets a planned
  // fault.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string& bytes = gPlan.appearingBytes;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an error
    // ends it and leaves the file short.
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

}  // namespace

}  // namespace tavrin::testing

namespace tavrin {

const bool kDiskTakesDriveLetters = false;

using testing::countCall;
using testing::DiskCall;
using testing::DiskFault;

namespace {

// A planned fault answers the call: nothing done, the failure given.
template <typename Result>
Result failWith(const DiskFault& fault, DiskFailure& failure, Result failed) {
  failure = fault.error;
  return failed;
}

// The real call's result, its failure read from errno as the real disk does.
template <typename Result>
Result real(Result result, DiskFailure& failure) {
  if (result == -1) failure = diskFailureOf(errno);
  return result;
}

bool realDone(int result, DiskFailure& failure) { return real(result, failure) == 0; }

using disk_posix::fill;
using disk_posix::flagsOf;

// The fault that fails the call, or null.
const DiskFault* failing(DiskCall call, int fd) {
  const DiskFault* fault = countCall(call, fd);
  return fault && fault->error != DiskFailure::none ? fault : nullptr;
}

}  // namespace

int diskOpen(const char* path, DiskOpening opening, DiskFailure& failure) {
  if (opening == DiskOpening::writingNew &&
      ++testing::gExclusiveOpens == testing::gPlan.fileAppearsAtExclusiveOpen)
    testing::makeAppearingFile(path);
  if (const DiskFault* fault = failing(DiskCall::open, -1)) return failWith(*fault, failure, -1);
  const int fd = real(::open(path, flagsOf(opening) | O_CLOEXEC, 0666), failure);
  if (fd >= 0) {
    testing::gCalls.lastOpened = fd;
    if (fd < testing::kTrackedFds)
      for (long& count : testing::gCallsOnFd[fd]) count = 0;
  }
  return fd;
}

bool diskStatus(const char* path, DiskStatus& status, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::stat, -1)) return failWith(*fault, failure, false);
  struct stat found;
  if (!realDone(::stat(path, &found), failure)) return false;
  fill(found, status);
  return true;
}

bool diskNameTaken(const char* path) {
  if (failing(DiskCall::nameTaken, -1)) return false;
  struct stat found;
  return ::lstat(path, &found) == 0;
}

bool diskStatusOf(int fd, DiskStatus& status, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::fstat, fd))
    return failWith(*fault, failure, false);
  struct stat found;
  if (!realDone(::fstat(fd, &found), failure)) return false;
  fill(found, status);
  return true;
}

long diskRead(int fd, void* buffer, std::size_t count, DiskFailure& failure) {
  if (const DiskFault* fault = countCall(DiskCall::read, fd)) {
    if (fault->error != DiskFailure::none) return failWith(*fault, failure, -1L);
    if (fault->partial >= 0 && static_cast<std::size_t>(fault->partial) < count)
      count = static_cast<std::size_t>(fault->partial);
  }
  return real<long>(::read(fd, buffer, count), failure);
}

long diskWrite(int fd, const void* buffer, std::size_t count, DiskFailure& failure) {
  if (const DiskFault* fault = countCall(DiskCall::write, fd)) {
    if (fault->error != DiskFailure::none) return failWith(*fault, failure, -1L);
    if (fault->partial >= 0 && static_cast<std::size_t>(fault->partial) < count)
      count = static_cast<std::size_t>(fault->partial);
  }
  return real<long>(::write(fd, buffer, count), failure);
}

bool diskTruncate(int fd, DiskOffset length, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::truncate, fd))
    return failWith(*fault, failure, false);
  return realDone(::ftruncate(fd, length), failure);
}

DiskOffset diskOffset(int fd, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::seek, fd))
    return failWith(*fault, failure, DiskOffset{-1});
  return real<DiskOffset>(::lseek(fd, 0, SEEK_CUR), failure);
}

// A close that fails has closed the descriptor all the same, as the
// system's does.
bool diskClose(int fd, DiskFailure& failure) {
  const DiskFault* fault = failing(DiskCall::close, fd);
  const bool closed = realDone(::close(fd), failure);
  if (fault) return failWith(*fault, failure, false);
  return closed;
}

bool diskRenameNoReplace(const char* from, const char* to, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::rename, -1))
    return failWith(*fault, failure, false);
  return realDone(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE), failure);
}

bool diskLink(const char* from, const char* to, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::link, -1)) return failWith(*fault, failure, false);
  return realDone(::link(from, to), failure);
}

bool diskUnlink(const char* path, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::unlink, -1))
    return failWith(*fault, failure, false);
  return realDone(::unlink(path), failure);
}

bool diskMakeDirectory(const char* path, DiskFailure& failure) {
  if (const DiskFault* fault = failing(DiskCall::makeDirectory, -1))
    return failWith(*fault, failure, false);
  return realDone(::mkdir(path, 0777), failure);
}

// The lock and the names of a directory are never planned to fail: the
// real disk's own.
bool diskLock(int file, bool wait, DiskFailure& failure) {
  return realDone(::flock(file, LOCK_EX | (wait ? 0 : LOCK_NB)), failure);
}

long diskDirectoryNames(int file, char* buffer, std::size_t count, DiskFailure& failure) {
  const long got = ::getdents64(file, buffer, count);
  if (got < 0) {
    failure = diskFailureOf(errno);
    return -1;
  }
  long given = 0;
  for (long at = 0; at < got;) {
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
    const unsigned short length = entry->d_reclen;
    const std::size_t size = std::strlen(entry->d_name) + 1;
    std::memmove(buffer + given, entry->d_name, size);
    given += static_cast<long>(size);
    at += length;
  }
  return given;
}

// Not counted: no test plans a fault of these.
bool diskCurrentDirectory(char* buffer, std::size_t count, DiskFailure& failure) {
  if (::getcwd(buffer, count) != nullptr) return true;
  failure = diskFailureOf(errno);
  return false;
}

long diskProcessNumber() { return static_cast<long>(::getpid()); }

}  // namespace tavrin
