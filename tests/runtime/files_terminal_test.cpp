// Names typed at a terminal: this test stands in for the console with a
// keyboard that is a terminal, so it links no console double.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/console.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace tavrin {

bool keyboardIsTerminal() { return true; }

namespace {

namespace fs = std::filesystem;

TEST(TerminalNames, TheFileSystemSeesTheUtf8Spelling) {
  std::string pattern = (fs::temp_directory_path() / "files_terminal.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(directory);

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
