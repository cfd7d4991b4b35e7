// The arguments of Windows, run under Wine: a command line as the program's
// arguments in UTF-8 with their patterns marked, and the names a pattern
// stands for in a real directory (Windows' letter case, hidden names left
// out, the directory part as typed, no match kept as typed).
#include "runtime/arguments_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(WindowsArguments, TheCommandLineInUtf8WithItsPatterns) {
  const std::vector<ProgramArgument> got = argumentsOfCommandLine(
      uR"("C:\TAVRIN\tavrin-batch?.exe" -n 1 -o out* *.SCA "*.SCA" M)"
      u"\u00fcller.SCA \"Meine Szenerie\"\\?.sca");
  const std::vector<ProgramArgument> expected = {
      {R"(C:\TAVRIN\tavrin-batch?.exe)", false},
      {"-n", false},
      {"1", false},
      {"-o", false},
      {"out*", true},
      {"*.SCA", true},
      {"*.SCA", false},
      {"M\xc3\xbcller.SCA", false},
      {R"(Meine Szenerie\?.sca)", true},
  };
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, expected[i].text) << i;
    EXPECT_EQ(got[i].namePattern, expected[i].namePattern) << i;
  }
}

TEST(WindowsArguments, TheProgramsOwnLineWithoutPatterns) {
  // What the test itself was started with: its name first, never a pattern.
  const std::vector<ProgramArgument> got = programArguments(0, nullptr);
  ASSERT_FALSE(got.empty());
  EXPECT_NE(got[0].text.find("arguments_windows_test"), std::string::npos) << got[0].text;
  EXPECT_FALSE(got[0].namePattern);
}

// A fresh directory of scenery names, made the current one.
class WindowsNames : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
    directory_ = fs::path(base) / ("tavrin-arguments-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "sub");
    before_ = fs::current_path();
    fs::current_path(directory_);
    for (const wchar_t* name : {L"A.SCA", L"b.sca", L"X.SCAX", L"M\u00fcller.SCA", L"H.SCA",
                                L"S.SCA", L"sub\\Z.SCA", L"AB.SCA"})
      std::ofstream(fs::path(name)) << "x";
    ASSERT_TRUE(::SetFileAttributesW(L"H.SCA", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(L"S.SCA", FILE_ATTRIBUTE_SYSTEM));
  }
  void TearDown() override {
    ::SetFileAttributesW(L"H.SCA", FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW(L"S.SCA", FILE_ATTRIBUTE_NORMAL);
    fs::current_path(before_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  fs::path directory_, before_;
};

TEST_F(WindowsNames, APatternGivesItsNamesInWindowsLetterCase) {
  const std::string dir = fs::current_path().string() + "\\";
  const struct {
    ProgramArgument argument;
    std::vector<std::string> names;
  } kCases[] = {
      {{"*.SCA", true}, {"A.SCA", "AB.SCA", "b.sca", "M\xc3\xbcller.SCA"}},
      {{"*.sca", true}, {"A.SCA", "AB.SCA", "b.sca", "M\xc3\xbcller.SCA"}},
      {{"?.SCA", true}, {"A.SCA", "b.sca"}},
      {{"m\xc3\xbc*", true}, {"M\xc3\xbcller.SCA"}},
      {{"M\xc3\x9c?LER.SCA", true}, {"M\xc3\xbcller.SCA"}},
      {{"*.SCAX", true}, {"X.SCAX"}},
      {{"sub\\*.sca", true}, {"sub\\Z.SCA"}},
      {{"SUB/*", true}, {"SUB/Z.SCA"}},
      {{dir + "?.sca", true}, {dir + "A.SCA", dir + "b.sca"}},
      {{"C:*.nothing", true}, {"C:*.nothing"}},
      // No match, no directory, no pattern: the argument as typed.
      {{"*.TXT", true}, {"*.TXT"}},
      {{"none\\*.SCA", true}, {"none\\*.SCA"}},
      {{"*.SCA", false}, {"*.SCA"}},
      {{"H.SCA", false}, {"H.SCA"}},
      {{"H.SC?", true}, {"H.SC?"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(namesOfArgument(c.argument), c.names) << c.argument.text;
}

}  // namespace
}  // namespace tavrin
