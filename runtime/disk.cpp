// The real file system of a POSIX system: each function is its system call,
// and diskFailureOf reads the system's reason of every one that fails.
#include "runtime/disk.h"

#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/disk_failures.h"
#include "runtime/disk_posix.h"

namespace tavrin {

const bool kDiskTakesDriveLetters = false;

namespace {

static_assert(sizeof(off_t) == sizeof(DiskOffset), "offsets of 64 bits");

// The result of a call, its failure noted when it is `failed`.
template <typename Result>
Result noted(Result result, Result failed, DiskFailure& failure) {
  if (result == failed) failure = diskFailureOf(errno);
  return result;
}

bool succeeded(int result, DiskFailure& failure) { return noted(result, -1, failure) == 0; }

using disk_posix::fill;
using disk_posix::flagsOf;

}  // namespace

int diskOpen(const char* path, DiskOpening opening, DiskFailure& failure) {
  return noted(::open(path, flagsOf(opening) | O_CLOEXEC, 0666), -1, failure);
}

bool diskStatus(const char* path, DiskStatus& status, DiskFailure& failure) {
  struct stat found;
  if (!succeeded(::stat(path, &found), failure)) return false;
  fill(found, status);
  return true;
}

bool diskNameTaken(const char* path) {
  struct stat found;
  return ::lstat(path, &found) == 0;
}

bool diskStatusOf(int file, DiskStatus& status, DiskFailure& failure) {
  struct stat found;
  if (!succeeded(::fstat(file, &found), failure)) return false;
  fill(found, status);
  return true;
}

long diskRead(int file, void* buffer, std::size_t count, DiskFailure& failure) {
  return noted<long>(::read(file, buffer, count), -1, failure);
}

long diskWrite(int file, const void* buffer, std::size_t count, DiskFailure& failure) {
  return noted<long>(::write(file, buffer, count), -1, failure);
}

bool diskTruncate(int file, DiskOffset length, DiskFailure& failure) {
  return succeeded(::ftruncate(file, length), failure);
}

DiskOffset diskOffset(int file, DiskFailure& failure) {
  return noted<DiskOffset>(::lseek(file, 0, SEEK_CUR), -1, failure);
}

bool diskClose(int file, DiskFailure& failure) { return succeeded(::close(file), failure); }

bool diskRenameNoReplace(const char* from, const char* to, DiskFailure& failure) {
  return succeeded(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE), failure);
}

bool diskLink(const char* from, const char* to, DiskFailure& failure) {
  return succeeded(::link(from, to), failure);
}

bool diskUnlink(const char* path, DiskFailure& failure) {
  return succeeded(::unlink(path), failure);
}

bool diskMakeDirectory(const char* path, DiskFailure& failure) {
  return succeeded(::mkdir(path, 0777), failure);
}

bool diskLock(int file, bool wait, DiskFailure& failure) {
  return succeeded(::flock(file, LOCK_EX | (wait ? 0 : LOCK_NB)), failure);
}

long diskDirectoryNames(int file, char* buffer, std::size_t count, DiskFailure& failure) {
  const long got = noted<long>(::getdents64(file, buffer, count), -1, failure);
  if (got <= 0) return got;
  // The entries' names moved to the front, each with its NUL: a name never
  // lies before the place it moves to.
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

bool diskCurrentDirectory(char* buffer, std::size_t count, DiskFailure& failure) {
  return noted<char*>(::getcwd(buffer, count), nullptr, failure) != nullptr;
}

long diskProcessNumber() { return static_cast<long>(::getpid()); }

}  // namespace tavrin
