// The choice of the output name in a directory of its own: which name is
// taken, that the error trap is disarmed again, and that nothing existing is
// opened for writing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs each test in a fresh, empty current directory.
class OutputNameTest : public ::testing::Test {
 public:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "tavrin-names-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    closeAllFiles();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  void existing(const std::string& name) {
    std::ofstream(dir_ / name, std::ios::binary) << "earlier " << name << "\r\n";
  }

  fs::path previous_;
  fs::path dir_;
};

TEST_F(OutputNameTest, TakesTheFirstNameThatIsFree) {
  struct Case {
    std::vector<std::string> taken;
    std::string chosen;
    float probes;
  } cases[] = {
      {{}, "OUTPUT.SCA", 0},
      {{"OUTPUT.SCA", "OUTPUT1.SCA"}, "OUTPUT2.SCA", 2},
      {{"OUTPUT.SCA", "OUTPUT2.SCA"}, "OUTPUT1.SCA", 1},  // a gap is filled
      {{"OUTPUT1.SCA"}, "OUTPUT.SCA", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    for (const std::string& name : c.taken) existing(name);

    ShiftJob job;
    chooseOutputName(job);
    EXPECT_EQ(job.outputFileName, c.chosen);
    EXPECT_EQ(job.probeCount, c.probes);
    EXPECT_EQ(errorTrapState(), TrapState::disarmed);

    // The chosen file is open for writing on channel 2.
    writeLine(kOutputChannel, "Area( 5 N48:14:17.0937  E011:33:9.8320 ) ");
    closeChannel(kOutputChannel);
    EXPECT_EQ(contentOf(dir_ / c.chosen), "Area( 5 N48:14:17.0937  E011:33:9.8320 ) \r\n");
    for (const std::string& name : c.taken)
      EXPECT_EQ(contentOf(dir_ / name), "earlier " + name + "\r\n");
  }
}

TEST_F(OutputNameTest, ANameThatCannotBeCreatedIsAnErrorNotAReplacement) {
  struct Case {
    const char* what;
    void (*prepare)(OutputNameTest&);
    int error;
  } cases[] = {
      {"a directory", [](OutputNameTest& t) { fs::create_directory(t.dir_ / "OUTPUT.SCA"); }, 75},
      {"all 99 names",
       [](OutputNameTest& t) {
         t.existing("OUTPUT.SCA");
         for (int n = 1; n <= 98; ++n) t.existing("OUTPUT" + std::to_string(n) + ".SCA");
       },
       58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    c.prepare(*this);

    ShiftJob job;
    int raised = 0;
    bool trapped = true;
    try {
      chooseOutputName(job);
    } catch (const RunTimeError& error) {
      raised = error.number;
      trapped = error.trapped;
    }
    EXPECT_EQ(raised, c.error);
    EXPECT_FALSE(trapped) << "the error must end the program";
    EXPECT_EQ(errorTrapState(), TrapState::disarmed);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(contentOf(entry.path()), "earlier " + entry.path().filename().string() + "\r\n");
      }
    }
  }
}

}  // namespace
}  // namespace tavrin
