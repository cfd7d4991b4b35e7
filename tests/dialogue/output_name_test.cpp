// The choice of the output name in a directory of its own: which name is
// taken, that the error trap is disarmed again, and that nothing existing is
// opened for writing; through the disk double, another run taking a name
// between the probe and the create, and a name that refuses to be read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "tests/support/disk_double.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::DiskCall;
using testing::diskCalls;
using testing::DiskFaultPlan;
using testing::planDiskFaults;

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
    planDiskFaults({});
  }
  void TearDown() override {
    planDiskFaults({});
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

// What chooseOutputName raised: the error's number (0: none) and whether it
// was left trapped.
struct Raised {
  int number = 0;
  bool trapped = false;
};
Raised raisedBy(ShiftJob& job) {
  try {
    chooseOutputName(job);
  } catch (const RunTimeError& error) {
    return {error.number, error.trapped};
  }
  return {};
}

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

// Another run makes the free name between this run's probe and its create:
// the create refuses it, the name now opens for reading, and the choice goes
// on to the next name, leaving the other run's file as it was written.
TEST_F(OutputNameTest, ANameTakenBetweenTheProbeAndTheCreateIsPassedOver) {
  struct Case {
    std::vector<std::string> taken;
    std::string appearing;
    std::string chosen;
    float probes;
  } cases[] = {
      {{}, "OUTPUT.SCA", "OUTPUT1.SCA", 1},
      {{"OUTPUT.SCA"}, "OUTPUT1.SCA", "OUTPUT2.SCA", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearing);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    for (const std::string& name : c.taken) existing(name);
    DiskFaultPlan plan;
    plan.fileAppearsAtExclusiveOpen = 1;
    plan.appearingBytes = "the other run's\r\n";
    planDiskFaults(plan);

    ShiftJob job;
    const Raised raised = raisedBy(job);
    planDiskFaults({});
    ASSERT_EQ(raised.number, 0);
    EXPECT_EQ(job.outputFileName, c.chosen);
    EXPECT_EQ(job.probeCount, c.probes);
    EXPECT_EQ(errorTrapState(), TrapState::disarmed);
    writeLine(kOutputChannel, "mine");
    closeChannel(kOutputChannel);
    EXPECT_EQ(contentOf(dir_ / c.chosen), "mine\r\n");
    EXPECT_EQ(contentOf(dir_ / c.appearing), "the other run's\r\n");
    for (const std::string& name : c.taken)
      EXPECT_EQ(contentOf(dir_ / name), "earlier " + name + "\r\n");
  }
}

// A name that was there all along but refuses to be read passes the probe
// as free; the exclusive create finds it, and since it still does not open
// for reading no other run took it: error 58, the file untouched.
TEST_F(OutputNameTest, ANameThereAllAlongThatCannotBeReadIsError58) {
  existing("OUTPUT.SCA");
  DiskFaultPlan plan;
  // The probe (the first open) and every open for reading after the create
  // (the second, real: it finds the file) is refused.
  plan.faults.push_back({.call = DiskCall::open, .number = 1, .error = DiskFailure::refused});
  plan.faults.push_back(
      {.call = DiskCall::open, .number = 3, .error = DiskFailure::refused, .andEveryLater = true});
  planDiskFaults(plan);

  ShiftJob job;
  const Raised raised = raisedBy(job);
  EXPECT_GE(diskCalls().faultsTaken, 1);
  planDiskFaults({});
  EXPECT_EQ(raised.number, 58);
  EXPECT_FALSE(raised.trapped) << "the error must end the program";
  EXPECT_EQ(errorTrapState(), TrapState::disarmed);
  EXPECT_EQ(contentOf(dir_ / "OUTPUT.SCA"), "earlier OUTPUT.SCA\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "OUTPUT1.SCA"));
}

}  // namespace
}  // namespace tavrin
