// Beside the disk of a POSIX system: the system's reason for a failed call
// (an errno value) as the DiskFailure it stands for; the one place where
// those reasons are read, for the real disk and for a test's.
#pragma once

#include "runtime/disk.h"

namespace tavrin {

// EINTR interrupted, ENOENT missing, ENOTDIR notADirectory, EMFILE and ENFILE
// tooManyFiles, EACCES and EPERM refused, EISDIR isADirectory, EAGAIN,
// ETXTBSY and EBUSY busy, EROFS readOnlyMedium, ENAMETOOLONG nameTooLong, EIO
// deviceError, ENOSPC and EDQUOT full, EFBIG tooLarge, EEXIST exists, EXDEV
// otherDevice, EINVAL and ENOSYS unsupported, ENOMEM outOfMemory, any other
// other. Raises nothing.
DiskFailure diskFailureOf(int systemError);

}  // namespace tavrin
