// The real file system: each function is its system call.
#include "runtime/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>

namespace tavrin {

int diskOpen(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC, 0666); }

int diskStat(const char* path, struct stat* status) { return ::stat(path, status); }

int diskFstat(int fd, struct stat* status) { return ::fstat(fd, status); }

ssize_t diskRead(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }

ssize_t diskWrite(int fd, const void* buffer, std::size_t count) {
  return ::write(fd, buffer, count);
}

int diskTruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

off_t diskSeek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int diskClose(int fd) { return ::close(fd); }

int diskRenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int diskLink(const char* from, const char* to) { return ::link(from, to); }

int diskUnlink(const char* path) { return ::unlink(path); }

int diskLock(int fd, int operation) { return ::flock(fd, operation); }

ssize_t diskReadDirectory(int fd, void* buffer, std::size_t count) {
  return ::getdents64(fd, buffer, count);
}

}  // namespace tavrin
