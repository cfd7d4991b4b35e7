// The Windows errors as the program's error numbers: each error of the
// system, planned on the disk's double, through the file channels' open for
// reading, the open of a new file, a write and a directory made; and the
// names the channels refuse or take on Windows, through the real disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "tests/support/error_of.h"
#include "tests/windows/disk_double_windows.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::failNextCall;
using testing::WindowsCall;

// Gives each test an empty directory of its own as the current one, holding a single IN.SCA, so
// that the short names in the tests resolve there. The first test plans a failure on the double
// just before the call it aims at and compares the number errorOf gets from it. The second plans
// none and lets real names meet the file system. Channels left open by either are closed before
// the directory goes.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files.
    directory_ =
        fs::temp_directory_path() / ("tavrin-files-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    before_ = fs::current_path();
    fs::current_path(directory_);
    // Binary mode keeps the line end as the two bytes written; text mode would turn \n into \r\n
    // once more. The unnamed stream closes at the end of the statement, before a test opens the
    // file.
    std::ofstream("IN.SCA", std::ios::binary) << "line\r\n";
  }
  void TearDown() override {
    // Windows refuses to remove a directory that is a process's current one, and generally a file
    // still open, so closing and stepping back come before the removal.
    closeAllFilesFromSignal();
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  fs::path directory_, before_;
};

TEST_F(WindowsFiles, EveryWindowsErrorAsTheErrorNumberOfWhatFailed) {
  // One system error may give four numbers: ERROR_DISK_FULL is kFileNotFound on reading,
  // kTooManyFiles on a new file and kDiskFull on a write or a directory.
  const struct {
    DWORD error;
    int reading, writingNew, writing, directory;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, kFileNotFound, kPathNotFound, kDeviceIoError, kPathNotFound},
      {ERROR_PATH_NOT_FOUND, kPathNotFound, kPathNotFound, kDeviceIoError, kPathFileAccessError},
      {ERROR_ACCESS_DENIED, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError,
       kPathFileAccessError},
      {ERROR_SHARING_VIOLATION, kPermissionDenied, kPermissionDenied, kPermissionDenied,
       kDeviceIoError},
      {ERROR_LOCK_VIOLATION, kPermissionDenied, kPermissionDenied, kPermissionDenied,
       kDeviceIoError},
      {ERROR_DISK_FULL, kFileNotFound, kTooManyFiles, kDiskFull, kDiskFull},
      {ERROR_HANDLE_DISK_FULL, kFileNotFound, kTooManyFiles, kDiskFull, kDiskFull},
      {ERROR_INVALID_NAME, kBadFileName, kBadFileName, kDeviceIoError, kDeviceIoError},
      {ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles, kTooManyFiles, kDeviceIoError, kDeviceIoError},
      {ERROR_WRITE_PROTECT, kFileNotFound, kPermissionDenied, kPermissionDenied, kPermissionDenied},
      {ERROR_NOT_ENOUGH_MEMORY, kOutOfMemory, kOutOfMemory, kOutOfMemory, kDeviceIoError},
      {ERROR_CRC, kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    failNextCall(WindowsCall::open, c.error);
    EXPECT_EQ(errorOf([] { openForReading("IN.SCA", 1); }), c.reading);
    failNextCall(WindowsCall::open, c.error);
    EXPECT_EQ(errorOf([] { openNewForWriting("NEW.SCA", 2); }), c.writingNew);
    // This open must succeed, so it also shows that no planned open failure is left over.
    ASSERT_EQ(errorOf([] { openForWriting("OUT.SCA", 3); }), 0);
    failNextCall(WindowsCall::write, c.error);
    // Write and close share one call because the failure may surface at either.
    EXPECT_EQ(errorOf([] {
                writeLine(3, "line");
                closeChannel(3);
              }),
              c.writing);
    // If writeLine raises, closeChannel is skipped; channel 3 must be free again for the next row.
    closeAllFilesFromSignal();
    failNextCall(WindowsCall::makeDirectory, c.error);
    EXPECT_EQ(errorOf([] { makeDirectories("made\\below"); }), c.directory);
  }
}

TEST_F(WindowsFiles, TheNamesOfWindows) {
  // The devices are wrong names, for reading and for writing.
  for (const char* name : {"CON", "nul", "Com1.sca", "LPT9", "sub\\AUX.SCA"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf([&] { openForReading(name, 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { openNewForWriting(name, 1); }), kBadFileName);
  }
  // A drive letter and backslashes, and a name in another letter case.
  const std::string absolute = (directory_ / "IN.SCA").string();
  for (const std::string& name : {absolute, std::string(".\\in.sca"), std::string("In.Sca")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(errorOf([&] { openForReading(name, 1); }), 0);
    EXPECT_EQ(readLine(1), "line");
    closeChannel(1);
  }
  // IN.SCA already exists, and letter case does not tell names apart here.
  EXPECT_EQ(errorOf([] { openNewForWriting("in.sca", 1); }), kFileAlreadyExists);
  EXPECT_EQ(errorOf([] { openForReading("missing\\IN.SCA", 1); }), kPathNotFound);
  EXPECT_EQ(errorOf([] { openForReading("Z:\\no\\IN.SCA", 1); }), kPathNotFound);
}

}  // namespace
}  // namespace tavrin
