// The reasons a POSIX system gives for a failed call, as the program names
// them.
#include "runtime/disk_failures.h"

#include <cerrno>

namespace tavrin {

DiskFailure diskFailureOf(int error) {
  switch (error) {
    case EINTR:
      return DiskFailure::interrupted;
    case ENOENT:
      return DiskFailure::missing;
    case ENOTDIR:
      return DiskFailure::notADirectory;
    case EMFILE:
    case ENFILE:
      return DiskFailure::tooManyFiles;
    case EACCES:
    case EPERM:
      return DiskFailure::refused;
    case EISDIR:
      return DiskFailure::isADirectory;
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return DiskFailure::busy;
    case EROFS:
      return DiskFailure::readOnlyMedium;
    case ENAMETOOLONG:
      return DiskFailure::nameTooLong;
    case EIO:
      return DiskFailure::deviceError;
    case ENOSPC:
    case EDQUOT:
      return DiskFailure::full;
    case EFBIG:
      return DiskFailure::tooLarge;
    case EEXIST:
      return DiskFailure::exists;
    case EXDEV:
      return DiskFailure::otherDevice;
    case EINVAL:
    case ENOSYS:
      return DiskFailure::unsupported;
    case ENOMEM:
      return DiskFailure::outOfMemory;
    default:
      return DiskFailure::other;
  }
}

}  // namespace tavrin
