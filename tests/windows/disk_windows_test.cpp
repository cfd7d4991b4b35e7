// The disk of Windows, run under Wine: the system's errors as the program's
// failure reasons, and the calls the file channels rely on (a create that
// never replaces, a rename that never replaces, names in any letter case,
// the devices' names refused, drive letters and backslashes, the cut that
// keeps the offset, the lock, a directory's names).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "runtime/disk.h"
#include "runtime/disk_failures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Checks the mapping alone, without touching a file. A missing directory on the way
// (ERROR_PATH_NOT_FOUND) and a missing file (ERROR_FILE_NOT_FOUND) have to stay different reasons;
// DriveLettersAndBackslashes meets the same difference through diskOpen. The last two rows are
// errors without a reason of their own, which come out as other.
TEST(WindowsDiskFailures, EveryWindowsErrorAsItsReason) {
  const struct {
    DWORD error;
    DiskFailure failure;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, DiskFailure::missing},
      {ERROR_PATH_NOT_FOUND, DiskFailure::notADirectory},
      {ERROR_DIRECTORY, DiskFailure::notADirectory},
      {ERROR_TOO_MANY_OPEN_FILES, DiskFailure::tooManyFiles},
      {ERROR_ACCESS_DENIED, DiskFailure::refused},
      {ERROR_PRIVILEGE_NOT_HELD, DiskFailure::refused},
      {ERROR_SHARING_VIOLATION, DiskFailure::busy},
      {ERROR_LOCK_VIOLATION, DiskFailure::busy},
      {ERROR_BUSY, DiskFailure::busy},
      {ERROR_WRITE_PROTECT, DiskFailure::readOnlyMedium},
      {ERROR_INVALID_NAME, DiskFailure::nameTooLong},
      {ERROR_BAD_PATHNAME, DiskFailure::nameTooLong},
      {ERROR_FILENAME_EXCED_RANGE, DiskFailure::nameTooLong},
      {ERROR_NOT_READY, DiskFailure::deviceError},
      {ERROR_CRC, DiskFailure::deviceError},
      {ERROR_WRITE_FAULT, DiskFailure::deviceError},
      {ERROR_READ_FAULT, DiskFailure::deviceError},
      {ERROR_GEN_FAILURE, DiskFailure::deviceError},
      {ERROR_IO_DEVICE, DiskFailure::deviceError},
      {ERROR_HANDLE_DISK_FULL, DiskFailure::full},
      {ERROR_DISK_FULL, DiskFailure::full},
      {1295, DiskFailure::full},  // the quota used up
      {ERROR_FILE_TOO_LARGE, DiskFailure::tooLarge},
      {ERROR_FILE_EXISTS, DiskFailure::exists},
      {ERROR_ALREADY_EXISTS, DiskFailure::exists},
      {ERROR_NOT_SAME_DEVICE, DiskFailure::otherDevice},
      {ERROR_NOT_SUPPORTED, DiskFailure::unsupported},
      {ERROR_INVALID_FUNCTION, DiskFailure::unsupported},
      {ERROR_NOT_ENOUGH_MEMORY, DiskFailure::outOfMemory},
      {ERROR_OUTOFMEMORY, DiskFailure::outOfMemory},
      {ERROR_OPERATION_ABORTED, DiskFailure::interrupted},
      {ERROR_INVALID_HANDLE, DiskFailure::other},
      {ERROR_DIR_NOT_EMPTY, DiskFailure::other},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(diskFailureOf(static_cast<int>(c.error)), c.failure) << "error " << c.error;
}

// A fresh directory, made the current one, removed at the end.
class WindowsDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
    // The process id keeps test programs running at the same time out of each other's directory;
    // leftovers under a reused id are removed first.
    directory_ = fs::path(base) / ("tavrin-disk-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    // Remembered before the change, since TearDown has to go back there. From here on the relative
    // names in the tests mean files in the fresh directory.
    before_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so it is left first.
    // The error_code overload keeps a failed removal from throwing.
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  static void write(const char* name, const std::string& bytes) {
    // Binary mode keeps the bytes exact; in text mode Windows would write "\r\n" as "\r\r\n". The
    // temporary stream closes at the end of the statement, so no open handle gets in the way of a
    // later rename or open.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read(const char* name) {
    // Binary here too: a text stream would turn "\r\n" into "\n" and take the byte 0x1A for the
    // end of the file.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path directory_, before_;
};

TEST_F(WindowsDisk, ANewFileNeverReplacesOneOfAnyLetterCase) {
  write("OUTPUT.SCA", "old\r\n");
  for (const char* name : {"OUTPUT.SCA", "output.sca", "Output.Sca"}) {
    DiskFailure failure = DiskFailure::none;
    EXPECT_EQ(diskOpen(name, DiskOpening::writingNew, failure), -1) << name;
    EXPECT_EQ(failure, DiskFailure::exists) << name;
  }
  // The refused creates must not have emptied the file either, which the return value alone would
  // not show.
  EXPECT_EQ(read("OUTPUT.SCA"), "old\r\n");
  DiskFailure failure = DiskFailure::none;
  const int file = diskOpen("OUTPUT1.SCA", DiskOpening::writingNew, failure);
  ASSERT_GE(file, 0);
  // Four bytes: the letter, CR, LF and 0x1A. The count returned has to be 4, with nothing added
  // for the line end.
  EXPECT_EQ(diskWrite(file, "a\r\n\x1a", 4, failure), 4);
  EXPECT_TRUE(diskClose(file, failure));
  EXPECT_EQ(read("OUTPUT1.SCA"), "a\r\n\x1a");  // bytes as they are
}

TEST_F(WindowsDisk, TheSameFileUnderEveryLetterCase) {
  write("Ebersmor.sca", "x");
  DiskStatus upper, lower;
  DiskFailure failure = DiskFailure::none;
  ASSERT_TRUE(diskStatus("EBERSMOR.SCA", upper, failure));
  ASSERT_TRUE(diskStatus("ebersmor.sca", lower, failure));
  EXPECT_TRUE(upper.isRegular);
  EXPECT_EQ(upper.size, 1);
  // Device and identity together tell whether two names lead to one file; neither depends on how
  // the name was spelled.
  EXPECT_EQ(upper.device, lower.device);
  EXPECT_EQ(upper.identity, lower.identity);
  EXPECT_TRUE(diskNameTaken("EBERSMOR.sca"));
}

TEST_F(WindowsDisk, TheDevicesNamesAreNoFiles) {
  // A device's name counts in any letter case, with an extension, after a directory with either
  // slash, after a drive letter, and with a space before the extension ("CON .SCA"). Reading and
  // creating are both tried, since either would otherwise reach the device.
  for (const char* name : {"CON", "con", "NUL", "nul.sca", "AUX", "PRN.txt", "COM1", "com9.sca",
                           "LPT1", "lpt3.SCA", "sub\\NUL", "sub/CON.SCA", "C:NUL", "CON .SCA"}) {
    DiskFailure failure = DiskFailure::none;
    EXPECT_EQ(diskOpen(name, DiskOpening::reading, failure), -1) << name;
    EXPECT_EQ(failure, DiskFailure::nameTooLong) << name;
    failure = DiskFailure::none;
    EXPECT_EQ(diskOpen(name, DiskOpening::writingNew, failure), -1) << name;
    EXPECT_EQ(failure, DiskFailure::nameTooLong) << name;
    DiskStatus status;
    EXPECT_FALSE(diskStatus(name, status, failure)) << name;
    // A device's name is refused as a name, yet it does not count as taken.
    EXPECT_FALSE(diskNameTaken(name)) << name;
  }
  // Names that only begin like a device are files.
  for (const char* name : {"CONSOLE.SCA", "COM10", "COM0", "NULL.SCA", "LPT.SCA", "XCON"}) {
    DiskFailure failure = DiskFailure::none;
    const int file = diskOpen(name, DiskOpening::writingNew, failure);
    EXPECT_GE(file, 0) << name;
    // Closed at once, because a file still open could keep TearDown from removing the directory.
    // The check is needed as EXPECT_GE goes on after a failure, with file at -1.
    if (file >= 0) diskClose(file, failure);
  }
}

TEST_F(WindowsDisk, DriveLettersAndBackslashes) {
  fs::create_directory("sub");
  write("sub\\in.sca", "x");
  const std::string absolute = (directory_ / "sub" / "in.sca").string();
  // Makes sure that the absolute name really begins with a drive letter, as in "C:\...", or the
  // third case would test nothing new.
  ASSERT_EQ(absolute[1], ':');
  for (const std::string& name :
       {std::string("sub\\in.sca"), std::string("sub/in.sca"), absolute}) {
    DiskFailure failure = DiskFailure::none;
    const int file = diskOpen(name.c_str(), DiskOpening::reading, failure);
    ASSERT_GE(file, 0) << name;
    char byte = 0;
    EXPECT_EQ(diskRead(file, &byte, 1, failure), 1);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(diskRead(file, &byte, 1, failure), 0);  // the end
    diskClose(file, failure);
  }
  DiskFailure failure = DiskFailure::none;
  // The reason depends on which part is absent: no directory "missing" gives notADirectory, while
  // an existing "sub" without the file gives missing.
  EXPECT_EQ(diskOpen("missing\\in.sca", DiskOpening::reading, failure), -1);
  EXPECT_EQ(failure, DiskFailure::notADirectory);
  EXPECT_EQ(diskOpen("sub\\missing.sca", DiskOpening::reading, failure), -1);
  EXPECT_EQ(failure, DiskFailure::missing);
}

TEST_F(WindowsDisk, NamesOfTheCodePageAndOfUtf8AreTheSameFile) {
  // "MÜNCHEN.SCA": Ü is 0x9A in code page 850, C3 9C in UTF-8.
  DiskFailure failure = DiskFailure::none;
  // In UTF-8 the byte 0x9A cannot follow a plain letter, whereas C3 9C is a valid pair, so the
  // bytes themselves tell the two spellings apart.
  const int file = diskOpen(
      "M\x9A"
      "NCHEN.SCA",
      DiskOpening::writingNew, failure);
  ASSERT_GE(file, 0);
  diskClose(file, failure);
  // Looks the file up by its UTF-16 name, past the disk's own conversion, so a wrong letter used
  // consistently by the disk would still be noticed.
  EXPECT_TRUE(fs::exists(fs::path(L"M\u00DCNCHEN.SCA")));
  EXPECT_TRUE(
      diskNameTaken("M\xC3\x9C"
                    "NCHEN.SCA"));
}

TEST_F(WindowsDisk, ARenameNeverReplaces) {
  write("tmp.sca", "new");
  write("OUT.SCA", "old");
  DiskFailure failure = DiskFailure::none;
  // The target differs from the existing OUT.SCA in letter case only and still counts as taken.
  // After the refusal both files must hold their old bytes.
  EXPECT_FALSE(diskRenameNoReplace("tmp.sca", "out.sca", failure));
  EXPECT_EQ(failure, DiskFailure::exists);
  EXPECT_EQ(read("OUT.SCA"), "old");
  EXPECT_EQ(read("tmp.sca"), "new");
  EXPECT_TRUE(diskRenameNoReplace("tmp.sca", "OUT2.SCA", failure));
  EXPECT_EQ(read("OUT2.SCA"), "new");
  EXPECT_FALSE(diskNameTaken("tmp.sca"));
}

TEST_F(WindowsDisk, TheCutKeepsTheOffset) {
  DiskFailure failure = DiskFailure::none;
  const int file = diskOpen("cut.sca", DiskOpening::writing, failure);
  ASSERT_GE(file, 0);
  // The first line takes 8 bytes with its CR and LF, and the piece "line" 4 more, which makes 12.
  ASSERT_EQ(diskWrite(file, "line 1\r\nline", 12, failure), 12);
  EXPECT_EQ(diskOffset(file, failure), 12);
  EXPECT_TRUE(diskTruncate(file, 8, failure));
  // The offset now lies 4 bytes past the new end of 8: the cut changes the size and does not move
  // the position.
  EXPECT_EQ(diskOffset(file, failure), 12);
  DiskStatus status;
  ASSERT_TRUE(diskStatusOf(file, status, failure));
  EXPECT_EQ(status.size, 8);
  EXPECT_TRUE(diskClose(file, failure));
  EXPECT_EQ(read("cut.sca"), "line 1\r\n");
}

TEST_F(WindowsDisk, TheLockIsHeldAgainstOthersAndLetsTheBytesThrough) {
  DiskFailure failure = DiskFailure::none;
  const int first = diskOpen("t.tmp", DiskOpening::writingNew, failure);
  ASSERT_GE(first, 0);
  // With wait false a lock held elsewhere is reported at once. Waiting for it below would never
  // end, since the same thread holds the first lock.
  ASSERT_TRUE(diskLock(first, false, failure));
  EXPECT_EQ(diskWrite(first, "abc", 3, failure), 3);
  const int second = diskOpen("t.tmp", DiskOpening::reading, failure);
  ASSERT_GE(second, 0);
  char bytes[3];
  EXPECT_EQ(diskRead(second, bytes, 3, failure), 3);  // the lock covers no byte of the file
  // The lock belongs to the open file and not to the process, so a second opening in the same
  // program is refused as well.
  EXPECT_FALSE(diskLock(second, false, failure));
  EXPECT_EQ(failure, DiskFailure::busy);
  diskClose(first, failure);
  EXPECT_TRUE(diskLock(second, false, failure));  // free with its holder closed
  diskClose(second, failure);
}

TEST_F(WindowsDisk, ADirectorysNames) {
  std::set<std::string> made;
  for (int i = 0; i < 300; ++i) {
    // The padding runs through 0, 20, up to 120 letters, so entries of differing lengths meet the
    // end of the buffer at different places. The longest name, such as that of 293, has 132
    // characters and fits easily into the 512 bytes below.
    const std::string name = "file-" + std::to_string(i) + std::string(i % 7 * 20, 'x') + ".sca";
    write(name.c_str(), "");
    made.insert(name);
  }
  DiskFailure failure = DiskFailure::none;
  EXPECT_FALSE(diskMakeDirectory("file-0.sca", failure));
  EXPECT_EQ(failure, DiskFailure::exists);
  ASSERT_TRUE(diskMakeDirectory("Sub", failure));
  made.insert("Sub");
  // The listing includes the directory itself and its parent, so both belong to the expected
  // names.
  made.insert(".");
  made.insert("..");
  const int directory = diskOpen(".", DiskOpening::directory, failure);
  ASSERT_GE(directory, 0);
  DiskStatus status;
  ASSERT_TRUE(diskStatusOf(directory, status, failure));
  EXPECT_TRUE(status.isDirectory);
  std::set<std::string> seen;
  char names[512];
  // All the names together far exceed 512 bytes, so several calls are needed, each going on where
  // the last one stopped. A result of 0 ends the loop, and so does a negative one; names lost that
  // way show in the comparison of the sets.
  for (long got; (got = diskDirectoryNames(directory, names, sizeof names, failure)) > 0;)
    for (long at = 0; at < got;) {
      const std::string name(names + at);
      seen.insert(name);
      // Each name ends with a zero byte, which the step has to include: "Sub" takes 4 bytes.
      at += static_cast<long>(name.size()) + 1;
    }
  diskClose(directory, failure);
  EXPECT_EQ(seen, made);
  EXPECT_TRUE(diskUnlink("file-0.sca", failure));
  EXPECT_FALSE(diskUnlink("file-0.sca", failure));
  EXPECT_EQ(failure, DiskFailure::missing);
}

}  // namespace
}  // namespace tavrin
