// The reasons Windows gives for a failed call (GetLastError), as the program
// names them.
#include <windows.h>

#include "runtime/disk_failures.h"

namespace tavrin {

namespace {
// A user's disk quota used up; not among MinGW's names.
constexpr DWORD kQuotaExceeded = 1295;
}  // namespace

DiskFailure diskFailureOf(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_OPERATION_ABORTED:
      return DiskFailure::interrupted;
    case ERROR_FILE_NOT_FOUND:
      return DiskFailure::missing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return DiskFailure::notADirectory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DiskFailure::tooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return DiskFailure::refused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
      return DiskFailure::busy;
    case ERROR_WRITE_PROTECT:
      return DiskFailure::readOnlyMedium;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return DiskFailure::nameTooLong;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return DiskFailure::deviceError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kQuotaExceeded:
      return DiskFailure::full;
    case ERROR_FILE_TOO_LARGE:
      return DiskFailure::tooLarge;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return DiskFailure::exists;
    case ERROR_NOT_SAME_DEVICE:
      return DiskFailure::otherDevice;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return DiskFailure::unsupported;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return DiskFailure::outOfMemory;
    default:
      return DiskFailure::other;
  }
}

}  // namespace tavrin
