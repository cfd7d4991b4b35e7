// tavrin-batch's command line on Windows, run under Wine: only the files
// stand for the names of their patterns; options and their values are taken
// as typed, wherever getopt finds them.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "runtime/arguments_windows.h"
#include "runtime/command_line.h"

namespace tavrin::batch {
namespace {

namespace fs = std::filesystem;

class WindowsBatchOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
    directory_ = fs::path(base) / ("tavrin-options-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "out1");
    before_ = fs::current_path();
    fs::current_path(directory_);
    for (const char* name : {"A.SCA", "b.sca", "-x.SCA", "karte1.svg"}) std::ofstream(name) << "x";
  }
  void TearDown() override {
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  fs::path directory_, before_;
};

TEST_F(WindowsBatchOptions, OnlyTheFilesStandForNames) {
  const struct {
    std::u16string line;
    std::string output, map, reference;
    std::vector<std::string> files;
  } kCases[] = {
      {u"p -n 1 -e 1 -o out* -m karte*.svg *.SCA",
       "out*",
       "karte*.svg",
       "",
       {"-x.SCA", "A.SCA", "b.sca"}},
      // getopt takes the options after the files too; their values as typed.
      {u"p *.sca -n 1 -e 1 --output=out? --map karte?.svg",
       "out?",
       "karte?.svg",
       "",
       {"-x.SCA", "A.SCA", "b.sca"}},
      {u"p -n 1 -e 1 -r \"?\" -- -*.SCA ?.SCA", "moved", "", "?", {"-x.SCA", "A.SCA", "b.sca"}},
      {u"p -n 1 -e 1 \"*.SCA\" *.TXT", "moved", "", "", {"*.SCA", "*.TXT"}},
  };
  for (const auto& c : kCases) {
    const BatchOptions options = parseOptions(argumentsOfCommandLine(c.line));
    const std::string line = utf16ToUtf8(c.line);
    EXPECT_EQ(options.outputDirectory, c.output) << line;
    EXPECT_EQ(options.mapPath, c.map) << line;
    EXPECT_EQ(options.reference.value_or(""), c.reference) << line;
    EXPECT_EQ(options.files, c.files) << line;
  }
}

}  // namespace
}  // namespace tavrin::batch
