// The output's name when the names are not plain files or are being taken
// by other runs: a FIFO at a name (or a link to one) never answers an open
// for reading that waits, so the probe must not wait; and many runs started
// together in one directory must each get a name of their own, none of them
// stopping on a name another took a moment before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

const std::string kKeys = dialogueKeys("AIRFIELD.SCA", "3600", "-1800");

// A run that blocks shows within a few seconds; no need to wait the
// harness's generous limit for it.
constexpr std::chrono::seconds kShortLimit{20};

bool isFifo(const fs::path& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST(OutputNames, AFifoAtANameCountsAsTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> plainFiles;
    std::string fifo;  // made in the work directory
    std::string link;  // empty, or a link to the FIFO at this name
    std::string chosen;
  } cases[] = {
      {"a FIFO at OUTPUT.SCA", {}, "OUTPUT.SCA", "", "OUTPUT1.SCA"},
      {"a link to a FIFO at OUTPUT.SCA", {}, "PIPE", "OUTPUT.SCA", "OUTPUT1.SCA"},
      {"a FIFO at OUTPUT1.SCA", {"OUTPUT.SCA"}, "OUTPUT1.SCA", "", "OUTPUT2.SCA"},
      {"a link to a FIFO at OUTPUT2.SCA",
       {"OUTPUT.SCA", "OUTPUT1.SCA"},
       "PIPE",
       "OUTPUT2.SCA",
       "OUTPUT3.SCA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    writeBytes(scratch.file("AIRFIELD.SCA"), kAirfield);
    for (const std::string& name : c.plainFiles) writeBytes(scratch.file(name), "earlier\r\n");
    ASSERT_EQ(mkfifo(scratch.file(c.fifo).c_str(), 0644), 0);
    if (!c.link.empty()) fs::create_symlink(c.fifo, scratch.file(c.link));
    const DirectorySnapshot before = snapshotOf(scratch.work);

    const RunResult run = runToEnd(scratch, {.keys = kKeys}, kShortLimit);

    EXPECT_EQ(run.ending.exitCode, 0) << run.ending;
    EXPECT_NE(run.console.find("Ausgabedatei: " + c.chosen), std::string::npos)
        << visible(run.console);
    ASSERT_TRUE(fs::is_regular_file(scratch.file(c.chosen)));
    EXPECT_EQ(readBytes(scratch.file(c.chosen)), kAirfieldMovedNorthWest);
    EXPECT_TRUE(isFifo(scratch.file(c.fifo))) << "the FIFO is still there";
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(scratch.file(c.link)));
    }
    EXPECT_TRUE(keptIntact(before, scratch.work, {c.chosen}));
  }
}

// A link at OUTPUT.SCA that points nowhere does not open for reading, but
// the name exists: error 58, and nothing is made where the link points.
TEST(OutputNames, ALinkThatPointsNowhereIsNeverWrittenThrough) {
  Scratch scratch;
  writeBytes(scratch.file("AIRFIELD.SCA"), kAirfield);
  fs::create_symlink(scratch.root / "elsewhere", scratch.file("OUTPUT.SCA"));
  const DirectorySnapshot before = snapshotOf(scratch.work);

  const RunResult run = runToEnd(scratch, {.keys = kKeys}, kShortLimit);

  EXPECT_EQ(run.ending.exitCode, 255) << run.ending;
  EXPECT_TRUE(endsWithReport(run.console, kFileExists));
  EXPECT_FALSE(fs::exists(scratch.root / "elsewhere"));
  EXPECT_TRUE(keptIntact(before, scratch.work, {}));
}

// Fifty runs in one directory, each held at the reference run's wait, the
// last moment before it chooses its name, and then let go together: every
// run ends normally with an output of its own, each the same as a single
// run's, and no name is used twice.
TEST(OutputNames, RunsStartedTogetherEachGetANameOfTheirOwn) {
  constexpr int kRuns = 50;
  Scratch scratch;
  writeBytes(scratch.file("AIRFIELD.SCA"), kAirfield);
  const std::string untilTheReferenceWait = kKeys.substr(0, kKeys.size() - 2);

  std::vector<Program> programs(kRuns);
  for (Program& program : programs)
    start(program, scratch, {.keyboard = Keyboard::pipe, .keys = untilTheReferenceWait});
  for (Program& program : programs)
    ASSERT_TRUE(waitUntilReading(program)) << visible(program.shown);
  for (Program& program : programs) type(program, "\r\r");
  waitForEnds(programs);

  std::set<std::string> chosen;
  int lost = 0;
  std::string firstLost;
  for (Program& program : programs) {
    const std::size_t at = program.shown.find("Ausgabedatei: ");
    if (program.ending->exitCode != 0 || at == std::string::npos) {
      if (lost++ == 0) firstLost = visible(program.shown);
      continue;
    }
    const std::size_t from = at + std::string_view("Ausgabedatei: ").size();
    chosen.insert(program.shown.substr(from, program.shown.find('\r', from) - from));
  }
  EXPECT_EQ(lost, 0) << "runs of " << kRuns << " that ended without their output; the first:\n"
                     << firstLost;
  std::set<std::string> expected = {"OUTPUT.SCA"};
  for (int n = 1; n < kRuns; ++n) expected.insert("OUTPUT" + std::to_string(n) + ".SCA");
  EXPECT_EQ(chosen, expected) << "every run named a name of its own";
  std::set<std::string> names = expected;
  names.insert("AIRFIELD.SCA");
  EXPECT_EQ(namesIn(scratch.work), names);
  for (const std::string& name : chosen)
    EXPECT_EQ(readBytes(scratch.file(name)), kAirfieldMovedNorthWest) << name;
}

}  // namespace
}  // namespace tavrin::harness
