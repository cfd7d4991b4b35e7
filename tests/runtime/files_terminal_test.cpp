// Names typed at a terminal: the file channels told that names come from a
// terminal keyboard, in code page 850.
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

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TerminalNames, TheFileSystemSeesTheUtf8Spelling) {
  std::string pattern = (fs::temp_directory_path() / "files_terminal.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  setNamesTypedAtTerminal(true);

  setNamesTypedAtTerminal(true);
  const std::string_view name = "Übersicht-Ä.sca"_cp;
  openForWriting(name, 2);
  writeLine(2, "Zeile");
  closeChannel(2);
  EXPECT_EQ(fileBytes(fs::path(u8"Übersicht-Ä.sca")), "Zeile\r\n");
  EXPECT_FALSE(fs::exists(fs::path(std::string(name))));  // no file of the raw bytes

  openForReading(name, 1);
  EXPECT_EQ(readLine(1), "Zeile");
  closeAllFiles();

  // Cleared again, the name's bytes are the file's name.
  setNamesTypedAtTerminal(false);
  openForWriting(name, 2);
  writeLine(2, "roh");
  closeChannel(2);
  EXPECT_EQ(fileBytes(fs::path(std::string(name))), "roh\r\n");
  EXPECT_EQ(fileBytes(fs::path(u8"Übersicht-Ä.sca")), "Zeile\r\n");

  fs::current_path(previous);
  fs::remove_all(directory);
}

}  // namespace
}  // namespace tavrin
