// The file system as the program uses it: one plain function for each thing
// the file channels and the programs ask of files and directories, in the
// program's own terms, so that a test can link a disk of its own (one that
// fails at a chosen call) in place of the real one, and another operating
// system is another file beside runtime/disk.cpp.
//
// Each function does one call of the system. A call that fails gives why in
// `failure`, as the DiskFailure the system's reason stands for (the one
// place where the system's reasons are read); a call that succeeds leaves
// `failure` alone. None retries an interrupted call (the channels decide
// that), none raises a run-time error, none shows anything on the console,
// and none allocates: every one is safe inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// Why a call of the disk failed.
enum class DiskFailure : unsigned char {
  none,
  interrupted,     // a signal came first; the call may simply be made again
  missing,         // no file or directory of that name
  notADirectory,   // a part of the path is no directory
  tooManyFiles,    // no more files can be open
  refused,         // access refused
  isADirectory,    // a directory where a file is wanted
  busy,            // held by another program
  readOnlyMedium,  // a write-protected medium
  nameTooLong,     // a name the file system cannot take
  deviceError,     // the device reports a fault
  full,            // no room on the medium, or the user's quota used up
  tooLarge,        // beyond the largest file the process may write
  exists,          // the name is taken
  otherDevice,     // a new name on another file system
  unsupported,     // the file system cannot do it (the exclusive rename)
  outOfMemory,     // the system's own memory for the call ran out
  other,
};

// A place in a file, in bytes from its start.
using DiskOffset = std::int64_t;

// The longest path and the longest name of one of its parts the file system
// takes, in bytes.
inline constexpr std::size_t kDiskPathLimit = 4096;
inline constexpr std::size_t kDiskNameLimit = 255;

// Whether a name may start with a drive letter (`C:`): true on Windows,
// false on POSIX, where there are no drives. Defined by each system's disk.
extern const bool kDiskTakesDriveLetters;

// How a file is opened.
enum class DiskOpening {
  reading,        // an existing file, for reading
  readingAtOnce,  // the same, never waiting (a FIFO without a writer opens at once)
  writing,        // for writing, created when missing, not emptied
  writingNew,     // a new file for writing; an existing name fails with `exists`
  directory,      // a directory, for reading its names
};

// What the file system knows of a file.
struct DiskStatus {
  bool isDirectory = false;
  bool isRegular = false;  // a plain file, which can be cut
  std::uint64_t device = 0;
  std::uint64_t identity = 0;  // the same file under every name on its device
  DiskOffset size = 0;
};

// Opens `path` as `opening` says (closed on exec); a file it creates gets
// the mode 0666 less the umask. A descriptor, or -1.
int diskOpen(const char* path, DiskOpening opening, DiskFailure& failure);
// The status of the file at `path`, links followed. False when it fails.
bool diskStatus(const char* path, DiskStatus& status, DiskFailure& failure);
// Whether a name is taken at `path`: a file, a directory or a link (a
// dangling one included). False when it is not, or cannot be asked.
bool diskNameTaken(const char* path);
// The status of an open file. False when it fails.
bool diskStatusOf(int file, DiskStatus& status, DiskFailure& failure);
// Up to `count` bytes into `buffer`: the number read, 0 at the end of the
// file, or -1.
long diskRead(int file, void* buffer, std::size_t count, DiskFailure& failure);
// Up to `count` bytes from `buffer`: the number written (possibly fewer), or -1.
long diskWrite(int file, const void* buffer, std::size_t count, DiskFailure& failure);
// Cuts or extends the open file to `length` bytes. False when it fails.
bool diskTruncate(int file, DiskOffset length, DiskFailure& failure);
// The open file's own offset: where the next write goes. -1 when it fails.
DiskOffset diskOffset(int file, DiskFailure& failure);
// Closes the descriptor (also when it fails). False when the system reports
// a failure, which may be a full medium told only now.
bool diskClose(int file, DiskFailure& failure);
// Gives the file at `from` the name `to` in one step, never over an existing
// name (`exists`); `unsupported` where the file system cannot. False when it
// fails.
bool diskRenameNoReplace(const char* from, const char* to, DiskFailure& failure);
// A second name `to` for the file at `from`; `exists` when taken. False when
// it fails.
bool diskLink(const char* from, const char* to, DiskFailure& failure);
// Removes the name. False when it fails.
bool diskUnlink(const char* path, DiskFailure& failure);
// Makes the directory `path` (its parent must be there), open to everyone
// the umask lets in; `exists` when the name is taken. False when it fails.
bool diskMakeDirectory(const char* path, DiskFailure& failure);
// Takes the exclusive advisory lock of the open file (flock), waiting for
// another holder when `wait` is set, else failing with `busy`. Held until
// the file is closed. False when it fails.
bool diskLock(int file, bool wait, DiskFailure& failure);
// The next names of a directory opened as `directory`, into `buffer` (of
// `count` bytes, at least 512), each ended by a NUL: the number of bytes
// given, 0 when no name is left, or -1.
long diskDirectoryNames(int file, char* buffer, std::size_t count, DiskFailure& failure);
// The path of the current directory into `buffer` (of `count` bytes), with
// its NUL. False when it fails (the directory removed, a path longer than
// the buffer).
bool diskCurrentDirectory(char* buffer, std::size_t count, DiskFailure& failure);
// A number of this process for a temporary name: the same for the whole run,
// and no other running process's. Never fails.
long diskProcessNumber();

}  // namespace tavrin
