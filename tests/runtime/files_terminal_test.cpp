// Names typed at a terminal: the console's start sets the files' spelling;
// this test sets it itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace tavrin {

namespace {

namespace fs = std::filesystem;

TEST(TerminalNames, TheFileSystemSeesTheUtf8Spelling) {
  std::string pattern = (fs::temp_directory_path() / "files_terminal.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  setNamesTypedAtTerminal(true);

  const std::string_view name = "Übersicht-Ä.sca"_cp;
  openForWriting(name, 2);
  writeLine(2, "Zeile");
  closeChannel(2);
  std::ifstream in(fs::path(u8"Übersicht-Ä.sca"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "Zeile\r\n");
  EXPECT_FALSE(fs::exists(fs::path(std::string(name))));  // no file of the raw bytes

  openForReading(name, 1);
  EXPECT_EQ(readLine(1), "Zeile");
  closeAllFiles();

  fs::current_path(previous);
  fs::remove_all(directory);
}

}  // namespace
}  // namespace tavrin
