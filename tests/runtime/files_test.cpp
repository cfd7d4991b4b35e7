#include "runtime/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "tests/support/disk_double.h"
#include "tests/support/error_of.h"

namespace tavrin {
namespace {

using testing::DiskCall;
using testing::diskCalls;
using testing::errorOf;
namespace fs = std::filesystem;
using namespace std::string_literals;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string withLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Runs `action` in a forked child and gives its result as the child's exit
// code; a child killed by a signal gives 1000 plus the signal.
int inChild(const std::function<int()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 255;
    try {
      code = action();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A fixture of the line rules: a file's bytes, the lines read from it and
// the error that ends the reading (0: none).
struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
  int error = 0;
};

// Every test works in a fresh directory of its own, which is also the
// current directory, and leaves no channel open.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(directory_);
    testing::planDiskFaults({});  // every call real
  }
  void TearDown() override {
    try {
      closeAllFiles();
    } catch (const RunTimeError&) {
    }
    fs::current_path(previous_);
    std::error_code ignored;
    fs::permissions(directory_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(directory_, ignored);
  }

  // Reads a file of these bytes through channel 1 as the program does: test
  // for the end, read a line, until the end.
  struct Reading {
    std::vector<std::string> lines;
    int error = 0;
  };
  // How the lines are read: by readLine, a copy of each; by readLineView,
  // which gives a line where it lies in the buffer when it can; or by
  // readNextLine, which tests for the end itself, as a file run reads.
  enum class How { copied, inPlace, nextInPlace };
  static constexpr How kInPlaceWays[] = {How::inPlace, How::nextInPlace};
  Reading readAll(const std::string& bytes, How how = How::copied, int channel = kInputChannel) {
    putFile("in.sca", bytes);
    Reading reading;
    reading.error = errorOf([&] {
      openForReading("in.sca", channel);
      Text spill;
      if (how == How::nextInPlace) {
        std::string_view line;
        while (readNextLine(channel, spill, line)) reading.lines.emplace_back(line);
        return;
      }
      while (!atEndOfFile(channel)) {
        if (how == How::inPlace) {
          reading.lines.emplace_back(readLineView(channel, spill));
        } else {
          reading.lines.push_back(readLine(channel));
        }
      }
    });
    closeChannel(channel);
    return reading;
  }

  // The case's bytes give its lines (and error), read with a copy and in
  // place, and the lines written back give the same lines each with CR LF.
  void expectLines(const LineCase& c) {
    SCOPED_TRACE(c.what);
    const Reading reading = readAll(c.bytes);
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.lines, c.lines);
    for (How how : kInPlaceWays) {
      const Reading inPlace = readAll(c.bytes, how);
      EXPECT_EQ(inPlace.error, c.error);
      EXPECT_EQ(inPlace.lines, c.lines);
    }

    openForWriting("out.sca", kOutputChannel);
    for (const std::string& line : reading.lines) writeLine(kOutputChannel, line);
    closeChannel(kOutputChannel);
    EXPECT_EQ(fileBytes("out.sca"), withLineEnds(c.lines));
  }

  // The channel is free and works: a failed open must leave it so.
  void expectChannelFree(int channel) {
    putFile("probe.sca", "probe\r\n");
    EXPECT_EQ(errorOf([&] { openForReading("probe.sca", channel); }), 0) << "channel " << channel;
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(readLine(channel), "probe"); }), 0);
    closeChannel(channel);
  }

  fs::path directory_;
  fs::path previous_;
};

// The line rules: each fixture is read line by line and written back, every
// line with CR LF.
TEST_F(FilesTest, LinesReadAndWrittenBack) {
  const std::string atLimit(32767, 'x');
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"last line without an end", "a\r\nb", {"a", "b"}},
      {"CR LF then Ctrl-Z", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"Ctrl-Z in the middle",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"only a Ctrl-Z", "\x1A", {}},
      {"lone CRs", "a\rb\r", {"a", "b"}},
      {"lone CR then Ctrl-Z", "a\r\x1A", {"a"}},
      {"NUL dropped", "a\0b\r\n\0c"s, {"ab", "c"}},
      {"NULs alone after the last line end", "a\r\n\0\0"s, {"a", ""}},
      {"only a line end", "\r\n", {""}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"bytes from 0x80 up and control bytes",
       "\x84\x94\xE1\x01\t\xFF\r\n",
       {"\x84\x94\xE1\x01\t\xFF"}},
      {"CR at a block end, LF at the next start",
       std::string(511, 'x') + "\r\ny",
       {std::string(511, 'x'), "y"}},
      {"lone CR at a block end", std::string(1023, 'x') + "\rz", {std::string(1023, 'x'), "z"}},
      {"lines across blocks",
       std::string(700, 'a') + "\r\n" + std::string(400, 'b') + "\r\n",
       {std::string(700, 'a'), std::string(400, 'b')}},
      {"a last line without an end, exactly one block",
       std::string(512, 'x'),
       {std::string(512, 'x')}},
      {"a last line without an end across blocks", std::string(600, 'x'), {std::string(600, 'x')}},
      {"a lone CR as the last byte of the file, at a block end",
       std::string(511, 'x') + "\r",
       {std::string(511, 'x')}},
      {"a NUL in the block that ends a line begun in the block before",
       std::string(600, 'x') + "\0y\r\nz"s,
       {std::string(600, 'x') + "y", "z"}},
      {"Ctrl-Z right after a block",
       std::string(512, 'x') + "\x1A"
                               "y",
       {std::string(512, 'x')}},
      {"a short last block where the block before held line ends", std::string(512, '\r') + "abc",
       [] {
         std::vector<std::string> lines(512);
         lines.push_back("abc");
         return lines;
       }()},
      {"a line of 32767 characters", atLimit + "\r\nend", {atLimit, "end"}},
      {"a line of 32767 characters with NULs", atLimit + "\0\0\r\n"s, {atLimit}},
      {"a line of 32768 characters", "first\r\n" + atLimit + "x", {"first"}, 5},
  };
  for (const LineCase& c : cases) expectLines(c);
}

// An LF that follows no CR ends a line as a CR does; an LF right behind a CR
// goes with it.
TEST_F(FilesTest, ALoneLfEndsALine) {
  const std::string atLimit(32767, 'x');
  const std::string block(511, 'x');
  const LineCase cases[] = {
      {"LF-only lines", "a\nb\nc\n", {"a", "b", "c"}},
      {"LF-only, the last line without an end", "a\nb", {"a", "b"}},
      {"one LF line", "a\n", {"a"}},
      {"an LF line and an empty one", "a\n\n", {"a", ""}},
      {"only an LF", "\n", {""}},
      {"CR LF and LF mixed", "a\r\nb\nc\r\nd\n", {"a", "b", "c", "d"}},
      {"CR, LF and CR LF mixed", "a\rb\nc\r\n", {"a", "b", "c"}},
      {"LF CR: a line end, then a CR that ends an empty line", "a\n\rb", {"a", "", "b"}},
      {"LF CR LF: the LF goes with the CR", "a\n\r\nb", {"a", "", "b"}},
      {"LF CR CR", "a\n\r\rb", {"a", "", "", "b"}},
      {"LF CR at the end", "\n\r", {"", ""}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"CR LF LF", "a\r\n\nb", {"a", "", "b"}},
      {"LF as the last byte of a block", block + "\ny", {block, "y"}},
      {"LF as the first byte of a block", block + "x\ny", {block + "x", "y"}},
      {"LF at a block end, CR at the next start", block + "\n\ry", {block, "", "y"}},
      {"CR at a block end, LF at the next start", block + "\r\ny", {block, "y"}},
      {"LF at a block end, LF at the next start", block + "\n\ny", {block, "", "y"}},
      {"Ctrl-Z after an LF",
       "a\n\x1A"
       "b\n",
       {"a"}},
      {"Ctrl-Z after two LFs", "a\n\n\x1A", {"a", ""}},
      {"NUL before an LF", "a\0\nb"s, {"a", "b"}},
      {"NUL after an LF", "a\n\0b"s, {"a", "b"}},
      {"NUL alone after the last LF", "a\n\0"s, {"a", ""}},
      {"NUL between LF and CR", "a\n\0\rb"s, {"a", "", "b"}},
      {"NUL between CR and LF: the LF follows no CR", "a\r\0\nb"s, {"a", "", "b"}},
      {"an LF line of 32767 characters", atLimit + "\nend\n", {atLimit, "end"}},
      {"an LF line of 32768 characters", "first\n" + atLimit + "x\n", {"first"}, 5},
      {"many empty LF lines", std::string(40000, '\n'), std::vector<std::string>(40000, "")},
  };
  for (const LineCase& c : cases) expectLines(c);
}

// The reader looks for NUL, LF, CR and Ctrl-Z several bytes at a time: each
// of them must be found at every place, behind ordinary bytes that lie close
// to them in value, as the plain rule byte by byte finds it.
TEST_F(FilesTest, StopBytesAtEveryPlace) {
  const std::string near = "\x01\x09\x0B\x0C\x0E\x19\x1B\x8D\x9A\x80\xFF\x8A\x8C\x1C";
  for (std::size_t before = 0; before <= 2 * near.size() + 1; ++before) {
    std::string head;
    for (std::size_t i = 0; i < before; ++i) head += near[i % near.size()];
    SCOPED_TRACE(before);
    // Behind the stop byte, bytes one above each stop byte after the
    // comparison: the kind that a word-wide search may mark falsely.
    const std::string after =
        "\x01\x0B\x0C\x1B"
        "tail";
    // Read with a copy and in place.
    auto linesOf = [&](const std::string& bytes) {
      const std::vector<std::string> copied = readAll(bytes).lines;
      for (How how : kInPlaceWays) EXPECT_EQ(readAll(bytes, how).lines, copied);
      return copied;
    };
    EXPECT_EQ(linesOf(head + std::string(1, '\0') + after + "\r\n"),
              std::vector<std::string>{head + after});
    EXPECT_EQ(linesOf(head + "\r" + after), (std::vector<std::string>{head, after}));
    EXPECT_EQ(linesOf(head + "\n" + after), (std::vector<std::string>{head, after}));
    // A Ctrl-Z, or the end, right at the start leaves no line at all.
    const std::vector<std::string> headAlone =
        head.empty() ? std::vector<std::string>{} : std::vector<std::string>{head};
    EXPECT_EQ(linesOf(head + "\x1A" + after), headAlone);
    EXPECT_EQ(linesOf(head), headAlone);
  }
}

// Lines read in place are the lines read with a copy, wherever they fall in
// the blocks: random files of short and long lines, every kind of line end,
// NULs and now and then a Ctrl-Z.
TEST_F(FilesTest, LinesReadInPlaceAreTheLinesReadWithACopy) {
  std::mt19937 random(512);
  const char* const ends[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n"};
  for (int file = 0; file < 300; ++file) {
    std::string bytes;
    while (bytes.size() < 3000) {
      const std::size_t length = random() % 8 == 0 ? random() % 700 : random() % 80;
      for (std::size_t i = 0; i < length; ++i)
        bytes += random() % 50 == 0 ? '\0' : static_cast<char>('a' + random() % 26);
      bytes += ends[random() % std::size(ends)];
    }
    if (random() % 4 == 0) bytes.insert(random() % bytes.size(), 1, '\x1A');
    SCOPED_TRACE(file);
    const Reading copied = readAll(bytes);
    for (How how : kInPlaceWays) {
      const Reading inPlace = readAll(bytes, how);
      ASSERT_EQ(inPlace.error, copied.error);
      ASSERT_EQ(inPlace.lines, copied.lines);
    }
  }
}

TEST_F(FilesTest, ReadingBeyondTheEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    int linesFirst;
  } cases[] = {
      {"empty file", "", 0},
      {"after the last line", "a\r\n", 1},
      {"after a line without an end", "a", 1},
      {"after a Ctrl-Z",
       "a\x1A"
       "b\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFile("in.sca", c.bytes);
    openForReading("in.sca", 1);
    for (int i = 0; i < c.linesFirst; ++i) readLine(1);
    EXPECT_TRUE(atEndOfFile(1));
    EXPECT_EQ(errorOf([] { readLine(1); }), 62);
    EXPECT_EQ(errorOf([] { readLine(1); }), 62);
    closeChannel(1);
  }
}

TEST_F(FilesTest, NothingBehindACtrlZIsRead) {
  putFile("in.sca", "a\r\n\x1A" + std::string(5000, 'b'));
  const long readsBefore = diskCalls().of(DiskCall::read);
  openForReading("in.sca", 1);
  EXPECT_EQ(readLine(1), "a");
  EXPECT_TRUE(atEndOfFile(1));
  EXPECT_TRUE(atEndOfFile(1));
  EXPECT_EQ(diskCalls().of(DiskCall::read) - readsBefore, 1);
}

TEST_F(FilesTest, ReadLineReusesTheCallersStore) {
  putFile("in.sca", "short\r\nline\r\n");
  openForReading("in.sca", 1);
  Text line;
  line.reserve(1000);
  const char* store = line.data();
  readLine(1, line);
  EXPECT_EQ(line, "short");
  readLine(1, line);
  EXPECT_EQ(line, "line");
  EXPECT_EQ(line.data(), store);
}

TEST_F(FilesTest, OneSystemCallPerBlock) {
  struct Case {
    std::vector<int> lineLengths;
  } cases[] = {
      {{}},
      {{510}},                   // exactly one block
      {{510, 510, 510}},         // three whole blocks
      {{300, 700, 5, 1200, 0}},  // lines across the block boundaries
      {{40000}},                 // one line written over many blocks
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (int length : c.lineLengths) lines.push_back(std::string(length, 'q'));
    const std::string expected = withLineEnds(lines);
    const long blocks = static_cast<long>((expected.size() + 511) / 512);
    SCOPED_TRACE(expected.size());

    const long writesBefore = diskCalls().of(DiskCall::write);
    openForWriting("out.sca", 2);
    for (const std::string& line : lines) writeLine(2, line);
    closeChannel(2);
    EXPECT_EQ(diskCalls().of(DiskCall::write) - writesBefore, blocks);
    EXPECT_EQ(fileBytes("out.sca"), expected);

    if (c.lineLengths.size() == 1 && c.lineLengths[0] > kMaxTextLength) continue;
    const long readsBefore = diskCalls().of(DiskCall::read);
    openForReading("out.sca", 1);
    std::vector<std::string> read;
    while (!atEndOfFile(1)) read.push_back(readLine(1));
    closeChannel(1);
    EXPECT_EQ(diskCalls().of(DiskCall::read) - readsBefore,
              blocks + 1);  // the last read finds the end
    EXPECT_EQ(read, lines);
  }
}

// Channels given large blocks read the lines that 512-byte blocks read, in
// every way, write the same bytes, and take one system call per 64 KiB. They
// are channels of their own, as the blocks stay with a channel.
TEST_F(FilesTest, LargeBlocksReadAndWriteAs512ByteBlocksDo) {
  constexpr int kLargeIn = 20, kLargeOut = 21;
  EXPECT_EQ(errorOf([] { useLargeBlocks(0); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([] { useLargeBlocks(256); }), kBadFileNameOrNumber);
  putFile("open.sca", "x\r\n");
  openForReading("open.sca", 22);
  EXPECT_EQ(errorOf([] { useLargeBlocks(22); }), kFileAlreadyOpen);
  closeChannel(22);
  ASSERT_EQ(errorOf([] {
              useLargeBlocks(kLargeIn);
              useLargeBlocks(kLargeOut);
              useLargeBlocks(kLargeOut);  // a second time changes nothing
            }),
            0);

  const std::size_t large = kLargeBlockSize;
  std::vector<std::string> files = {
      "",
      std::string(large - 1, 'x') + "\r\ny",     // CR LF across the large block's end
      std::string(large - 1, 'x') + "\rz",       // a lone CR at its end
      std::string(large, 'x') + "\x1A" + "y",    // Ctrl-Z right after it (a line too long)
      std::string(large - 2, '\r') + "ab\r\nc",  // many line ends, then one across
  };
  std::mt19937 random(65536);
  const char* const ends[] = {"\r\n", "\r", "\n", "\n\r"};
  for (int file = 0; file < 12; ++file) {
    std::string bytes;
    while (bytes.size() < 3 * large) {
      const std::size_t length = random() % 16 == 0 ? random() % 32767 : random() % 90;
      for (std::size_t i = 0; i < length; ++i)
        bytes += random() % 200 == 0 ? '\0' : static_cast<char>('a' + random() % 26);
      bytes += ends[random() % std::size(ends)];
    }
    if (file % 3 == 0) bytes.insert(random() % bytes.size(), 1, '\x1A');
    files.push_back(bytes);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const Reading small = readAll(files[i]);
    for (How how : {How::copied, How::inPlace, How::nextInPlace}) {
      const Reading read = readAll(files[i], how, kLargeIn);
      ASSERT_EQ(read.error, small.error) << static_cast<int>(how);
      ASSERT_EQ(read.lines, small.lines);
    }
    if (small.error != 0) continue;
    const std::string expected = withLineEnds(small.lines);
    const long writesBefore = diskCalls().of(DiskCall::write);
    openForWriting("out.sca", kLargeOut);
    for (const std::string& line : small.lines) writeLine(kLargeOut, line);
    closeChannel(kLargeOut);
    EXPECT_EQ(diskCalls().of(DiskCall::write) - writesBefore,
              static_cast<long>((expected.size() + large - 1) / large));
    EXPECT_EQ(fileBytes("out.sca"), expected);
    const long readsBefore = diskCalls().of(DiskCall::read);
    EXPECT_EQ(readAll(expected, How::nextInPlace, kLargeIn).lines, small.lines);
    EXPECT_EQ(diskCalls().of(DiskCall::read) - readsBefore,
              static_cast<long>((expected.size() + large - 1) / large) + 1);
  }
}

TEST_F(FilesTest, WriteLinePassesEveryByte) {
  const std::string line = "\x1A\0\r\x7F\xE1 a\n"s + std::string(33000, 'z');
  openForWriting("out.sca", 2);
  writeLine(2, line);
  writeLine(2, "");
  closeChannel(2);
  EXPECT_EQ(fileBytes("out.sca"), line + "\r\n\r\n");
}

TEST_F(FilesTest, AnExistingFileIsEmptiedOnlyByWritingOrClosing) {
  const std::string old(2000, 'o');
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"closed without a line", {}},
      {"one short line", {"new"}},
      {"more than a block", {std::string(600, 'n'), "tail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFile("old.sca", old);
    openForWriting("old.sca", 2);
    EXPECT_EQ(fileBytes("old.sca"), old);  // opening alone changes nothing
    for (const std::string& line : c.lines) writeLine(2, line);
    closeChannel(2);
    EXPECT_EQ(fileBytes("old.sca"), withLineEnds(c.lines));
  }
}

TEST_F(FilesTest, OpenForWritingCreatesAMissingFile) {
  openForWriting("new.sca", 2);
  closeChannel(2);
  ASSERT_TRUE(fs::exists("new.sca"));
  EXPECT_EQ(fs::file_size("new.sca"), 0u);
}

TEST_F(FilesTest, ClosingAllChannels) {
  for (bool fromSignal : {false, true}) {
    SCOPED_TRACE(fromSignal ? "from a signal" : "normal");
    putFile("in.sca", "x\r\n");
    putFile("untouched.sca", "old bytes");
    openForReading("in.sca", 1);
    openForWriting("a.sca", 2);
    openForWriting("b.sca", 255);
    openForWriting("untouched.sca", 17);
    writeLine(2, "to a");
    writeLine(255, std::string(700, 'b'));
    if (fromSignal)
      closeAllFilesFromSignal();
    else
      closeAllFiles();
    EXPECT_EQ(fileBytes("a.sca"), "to a\r\n");
    EXPECT_EQ(fileBytes("b.sca"), std::string(700, 'b') + "\r\n");
    EXPECT_EQ(fileBytes("untouched.sca"), "");
    for (int channel : {1, 2, 17, 255}) expectChannelFree(channel);
  }
  // Channels that are not open, or not channels at all, are passed over.
  EXPECT_EQ(errorOf([] {
              closeChannel(3);
              closeChannel(0);
              closeChannel(300);
              closeAllFiles();
            }),
            0);
}

TEST_F(FilesTest, ChannelNotOpenOrInTheOtherMode) {
  putFile("in.sca", "x\r\n");
  openForReading("in.sca", 1);
  openForWriting("out.sca", 2);
  EXPECT_EQ(errorOf([] { readLine(3); }), 52);
  EXPECT_EQ(errorOf([] { atEndOfFile(0); }), 52);
  EXPECT_EQ(errorOf([] { writeLine(256, "x"); }), 52);
  EXPECT_EQ(errorOf([] { writeLine(3, "x"); }), 52);
  EXPECT_EQ(errorOf([] { readLine(2); }), 54);
  EXPECT_EQ(errorOf([] { atEndOfFile(2); }), 54);
  EXPECT_EQ(errorOf([] { writeLine(1, "x"); }), 54);
}

enum class Open { reading, writing, newWriting };

void openAs(Open kind, std::string_view name, int channel) {
  switch (kind) {
    case Open::reading:
      openForReading(name, channel);
      break;
    case Open::writing:
      openForWriting(name, channel);
      break;
    case Open::newWriting:
      openNewForWriting(name, channel);
      break;
  }
}

TEST_F(FilesTest, RefusedChannelsAndNames) {
  putFile("a", "keep");
  struct Case {
    int channel;
    std::string name;
    int expected;
  } cases[] = {
      {0, "a.sca", 52},
      {256, "a.sca", 52},
      {-1, "a.sca", 52},
      {1, "", 52},
      {0, "a*b", 52},  // the channel before the name
      {1, "*.sca", 64},
      {1, "a?.sca", 64},
      {1, "a\"b", 64},
      {1, "a+b", 64},
      {1, "a,b", 64},
      {1, "a;b", 64},
      {1, "a<b", 64},
      {1, "a=b", 64},
      {1, "a>b", 64},
      {1, "a[b", 64},
      {1, "a]b", 64},
      {1, "a|b", 64},
      {1, "a\tb", 64},
      {1, "a\x1F", 64},
      {1, "a\x7F", 64},
      {1, "a\0b"s, 64},  // would otherwise name the file "a"
      {1, std::string(256, 'n'), 64},
      {1, "C:*", 64},
      {1, "C:x", 68},
      {1, "c:", 68},
      {1, "Z:\\SCENERY\\A.SCA", 68},
  };
  const std::set<fs::path> before(fs::directory_iterator("."), fs::directory_iterator());
  for (Open kind : {Open::reading, Open::writing, Open::newWriting}) {
    for (const Case& c : cases) {
      EXPECT_EQ(errorOf([&] { openAs(kind, c.name, c.channel); }), c.expected)
          << int(kind) << " channel " << c.channel << " '" << c.name << "'";
    }
  }
  const std::set<fs::path> after(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_EQ(after, before);
  EXPECT_EQ(fileBytes("a"), "keep");
  expectChannelFree(1);
}

TEST_F(FilesTest, NamesTheFileSystemTakes) {
  const std::string names[] = {"ab:c.sca", "with blank.sca", "-x.sca", "\x8E\x99\x9A.sca",
                               std::string(255, 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    openForWriting(name, 2);
    writeLine(2, "line");
    closeChannel(2);
    // Redirected input: the name's bytes are the file's name, unchanged.
    EXPECT_EQ(fileBytes(fs::path(name)), "line\r\n");
    openForReading(name, 1);
    EXPECT_EQ(readLine(1), "line");
    closeChannel(1);
  }
}

TEST_F(FilesTest, NameErrorsComeBeforeABusyChannel) {
  putFile("a.sca", "x");
  openForReading("a.sca", 1);
  EXPECT_EQ(errorOf([] { openForReading("a*b", 1); }), 64);
  EXPECT_EQ(errorOf([] { openForReading("C:x", 1); }), 68);
  EXPECT_EQ(errorOf([] { openForReading("missing.sca", 1); }), 55);
}

TEST_F(FilesTest, AFileBeingWrittenIsOnNoOtherChannel) {
  putFile("a.sca", "first\r\n");
  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void()> open;
    int expected;
  } cases[] = {
      {"channel already open", [] { openForReading("a.sca", 2); },
       [] { openForReading("b.sca", 2); }, 55},
      {"two readers", [] { openForReading("a.sca", 1); }, [] { openForReading("a.sca", 2); }, 0},
      {"writing a file being read", [] { openForReading("a.sca", 1); },
       [] { openForWriting("a.sca", 2); }, 55},
      {"reading a file being written", [] { openForWriting("w.sca", 1); },
       [] { openForReading("w.sca", 2); }, 55},
      {"writing it under another spelling", [] { openForWriting("w.sca", 1); },
       [] { openForWriting("./w.sca", 2); }, 55},
      {"reading it through a hard link",
       [] {
         openForWriting("w.sca", 1);
         fs::create_hard_link("w.sca", "h.sca");
       },
       [] { openForReading("h.sca", 2); }, 55},
      {"a new file over one being written", [] { openForWriting("w.sca", 1); },
       [] { openNewForWriting("w.sca", 2); }, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    EXPECT_EQ(errorOf(c.open), c.expected);
    closeAllFiles();
    fs::remove("w.sca");
    fs::remove("h.sca");
  }
  EXPECT_EQ(fileBytes("a.sca"), "first\r\n");
}

TEST_F(FilesTest, MissingFilesPathsAndDirectories) {
  putFile("a.sca", "keep");
  fs::create_directory("sub");
  fs::create_symlink("gone.sca", "dangling.sca");
  const std::string absoluteMissing = (directory_ / "nodir" / "x.sca").string();
  struct Case {
    Open kind;
    std::string name;
    int expected;
  } cases[] = {
      {Open::reading, "missing.sca", 53},
      {Open::reading, "dangling.sca", 53},
      {Open::reading, "nodir/x.sca", 76},
      {Open::reading, "nodir/deeper/x.sca", 76},
      {Open::reading, absoluteMissing, 76},
      {Open::reading, "a.sca/x.sca", 76},  // a file where a directory should be
      {Open::reading, "sub", 75},
      {Open::reading, ".", 75},
      {Open::writing, "nodir/x.sca", 76},
      {Open::writing, "a.sca/x.sca", 76},
      {Open::writing, "sub", 75},
      {Open::newWriting, "nodir/x.sca", 76},
      {Open::newWriting, "sub", 75},
      {Open::newWriting, "a.sca", 58},
      {Open::newWriting, "dangling.sca", 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { openAs(c.kind, c.name, 3); }), c.expected) << int(c.kind);
    expectChannelFree(3);
  }
  EXPECT_EQ(fileBytes("a.sca"), "keep");
  EXPECT_FALSE(fs::exists("gone.sca"));
  EXPECT_FALSE(fs::exists("nodir"));
}

// An open that fails deep in the channels is reported at its caller.
TEST_F(FilesTest, AnOpensErrorNamesItsCaller) {
  RunTimeError raised;
  const unsigned line = __LINE__ + 2;
  try {
    openForReading("missing.sca", 1);
  } catch (const RunTimeError& error) {
    raised = error;
  }
  EXPECT_EQ(raised.number, 53);
  EXPECT_EQ(raised.line, line);
}

TEST_F(FilesTest, OpenNewForWritingMakesAFreshFile) {
  openNewForWriting("fresh.sca", 2);
  writeLine(2, "one");
  closeChannel(2);
  EXPECT_EQ(fileBytes("fresh.sca"), "one\r\n");
  EXPECT_EQ(errorOf([] { openNewForWriting("fresh.sca", 2); }), 58);
  EXPECT_EQ(fileBytes("fresh.sca"), "one\r\n");
}

TEST_F(FilesTest, FileSizeLimitWhileWriting) {
  const std::vector<std::string> lines(6, std::string(510, 'L'));  // one block each
  const std::string all = withLineEnds(lines);
  // A limit on a block boundary refuses the next block whole; one inside a
  // block lets it be written only in part, and that part is cut off again:
  // the file holds the whole blocks written before.
  for (rlim_t limit : {rlim_t(1024), rlim_t(1300)}) {
    SCOPED_TRACE(limit);
    fs::remove("big.sca");
    const int result = inChild([&] {
      const rlimit size = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 1;
      const int error = errorOf([&] {
        openForWriting("big.sca", 2);
        for (const std::string& line : lines) writeLine(2, line);
        closeChannel(2);
      });
      if (error != 61) return error == 0 ? 2 : error;
      // The failed write has closed the file and freed the channel.
      if (errorOf([] { openForWriting("other.sca", 2); }) != 0) return 3;
      return 61;
    });
    EXPECT_EQ(result, 61);
    EXPECT_EQ(fileBytes("big.sca"), all.substr(0, limit / 512 * 512));
  }
}

// A signal that ends the program while it writes: the file keeps exactly the
// whole lines handed over before it, wherever the signal fell (inside a line,
// between a block's write and its bookkeeping, right after a block).
namespace signalclose {
extern "C" void closeAndExit(int) {
  closeAllFilesFromSignal();
  _exit(0);
}
}  // namespace signalclose

TEST_F(FilesTest, ASignalWhileWritingKeepsTheWholeLinesWritten) {
  // Lines of many lengths, each one different, so a repeated or a missing
  // piece shows.
  const auto lineNumber = [](long n) {
    return std::to_string(n) + ":" + std::string(static_cast<std::size_t>(n * 37 % 1500), 'x');
  };
  for (int delayUs = 3000; delayUs <= 22000; delayUs += 1000) {
    SCOPED_TRACE(delayUs);
    fs::remove("cut.sca");
    const int result = inChild([&] {
      struct sigaction action = {};
      action.sa_handler = signalclose::closeAndExit;
      sigfillset(&action.sa_mask);
      if (sigaction(SIGALRM, &action, nullptr) != 0) return 1;
      openNewForWriting("cut.sca", 2);
      const itimerval timer = {{0, 0}, {0, delayUs}};
      if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) return 2;
      for (long n = 0;; ++n) writeLine(2, lineNumber(n));
    });
    ASSERT_EQ(result, 0);
    const std::string file = fileBytes("cut.sca");
    std::string expected;
    for (long n = 0; expected.size() < file.size(); ++n) expected += lineNumber(n) + "\r\n";
    EXPECT_EQ(file.size(), expected.size()) << "the file ends inside a line";
    EXPECT_TRUE(file == expected.substr(0, file.size())) << "the file is no prefix of the lines";
  }
}

TEST_F(FilesTest, FullMedium) {
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"at the close", "short"},
      {"at the first whole block", std::string(600, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] {
                openForWriting("/dev/full", 4);
                writeLine(4, c.line);
                closeChannel(4);
              }),
              61);
    expectChannelFree(4);
  }
}

TEST_F(FilesTest, AccessRefused) {
  putFile("secret.sca", "secret");
  putFile("readonly.sca", "keep");
  fs::create_directory("locked");
  fs::permissions("secret.sca", fs::perms::none);
  fs::permissions("readonly.sca",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  // The directory must be open to the unprivileged user the test turns into.
  fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    Open kind;
    const char* name;
  } cases[] = {
      {Open::reading, "secret.sca"},
      {Open::writing, "readonly.sca"},
      {Open::writing, "locked/new.sca"},  // cannot be created
      {Open::newWriting, "locked/new.sca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = inChild([&] {
      // Permissions do not hold for root: become an ordinary user.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 1;
      return errorOf([&] { openAs(c.kind, c.name, 2); });
    });
    EXPECT_EQ(result, 75) << int(c.kind);
  }
  EXPECT_EQ(fileBytes("readonly.sca"), "keep");
  EXPECT_FALSE(fs::exists("locked/new.sca"));
}

TEST_F(FilesTest, TooManyFiles) {
  putFile("a.sca", "x");
  for (Open kind : {Open::reading, Open::writing, Open::newWriting}) {
    const int result = inChild([&] {
      const rlimit files = {32, 32};
      const int fd = open("a.sca", O_RDONLY);
      if (fd < 0 || setrlimit(RLIMIT_NOFILE, &files) != 0) return 1;
      while (dup(fd) >= 0) {
      }
      return errorOf([&] { openAs(kind, kind == Open::reading ? "a.sca" : "b.sca", 2); });
    });
    EXPECT_EQ(result, 67) << int(kind);
  }
}

// A program file that is running cannot be written: the platform reports it
// as busy, which counts as locked by another program.
TEST_F(FilesTest, RunningProgramFileIsLocked) {
  std::error_code error;
  fs::copy_file("/bin/sleep", "busy", error);
  if (error) GTEST_SKIP() << "no /bin/sleep to run";
  fs::permissions("busy", fs::perms::owner_all);
  int started[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("./busy", "busy", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(started[1]);
  char byte;
  const bool running = read(started[0], &byte, 1) == 0;  // the pipe closes at exec
  close(started[0]);
  const int probe = open("busy", O_WRONLY);
  const int probeError = errno;
  if (probe >= 0) close(probe);

  if (running && probe < 0 && probeError == ETXTBSY) {
    EXPECT_EQ(errorOf([] { openForWriting("busy", 2); }), 70);
    expectChannelFree(2);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (!running || probe >= 0 || probeError != ETXTBSY)
    GTEST_SKIP() << "the platform does not refuse writing a running program";
}

}  // namespace
}  // namespace tavrin
