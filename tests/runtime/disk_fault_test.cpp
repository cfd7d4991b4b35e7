// The file channels on a failing disk: faults planned through the disk
// double at an exact call, in the channels themselves and in a whole program
// that ends through its error report (tests/runtime/disk_driver.cpp).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "tests/support/disk_double.h"
#include "tests/support/error_of.h"
#include "tests/support/harness.h"

namespace tavrin {
namespace {

using testing::DiskCall;
using testing::diskCalls;
using testing::DiskFault;
using testing::DiskFaultPlan;
using testing::errorOf;
using testing::planDiskFaults;
using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Six lines that fill one block each with their CR LF; each one different,
// so that a block repeated or missing shows.
std::vector<std::string> blockLines() {
  std::vector<std::string> lines;
  for (int n = 0; n < 6; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    line.resize(kBlock - 2, static_cast<char>('a' + n));
    lines.push_back(line);
  }
  return lines;
}

std::string withLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

DiskFault fault(DiskCall call, long number, DiskFailure error, long partial = -1) {
  DiskFault planned;
  planned.call = call;
  planned.number = number;
  planned.error = error;
  planned.partial = partial;
  return planned;
}

// Every test works in a fresh scratch directory of its own, which is also
// the current directory, with every disk call real again at its end.
class DiskFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.work);
    planDiskFaults({});
  }
  void TearDown() override {
    planDiskFaults({});
    try {
      closeAllFiles();
    } catch (const RunTimeError&) {
    }
    fs::current_path(previous_);
  }

  // The channel is free and works again.
  static void expectChannelFree(int channel) {
    putFile("probe.sca", "probe\r\n");
    EXPECT_EQ(errorOf([&] { openForReading("probe.sca", channel); }), 0) << "channel " << channel;
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(readLine(channel), "probe"); }), 0);
    closeChannel(channel);
  }

  harness::Scratch scratch_;
  fs::path previous_;
};

// A failing write: the error raised by the writeLine whose block failed, the
// file holding exactly the whole blocks before it, the channel free.
TEST_F(DiskFaultTest, AWriteFailsAtAChosenCall) {
  const std::vector<std::string> lines = blockLines();
  const std::string all = withLineEnds(lines);
  struct Case {
    const char* what;
    long failingWrite;
    DiskFailure error;
    long partial;
    bool onTheOutputOnly;  // the fault counts the output's writes only
    int raised;
    std::size_t wholeBlocks;
  } cases[] = {
      {"a full medium", 3, DiskFailure::full, -1, false, 61, 2},
      {"a full medium at the first block", 1, DiskFailure::full, -1, true, 61, 0},
      {"a device error", 3, DiskFailure::deviceError, -1, true, 57, 2},
      {"a write-protected medium", 2, DiskFailure::readOnlyMedium, -1, false, 70, 1},
      {"interrupted once, then written", 3, DiskFailure::interrupted, -1, false, 0, 6},
      {"a short write, cut off again", 3, DiskFailure::none, 100, true, 61, 2},
      {"a short write of the last block", 6, DiskFailure::none, 511, false, 61, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("out.sca");
    putFile("in.sca", "x\r\n");
    openForReading("in.sca", 1);  // another channel, whose descriptor the fault may skip
    openNewForWriting("out.sca", 2);
    DiskFault planned = fault(DiskCall::write, c.failingWrite, c.error, c.partial);
    if (c.onTheOutputOnly) planned.fd = diskCalls().lastOpened;
    planDiskFaults({.faults = {planned}});

    std::size_t handedOver = 0;
    const int raised = errorOf([&] {
      for (const std::string& line : lines) {
        writeLine(2, line);
        ++handedOver;
      }
      closeChannel(2);
    });
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(diskCalls().faultsTaken, 1);
    if (c.raised != 0) {
      EXPECT_EQ(handedOver, static_cast<std::size_t>(c.failingWrite - 1));
    }
    const std::string file = fileBytes("out.sca");
    EXPECT_EQ(file.size(), c.wholeBlocks * kBlock);
    EXPECT_TRUE(file == all.substr(0, c.wholeBlocks * kBlock));
    // The output's channel is free; the input's is still open.
    expectChannelFree(2);
    EXPECT_EQ(readLine(1), "x");
    closeAllFiles();
  }
}

// Reads channel 1 to its end as a file run does, each line where it lies
// when it can: the lines read, and the error that ended it (number 0 for
// none), which names the reading call's line, readingCallLine.
constexpr unsigned readingCallLine = __LINE__ + 6;
RunTimeError readInPlaceToTheEnd(std::vector<std::string>& read) {
  Text spill;
  std::string_view line;
  RunTimeError raised;
  try {
    while (readNextLine(1, spill, line)) read.emplace_back(line);
  } catch (const RunTimeError& error) {
    raised = error;
  }
  return raised;
}

// A failing read: the error raised by the readLine (or readNextLine) that
// needed the block, at its caller's place, the lines before it read whole,
// the channel free; an interrupted or short read changes no line.
TEST_F(DiskFaultTest, AReadFailsAtAChosenCall) {
  const std::vector<std::string> lines = blockLines();
  putFile("in.sca", withLineEnds(lines));
  struct Case {
    const char* what;
    long failingRead;
    DiskFailure error;
    int raised;
    std::size_t linesRead;
  } cases[] = {
      {"a device error", 2, DiskFailure::deviceError, 57, 1},
      {"a device error at the first read", 1, DiskFailure::deviceError, 57, 0},
      {"access refused", 3, DiskFailure::refused, 75, 2},
      {"interrupted once, then read", 2, DiskFailure::interrupted, 0, 6},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(c.what + (inPlace ? " (in place)"s : ""s));
      openForReading("in.sca", 1);
      planDiskFaults({.faults = {fault(DiskCall::read, c.failingRead, c.error)}});
      std::vector<std::string> read;
      int raised = 0;
      if (inPlace) {
        const RunTimeError error = readInPlaceToTheEnd(read);
        raised = error.number;
        if (raised != 0) {
          EXPECT_EQ(error.line, readingCallLine);
        }
      } else {
        raised = errorOf([&] {
          while (!atEndOfFile(1)) read.push_back(readLine(1));
        });
      }
      EXPECT_EQ(raised, c.raised);
      EXPECT_EQ(diskCalls().faultsTaken, 1);
      EXPECT_EQ(read, std::vector<std::string>(lines.begin(), lines.begin() + c.linesRead));
      if (c.raised != 0) expectChannelFree(1);
      closeAllFiles();
    }
  }
}

TEST_F(DiskFaultTest, ShortReadsKeepTheLines) {
  // Line ends of every kind, so that short blocks part a CR from its LF.
  std::string bytes;
  std::vector<std::string> lines;
  const char* const ends[] = {"\r\n", "\r", "\n", "\r\n", "\n"};
  for (int n = 0; n < 200; ++n) {
    const std::string line = std::to_string(n) + std::string(static_cast<std::size_t>(n % 37), 'q');
    lines.push_back(line);
    bytes += line + ends[n % 5];
  }
  bytes += "\n\r";  // an LF line end, then a CR that ends an empty line
  lines.push_back("");
  lines.push_back("");
  putFile("in.sca", bytes);
  struct Case {
    const char* what;
    DiskFault fault;
  } cases[] = {
      {"one short read", fault(DiskCall::read, 2, DiskFailure::none, 100)},
      {"every read one byte", {.call = DiskCall::read, .partial = 1, .andEveryLater = true}},
      {"every read seven bytes", {.call = DiskCall::read, .partial = 7, .andEveryLater = true}},
      {"every read but the first 511 bytes",
       {.call = DiskCall::read, .number = 2, .partial = 511, .andEveryLater = true}},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(c.what + (inPlace ? " (in place)"s : ""s));
      openForReading("in.sca", 1);
      planDiskFaults({.faults = {c.fault}});
      std::vector<std::string> read;
      if (inPlace) {
        EXPECT_EQ(readInPlaceToTheEnd(read).number, 0);
      } else {
        EXPECT_EQ(errorOf([&] {
                    while (!atEndOfFile(1)) read.push_back(readLine(1));
                  }),
                  0);
      }
      EXPECT_GE(diskCalls().faultsTaken, 1);
      EXPECT_EQ(read, lines);
      closeChannel(1);
    }
  }
}

// The other calls of a channel: an open interrupted once is retried; a
// failing status, emptying or close frees the channel and raises the error.
TEST_F(DiskFaultTest, OpensAndClosesOnAFailingDisk) {
  putFile("in.sca", "x\r\n");
  putFile("old.sca", "old bytes\r\n");
  struct Case {
    const char* what;
    DiskFault fault;
    bool writing;
    int raised;
  } cases[] = {
      {"an open interrupted once", fault(DiskCall::open, 1, DiskFailure::interrupted), false, 0},
      {"an open with a device error", fault(DiskCall::open, 1, DiskFailure::deviceError), false,
       57},
      {"the status of the open file", fault(DiskCall::fstat, 1, DiskFailure::deviceError), false,
       57},
      {"emptying the old file", fault(DiskCall::truncate, 1, DiskFailure::deviceError), true, 57},
      {"a full medium told at the close", fault(DiskCall::close, 1, DiskFailure::full), true, 61},
      // The system's memory for the name's lookup: a shortage, not a missing file.
      {"an open for reading out of memory", fault(DiskCall::open, 1, DiskFailure::outOfMemory),
       false, 7},
      {"an open for writing out of memory", fault(DiskCall::open, 1, DiskFailure::outOfMemory),
       true, 7},
      {"a read out of memory", fault(DiskCall::read, 1, DiskFailure::outOfMemory), false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planDiskFaults({.faults = {c.fault}});
    const int raised = errorOf([&] {
      if (c.writing) {
        openForWriting("old.sca", 3);
        writeLine(3, "new");
      } else {
        openForReading("in.sca", 3);
        readLine(3);
      }
      closeChannel(3);
    });
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(diskCalls().faultsTaken, 1);
    planDiskFaults({});
    expectChannelFree(3);
  }
}

// The directories a run makes: every missing one above the last made in
// turn; a failure of the disk gives the error of its kind, and a name taken
// by anything but a directory gives 75.
TEST_F(DiskFaultTest, DirectoriesAreMadeOrRefusedByTheFailure) {
  struct Case {
    const char* what;
    DiskFailure failure;
    int raised;
  } cases[] = {
      {"made", DiskFailure::none, 0},
      {"told taken, yet no directory there", DiskFailure::exists, 75},
      {"access refused", DiskFailure::refused, 75},
      {"a write-protected medium", DiskFailure::readOnlyMedium, 70},
      {"a full medium", DiskFailure::full, 61},
      {"a path that cannot be made", DiskFailure::missing, 76},
      {"a device error", DiskFailure::deviceError, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("made");
    // The second directory fails: the first is made, the second is not.
    planDiskFaults({.faults = {fault(DiskCall::makeDirectory, 2, c.failure)}});
    EXPECT_EQ(errorOf([] { makeDirectories("made/deeper"); }), c.raised);
    EXPECT_EQ(diskCalls().of(DiskCall::makeDirectory), 2);
    planDiskFaults({});
    EXPECT_TRUE(fs::is_directory("made"));
    EXPECT_EQ(fs::is_directory("made/deeper"), c.raised == 0);
  }
  putFile("taken", "a file\r\n");
  EXPECT_EQ(errorOf([] { makeDirectories("taken"); }), 75);
  EXPECT_EQ(errorOf([] { makeDirectories("taken/below"); }), 75);
  EXPECT_TRUE(nameTaken("taken"));
  EXPECT_FALSE(nameTaken("free"));
  EXPECT_EQ(fileSize("taken"), 8);
  EXPECT_EQ(fileSize("free"), -1);
}

// Another program makes the file between the probe and the exclusive create:
// the create refuses it and leaves the file as that program wrote it.
TEST_F(DiskFaultTest, AFileAppearingBeforeTheExclusiveCreateIsLeftAlone) {
  DiskFaultPlan plan;
  plan.fileAppearsAtExclusiveOpen = 1;
  plan.appearingBytes = "theirs\r\n";
  planDiskFaults(plan);
  EXPECT_EQ(errorOf([] { openForReading("OUTPUT.SCA", 2); }), 53);  // the probe: free
  EXPECT_EQ(errorOf([] { openNewForWriting("OUTPUT.SCA", 2); }), 58);
  EXPECT_EQ(fileBytes("OUTPUT.SCA"), "theirs\r\n");
  expectChannelFree(2);
}

// The whole program on a failing disk: the driver copies a file and ends as
// the program does; its console is a file.
harness::RunResult runDriver(const harness::Scratch& scratch,
                             const std::vector<std::string>& arguments) {
  return harness::runToEnd(scratch, {.binary = harness::diskDriverBinary(),
                                     .arguments = arguments,
                                     .console = harness::Console::file});
}

TEST_F(DiskFaultTest, TheProgramReportsAFailingDiskAndEndsWith255) {
  const std::vector<std::string> lines = blockLines();
  const std::string all = withLineEnds(lines);
  struct Case {
    const char* what;
    std::string fault;
    int exitCode;
    std::string_view message;  // empty: no report
    std::size_t wholeBlocks;
  } cases[] = {
      {"a full medium", "write:3:ENOSPC", 255, "Diskette/Festplatte voll"_cp, 2},
      {"a device error while writing", "write:2:EIO", 255, "Geräte-E/A-Fehler"_cp, 1},
      {"a short write", "write:4:short=300", 255, "Diskette/Festplatte voll"_cp, 3},
      {"a write interrupted once", "write:2:EINTR", 0, "", 6},
      {"a device error while reading", "read:3:EIO", 255, "Geräte-E/A-Fehler"_cp, 2},
      {"a full medium told at the close", "close:2:ENOSPC", 255, "Diskette/Festplatte voll"_cp, 6},
  };
  putFile("in.sca", all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("out.sca");
    const harness::RunResult run = runDriver(scratch_, {"in.sca", "out.sca", c.fault});
    EXPECT_EQ(run.ending.exitCode, c.exitCode) << run.ending;
    if (c.message.empty())
      EXPECT_EQ(run.console, "");
    else
      EXPECT_TRUE(harness::isReport(run.console, c.message));
    const std::string file = fileBytes("out.sca");
    EXPECT_EQ(file.size(), c.wholeBlocks * kBlock);
    EXPECT_TRUE(file == all.substr(0, c.wholeBlocks * kBlock));
  }
}

}  // namespace
}  // namespace tavrin
