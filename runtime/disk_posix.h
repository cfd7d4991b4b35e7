// Beside the disk of POSIX: the program's terms in the system's, for the
// real disk (runtime/disk.cpp) and the tests' double that makes the same
// calls (tests/support/disk_double.cpp).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "runtime/disk.h"

namespace tavrin::disk_posix {

// The status of a file as stat gives it: sets every field of `status`.
// Raises nothing.
inline void fill(const struct stat& from, DiskStatus& status) {
  status.isDirectory = S_ISDIR(from.st_mode);
  status.isRegular = S_ISREG(from.st_mode);
  status.device = from.st_dev;
  status.identity = from.st_ino;
  status.size = from.st_size;
}

// The flags of open for an opening (O_CLOEXEC aside). Raises nothing.
inline int flagsOf(DiskOpening opening) {
  switch (opening) {
    case DiskOpening::reading:
      return O_RDONLY;
    case DiskOpening::readingAtOnce:
      return O_RDONLY | O_NONBLOCK;
    case DiskOpening::writing:
      // No O_TRUNC: the channels empty the file only when they write to it.
      return O_WRONLY | O_CREAT;
    case DiskOpening::writingNew:
      return O_WRONLY | O_CREAT | O_EXCL;
    case DiskOpening::directory:
      return O_RDONLY | O_DIRECTORY;
  }
  return O_RDONLY;
}

}  // namespace tavrin::disk_posix
