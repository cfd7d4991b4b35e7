// The temporary output file of the file channels: written under its own
// name, given its final name without replacing anything, removed by the
// close at a signal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/files.h"
#include "tests/support/error_of.h"

namespace tavrin {
namespace {

using testing::errorOf;
namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "temporary_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    closeAllFiles();
    removeTemporary();
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  fs::path directory_;
  fs::path previous_;
};

TEST_F(TemporaryFileTest, GetsItsNameWhenKept) {
  openTemporaryForWriting(".out.tmp", 2);
  writeLine(2, "line");
  closeChannel(2);
  keepTemporaryAs("out.sca");
  EXPECT_EQ(fileBytes("out.sca"), "line\r\n");
  EXPECT_FALSE(fs::exists(".out.tmp"));
  // Kept: nothing is left to remove, and another temporary may follow.
  removeTemporary();
  EXPECT_TRUE(fs::exists("out.sca"));
  openTemporaryForWriting(".next.tmp", 2);
  closeChannel(2);
  keepTemporaryAs("next.sca");
  EXPECT_TRUE(fs::exists("next.sca"));
}

TEST_F(TemporaryFileTest, NeverReplacesAFileOrADirectory) {
  std::ofstream("taken.sca") << "kept";
  fs::create_directory("folder.sca");
  openTemporaryForWriting(".out.tmp", 2);
  writeLine(2, "new");
  closeChannel(2);
  EXPECT_EQ(errorOf([] { keepTemporaryAs("taken.sca"); }), 58);
  EXPECT_EQ(errorOf([] { keepTemporaryAs("folder.sca"); }), 75);
  EXPECT_EQ(fileBytes("taken.sca"), "kept");
  // Still the temporary: it can be removed, or kept under a free name.
  EXPECT_TRUE(fs::exists(".out.tmp"));
  removeTemporary();
  EXPECT_FALSE(fs::exists(".out.tmp"));
  EXPECT_EQ(errorOf([] { keepTemporaryAs("free.sca"); }), 52);
}

TEST_F(TemporaryFileTest, OneAtATimeAndNeverOverAnExistingFile) {
  std::ofstream("there.tmp") << "kept";
  EXPECT_EQ(errorOf([] { openTemporaryForWriting("there.tmp", 2); }), 58);
  EXPECT_EQ(fileBytes("there.tmp"), "kept");
  openTemporaryForWriting("a.tmp", 2);
  EXPECT_EQ(errorOf([] { openTemporaryForWriting("b.tmp", 3); }), 55);
  EXPECT_FALSE(fs::exists("b.tmp"));
}

TEST_F(TemporaryFileTest, TheCloseAtASignalRemovesIt) {
  // In a child, as a signal's end would: the other files keep their lines.
  const pid_t pid = fork();
  if (pid == 0) {
    openForWriting("other.sca", 3);
    writeLine(3, "whole");
    openTemporaryForWriting(".out.tmp", 2);
    writeLine(2, "half");
    closeAllFilesFromSignal();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(".out.tmp"));
  EXPECT_EQ(fileBytes("other.sca"), "whole\r\n");
}

}  // namespace
}  // namespace tavrin
