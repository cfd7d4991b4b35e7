// The disk double: runtime/disk.h over the real system calls, counted, with
// the faults of the plan in between.
#include "tests/support/disk_double.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/disk.h"

namespace tavrin::testing {

namespace {

// Descriptors below this have their own counts (the channels' never reach it).
constexpr int kTrackedFds = 1024;

DiskFaultPlan gPlan;
DiskCalls gCalls;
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
  const long number = ++gCalls.count[kind];
  const long numberOnFd = fd >= 0 && fd < kTrackedFds ? ++gCallsOnFd[fd][kind] : 0;
  for (const DiskFault& fault : gPlan.faults) {
    if (fault.call != call) continue;
    const long counted = fault.fd < 0 ? number : fault.fd == fd ? numberOnFd : 0;
    if (counted == 0) continue;
    if (counted == fault.number || (fault.andEveryLater && counted > fault.number)) {
      ++gCalls.faultsTaken;
      return &fault;
    }
  }
  return nullptr;
}

int failWith(int error) {
  errno = error;
  return -1;
}

// The file another program makes between the probe and the create.
void makeAppearingFile(const char* path) {
  const char* name = gPlan.appearingName.empty() ? path : gPlan.appearingName.c_str();
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string& bytes = gPlan.appearingBytes;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

}  // namespace

}  // namespace tavrin::testing

namespace tavrin {

using testing::countCall;
using testing::DiskCall;
using testing::DiskFault;
using testing::failWith;

int diskOpen(const char* path, int flags) {
  if ((flags & O_EXCL) != 0 &&
      ++testing::gExclusiveOpens == testing::gPlan.fileAppearsAtExclusiveOpen)
    testing::makeAppearingFile(path);
  if (const DiskFault* fault = countCall(DiskCall::open, -1); fault && fault->error != 0)
    return failWith(fault->error);
  const int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd >= 0) {
    testing::gCalls.lastOpened = fd;
    if (fd < testing::kTrackedFds)
      for (long& count : testing::gCallsOnFd[fd]) count = 0;
  }
  return fd;
}

int diskStat(const char* path, struct stat* status) {
  if (const DiskFault* fault = countCall(DiskCall::stat, -1); fault && fault->error != 0)
    return failWith(fault->error);
  return ::stat(path, status);
}

int diskFstat(int fd, struct stat* status) {
  if (const DiskFault* fault = countCall(DiskCall::fstat, fd); fault && fault->error != 0)
    return failWith(fault->error);
  return ::fstat(fd, status);
}

ssize_t diskRead(int fd, void* buffer, std::size_t count) {
  if (const DiskFault* fault = countCall(DiskCall::read, fd)) {
    if (fault->error != 0) return failWith(fault->error);
    if (fault->partial >= 0 && static_cast<std::size_t>(fault->partial) < count)
      count = static_cast<std::size_t>(fault->partial);
  }
  return ::read(fd, buffer, count);
}

ssize_t diskWrite(int fd, const void* buffer, std::size_t count) {
  if (const DiskFault* fault = countCall(DiskCall::write, fd)) {
    if (fault->error != 0) return failWith(fault->error);
    if (fault->partial >= 0 && static_cast<std::size_t>(fault->partial) < count)
      count = static_cast<std::size_t>(fault->partial);
  }
  return ::write(fd, buffer, count);
}

int diskTruncate(int fd, off_t length) {
  if (const DiskFault* fault = countCall(DiskCall::truncate, fd); fault && fault->error != 0)
    return failWith(fault->error);
  return ::ftruncate(fd, length);
}

off_t diskSeek(int fd, off_t offset, int whence) {
  if (const DiskFault* fault = countCall(DiskCall::seek, fd); fault && fault->error != 0)
    return failWith(fault->error);
  return ::lseek(fd, offset, whence);
}

// A close that fails has closed the descriptor all the same, as the
// system's does.
int diskClose(int fd) {
  const DiskFault* fault = countCall(DiskCall::close, fd);
  const int result = ::close(fd);
  if (fault && fault->error != 0) return failWith(fault->error);
  return result;
}

int diskRenameNoReplace(const char* from, const char* to) {
  const DiskFault* fault = countCall(DiskCall::rename, -1);
  if (fault && fault->error != 0) return failWith(fault->error);
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int diskLink(const char* from, const char* to) {
  const DiskFault* fault = countCall(DiskCall::link, -1);
  if (fault && fault->error != 0) return failWith(fault->error);
  return ::link(from, to);
}

int diskUnlink(const char* path) {
  const DiskFault* fault = countCall(DiskCall::unlink, -1);
  if (fault && fault->error != 0) return failWith(fault->error);
  return ::unlink(path);
}

// Neither is planned to fail: the system's own.
int diskLock(int fd, int operation) { return ::flock(fd, operation); }

ssize_t diskReadDirectory(int fd, void* buffer, std::size_t count) {
  return ::getdents64(fd, buffer, count);
}

}  // namespace tavrin
