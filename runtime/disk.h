// The file system as the file channels use it: one plain function for each
// system call they make on files, so that a test can link a disk of its own
// (one that fails at a chosen call) in place of the real one.
//
// Each function does exactly what the system call of its name does: it
// returns what the call returns and leaves errno as the call set it. None
// retries after EINTR (the channels decide that), none raises a run-time
// error, none shows anything on the console, and none allocates: every one
// is safe inside a signal handler.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tavrin {

// open(2) of `path` with `flags`, O_CLOEXEC added; a file it creates gets
// the mode 0666 less the umask. A descriptor, or -1.
int diskOpen(const char* path, int flags);
// stat(2): the status of the file at `path`, links followed. 0 or -1.
int diskStat(const char* path, struct stat* status);
// fstat(2): the status of an open file. 0 or -1.
int diskFstat(int fd, struct stat* status);
// read(2): up to `count` bytes into `buffer`; the number read, 0 at the
// end of the file, or -1.
ssize_t diskRead(int fd, void* buffer, std::size_t count);
// write(2): up to `count` bytes from `buffer`; the number written (possibly
// fewer), or -1.
ssize_t diskWrite(int fd, const void* buffer, std::size_t count);
// ftruncate(2): cuts or extends the open file to `length` bytes. 0 or -1.
int diskTruncate(int fd, off_t length);
// lseek(2): moves the file offset; the new offset, or -1.
off_t diskSeek(int fd, off_t offset, int whence);
// close(2): closes the descriptor. 0 or -1.
int diskClose(int fd);
// renameat2(2) with RENAME_NOREPLACE: gives the file at `from` the name `to`
// in one step, never over an existing file (EEXIST); EINVAL or ENOSYS where
// the file system cannot. 0 or -1.
int diskRenameNoReplace(const char* from, const char* to);
// link(2): a second name `to` for the file at `from`; EEXIST when taken. 0 or -1.
int diskLink(const char* from, const char* to);
// unlink(2): removes the name. 0 or -1.
int diskUnlink(const char* path);
// flock(2): an advisory lock on the open file (LOCK_EX, LOCK_NB, ...). 0 or -1.
int diskLock(int fd, int operation);
// getdents64(2) on a descriptor of a directory opened with O_DIRECTORY: up
// to `count` bytes of its next entries (struct linux_dirent64) into
// `buffer`; the number of bytes, 0 at the end, or -1.
ssize_t diskReadDirectory(int fd, void* buffer, std::size_t count);

}  // namespace tavrin
