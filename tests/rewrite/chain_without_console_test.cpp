// The rewriting chain run with no console at all: this test links only the
// chain, the file channels and the seam's double. For the airfields the
// dialogue's end-to-end runs move, the chain writes the very bytes the
// dialogue's OUTPUT.SCA holds, and asks at the very statements where the
// dialogue waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rewrite/rewrite.h"
#include "runtime/files.h"
#include "tests/support/chain_seam_double.h"
#include "tests/support/fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::resetSeamRecord;
using testing::seamRecord;

constexpr std::string_view kDefaultReference = "N48:14:17.0900  E011:33:09.8316";

struct ChainCase {
  const char* what;
  const std::string& input;
  float north;
  float east;
  const std::string& output;
  const char* shown;  // the seam's transcript of the file run
};

TEST(ChainWithoutConsole, WritesWhatTheDialogueWrites) {
  // As the dialogue writes it: the pairs respelled, the blank appended.
  const std::string kAskingMoved0 = harness::crlfLines({
      "; before",
      "RefPoint( rel :apt 1.0 N48:14:17.0937  E011:33:9.8320 ) ",
      "Area( no pair here ) ",
      "Macro( hangar.api N48:14:5.25  E011:33:41.75 0 0 10 ) ",
      "; after",
  });
  const ChainCase cases[] = {
      {"moved 0 and 0", harness::kAirfield, 0, 0, harness::kAirfieldMoved0, "....."},
      {"3600 north, 1800 west", harness::kAirfield, 3600, -1800, harness::kAirfieldMovedNorthWest,
       "....."},
      {"146000 north", harness::kAirfield, 146000, 0, harness::kAirfieldMovedFarNorth, "....."},
      {"a statement without a pair", harness::kAirfieldAsking, 0, 0, kAskingMoved0, ".M.."},
  };
  const fs::path directory =
      fs::temp_directory_path() / ("tavrin_chain_" + std::to_string(::getpid()));
  fs::create_directories(directory);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path input = directory / "IN.SCA";
    const fs::path output = directory / "OUT.SCA";
    fs::remove(output);
    std::ofstream(input, std::ios::binary) << c.input;

    RewriteChain chain;
    setUpEarthModel(chain.earth);
    chain.northShift = c.north;
    chain.eastShift = c.east;
    resetSeamRecord();
    runReferenceRun(chain, kDefaultReference);
    EXPECT_EQ(seamRecord().shown, "W.");  // the reference run's wait, then its dot

    resetSeamRecord();
    openForReading(input.string(), kInputChannel);
    openNewForWriting(output.string(), kOutputChannel);
    FileRun run{.input = kInputChannel, .output = kOutputChannel};
    runFile(chain, run);
    EXPECT_EQ(seamRecord().shown, c.shown);

    std::ifstream written(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, c.output);
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace tavrin
