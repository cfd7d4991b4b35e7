#include "runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "runtime/byte_search.h"
#include "runtime/cp850.h"
#include "runtime/disk.h"
#include "runtime/errors.h"

namespace tavrin {

namespace {

constexpr int kBlockSize = 512;
constexpr int kLastChannel = 255;

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;

enum class ChannelMode : unsigned char { free, reading, writing };

// One numbered channel. Everything the signal-time close needs is a plain
// field, so that it can work without allocating. The fields every line
// looks at come first, in one cache line.
struct alignas(64) FileChannel {
  ChannelMode mode = ChannelMode::free;
  bool endFlag = false;      // reading: the end of the file or a Ctrl-Z was reached
  bool emptyFirst = false;   // writing: cut the file to 0 before the first block
  bool canTruncate = false;  // writing: a regular file, which ftruncate can cut
  int count = 0;             // reading: bytes in the block; writing: bytes waiting
  int position = 0;          // reading: the next byte of the block
  int fd = -1;
  // Writing, for the close at a signal: the file offset of the block's
  // first byte, and the offset just behind the last whole line handed over.
  // Both are stored only once the bytes they cover are in place.
  std::atomic<off_t> blockStart = 0;
  std::atomic<off_t> lineEnd = 0;
  // Reading: a bit for every byte of the block at or below Ctrl-Z, the
  // highest of the four stop bytes (bit i of word i / 64 for byte i of the
  // block, none at or beyond `count`), set as the block is read; a line's
  // end is found among these marks, nearly always the first one. Two words
  // more without a mark, so that a search may look two words ahead.
  std::uint64_t lowBytes[kBlockSize / 64 + 2] = {};
  dev_t device = 0;
  ino_t inode = 0;
  // Room for the start of a line that the block before cut off, kept right
  // in front of the next block (reading) so that the line lies whole; then
  // the block (see blockOf). Nothing reads or writes past the block's end.
  unsigned char area[kBlockSize + kBlockSize] = {};
};
static_assert(std::atomic<off_t>::is_always_lock_free, "read inside a signal handler");

std::array<FileChannel, kLastChannel + 1> gChannels;  // index 0 is never used

// A channel's block: the bytes read, or the bytes waiting to be written.
unsigned char* blockOf(FileChannel& channel) { return channel.area + kBlockSize; }
const unsigned char* blockOf(const FileChannel& channel) { return channel.area + kBlockSize; }

// Names typed at a terminal keyboard come in code page 850, and the file
// system spells them in UTF-8.
bool gNamesTypedAtTerminal = false;

// The temporary file a signal removes, as the file system spells it. Both
// are changed only while every signal is blocked, so the handler sees either
// no file or the whole name.
char gTemporaryPath[PATH_MAX] = {};
volatile sig_atomic_t gTemporaryKept = 0;

// Every signal held back for the lifetime of the guard.
struct SignalsHeld {
  sigset_t saved;
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &saved);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// probing: reading, but the open never waits (a FIFO without a writer opens
// at once instead of blocking until one comes).
enum class OpenKind { reading, probing, writing, newWriting };

void freeChannel(FileChannel& channel) {
  channel.mode = ChannelMode::free;
  channel.fd = -1;
  channel.count = 0;
  channel.position = 0;
  channel.endFlag = false;
  channel.emptyFirst = false;
  channel.canTruncate = false;
  channel.blockStart = 0;
  channel.lineEnd = 0;
}

// A failed transfer: the channel freed, the file closed, the error raised.
// The channel is free before its descriptor goes, so that a signal never
// finds it holding a closed one.
[[noreturn]] void failChannel(FileChannel& channel, int number) {
  const int fd = channel.fd;
  freeChannel(channel);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  diskClose(fd);
  raiseError(number);
}

bool isRefusedNameByte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return true;  // control characters, NUL included
  switch (byte) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

bool isAsciiLetter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Tests a name and gives its spelling for the file system: UTF-8 when names
// are typed at a terminal, otherwise the bytes as they came.
std::string fileSystemName(std::string_view name) {
  for (char c : name)
    if (isRefusedNameByte(static_cast<unsigned char>(c))) raiseError(64);
  if (name.size() >= 2 && isAsciiLetter(static_cast<unsigned char>(name[0])) && name[1] == ':')
    raiseError(68);  // a drive letter: there are no drives here

  std::string path;
  try {
    path = gNamesTypedAtTerminal ? cp850ToUtf8(name) : std::string(name);
  } catch (const std::bad_alloc&) {
    raiseError(14);
  }
  if (path.size() >= PATH_MAX) raiseError(64);
  std::size_t componentStart = 0;
  while (componentStart <= path.size()) {
    std::size_t slash = path.find('/', componentStart);
    if (slash == std::string::npos) slash = path.size();
    if (slash - componentStart > NAME_MAX) raiseError(64);
    componentStart = slash + 1;
  }
  return path;
}

// True when the directory that should hold the path's last component is
// missing (or is no directory); a name without a slash lies in the current
// directory, which is there.
bool directoryOfPathMissing(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat status;
  return diskStat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}

int readingOpenError(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return directoryOfPathMissing(path) ? 76 : 53;
    case ENOTDIR:
      return 76;
    case EMFILE:
    case ENFILE:
      return 67;
    case EACCES:
    case EPERM:
      return 75;
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return 70;  // held by another program
    case ENAMETOOLONG:
      return 64;
    case EIO:
      return 57;
    case ENOMEM:  // the system's memory for the lookup ran out: never a missing file
      return 7;
    default:
      return 53;
  }
}

int writingOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return 76;
    case EMFILE:
    case ENFILE:
    case ENOSPC:  // the directory can take no further entry
    case EDQUOT:
      return 67;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
    case EROFS:
      return 70;  // held by another program, or a write-protected medium
    case ENAMETOOLONG:
      return 64;
    case EIO:
      return 57;
    case ENOMEM:
      return 7;
    default:
      return 67;
  }
}

int transferError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 61;
    case EROFS:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return 70;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;
    case ENOMEM:
      return 7;
    default:
      return 57;  // EIO and whatever else the device reports
  }
}

// Writing past the file-size limit must fail the write rather than kill the
// program, so that it can report a full medium.
void ignoreFileSizeSignal() {
  static bool ignored = false;
  if (ignored) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
  ignored = true;
}

int openDescriptor(const std::string& path, int flags) {
  int fd;
  do fd = diskOpen(path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool isDirectory(const std::string& path) {
  struct stat status;
  return diskStat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void openChannel(std::string_view name, int number, OpenKind kind) {
  if (number < 1 || number > kLastChannel || name.empty()) raiseError(52);
  const std::string path = fileSystemName(name);
  FileChannel& channel = gChannels[number];
  if (channel.mode != ChannelMode::free) raiseError(55);

  // A file may be read on several channels at once, but a file being
  // written is on no other channel.
  struct stat existing;
  if (diskStat(path.c_str(), &existing) == 0) {
    for (int other = 1; other <= kLastChannel; ++other) {
      const FileChannel& channelOfOther = gChannels[other];
      if (other == number || channelOfOther.mode == ChannelMode::free) continue;
      if (channelOfOther.device != existing.st_dev || channelOfOther.inode != existing.st_ino)
        continue;
      const bool readingOpen = kind == OpenKind::reading || kind == OpenKind::probing;
      if (!readingOpen || channelOfOther.mode == ChannelMode::writing) raiseError(55);
    }
  }

  int fd = -1;
  switch (kind) {
    case OpenKind::reading:
      fd = openDescriptor(path, O_RDONLY);
      if (fd < 0) raiseError(readingOpenError(errno, path));
      break;
    case OpenKind::probing:
      fd = openDescriptor(path, O_RDONLY | O_NONBLOCK);
      if (fd < 0) raiseError(readingOpenError(errno, path));
      break;
    case OpenKind::writing:
      ignoreFileSizeSignal();
      // No O_TRUNC: the file is emptied only when this run writes to it or
      // closes it.
      fd = openDescriptor(path, O_WRONLY | O_CREAT);
      if (fd < 0) raiseError(writingOpenError(errno));
      break;
    case OpenKind::newWriting:
      ignoreFileSizeSignal();
      fd = openDescriptor(path, O_WRONLY | O_CREAT | O_EXCL);
      if (fd < 0) {
        if (errno == EEXIST) raiseError(isDirectory(path) ? 75 : 58);
        raiseError(writingOpenError(errno));
      }
      break;
  }

  struct stat opened;
  if (diskFstat(fd, &opened) != 0) {
    diskClose(fd);
    raiseError(57);
  }
  if ((kind == OpenKind::reading || kind == OpenKind::probing) && S_ISDIR(opened.st_mode)) {
    diskClose(fd);  // POSIX lets a directory be opened for reading
    raiseError(75);
  }

  // A free channel holds the state of a fresh one (freeChannel).
  channel.fd = fd;
  channel.device = opened.st_dev;
  channel.inode = opened.st_ino;
  channel.emptyFirst = kind == OpenKind::writing;
  channel.canTruncate = S_ISREG(opened.st_mode);
  const bool reading = kind == OpenKind::reading || kind == OpenKind::probing;
  channel.mode = reading ? ChannelMode::reading : ChannelMode::writing;
}

FileChannel& channelInMode(int number, ChannelMode mode) {
  if (number < 1 || number > kLastChannel) raiseError(52);
  FileChannel& channel = gChannels[number];
  if (channel.mode == ChannelMode::free) raiseError(52);
  if (channel.mode != mode) raiseError(54);
  return channel;
}

constexpr int kMarkWords = kBlockSize / 64;

// Sets the marks of the block's bytes at or below Ctrl-Z: one unsigned
// minimum and one compare for sixteen bytes, as every stop byte lies there
// (and few others do: tabs, perhaps). Bytes past `count` get no mark.
void markLowBytes(FileChannel& channel) {
  const __m128i highestStop = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  // Sixteen bytes give sixteen bits, stored side by side: on this
  // little-endian machine a word holds them in the order of the bytes.
  auto* const marks = reinterpret_cast<unsigned char*>(channel.lowBytes);
  auto markChunk = [&](int chunk) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(blockOf(channel) + 16 * chunk));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestStop), bytes);
    const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(low));
    std::memcpy(marks + 2 * chunk, &bits, sizeof bits);
  };
  const int words = (channel.count + 63) / 64;
  for (int word = 0; word < words; ++word) {
    markChunk(4 * word);
    markChunk(4 * word + 1);
    markChunk(4 * word + 2);
    markChunk(4 * word + 3);
  }
  if (channel.count % 64 != 0)
    channel.lowBytes[words - 1] &= (std::uint64_t{1} << (channel.count % 64)) - 1;
  for (int word = words; word < kMarkWords; ++word) channel.lowBytes[word] = 0;
}

// Whether a byte at or below Ctrl-Z is one of the four stop bytes: a bit
// for each of NUL, LF, CR and Ctrl-Z.
constexpr std::uint32_t kStopByteSet = (1u << kNul) | (1u << kLf) | (1u << kCr) | (1u << kCtrlZ);
bool isStopByte(unsigned char lowByte) { return ((kStopByteSet >> lowByte) & 1u) != 0; }

// The place of the first NUL, LF, CR or Ctrl-Z of the block from `from`
// (below `count`) on, or `count`, by the block's marks. Equals: the first
// of the four, bytes looked at one by one.
[[gnu::always_inline]] inline int nextStopInBlock(const FileChannel& channel, int from) {
  int word = from / 64;
  std::uint64_t marks = channel.lowBytes[word] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    while (marks == 0) {
      if (++word == kMarkWords) return channel.count;
      marks = channel.lowBytes[word];
    }
    const int at = 64 * word + std::countr_zero(marks);
    if (isStopByte(blockOf(channel)[at])) return at;
    marks &= marks - 1;
  }
}

// Reads the next block into the buffer; false at the end of the file.
bool refill(FileChannel& channel) {
  ssize_t got;
  do got = diskRead(channel.fd, blockOf(channel), kBlockSize);
  while (got < 0 && errno == EINTR);
  if (got < 0) failChannel(channel, transferError(errno));
  channel.count = static_cast<int>(got);
  channel.position = 0;
  markLowBytes(channel);
  return got > 0;
}

// True when a byte waits in the buffer (refilled when used up); sets the end
// flag at the end of the file.
bool byteWaiting(FileChannel& channel) {
  if (channel.position < channel.count) return true;
  if (refill(channel)) return true;
  channel.endFlag = true;
  return false;
}

// Writes the waiting bytes as one block, emptying the file first when this
// is the channel's first block. A block written only in part means a full
// medium (or the file-size limit): the part is cut off again, so the file
// holds the whole blocks written before.
void writeBlock(FileChannel& channel) {
  if (channel.emptyFirst) {
    if (channel.canTruncate && diskTruncate(channel.fd, 0) != 0)
      failChannel(channel, transferError(errno));
    channel.emptyFirst = false;
  }
  if (channel.count == 0) return;
  ssize_t written;
  do written = diskWrite(channel.fd, blockOf(channel), static_cast<std::size_t>(channel.count));
  while (written < 0 && errno == EINTR);
  if (written == channel.count) {
    // The buffer is free for new bytes only after the offset moved on.
    channel.blockStart.store(channel.blockStart.load(std::memory_order_relaxed) + written,
                             std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    channel.count = 0;
    return;
  }
  if (written > 0 && channel.canTruncate)
    while (diskTruncate(channel.fd, channel.blockStart.load(std::memory_order_relaxed)) != 0 &&
           errno == EINTR) {
    }
  failChannel(channel, written < 0 ? transferError(errno) : 61);
}

// What a writing channel's file must hold at a signal: every whole line
// handed over, and nothing more. The file's own offset tells how far the
// buffer has gone out, even when the signal came right after a block was
// written and before the channel noted it; a block that took a line only in
// part is cut back to the last line end.
void keepWholeLinesFromSignal(FileChannel& channel) {
  if (channel.emptyFirst && channel.canTruncate) diskTruncate(channel.fd, 0);
  const off_t blockStart = channel.blockStart.load(std::memory_order_acquire);
  const off_t lineEnd = channel.lineEnd.load(std::memory_order_acquire);
  off_t inFile = channel.canTruncate ? diskSeek(channel.fd, 0, SEEK_CUR) : -1;
  if (inFile < blockStart || inFile > blockStart + kBlockSize) inFile = blockStart;
  if (inFile > lineEnd) {
    if (channel.canTruncate) diskTruncate(channel.fd, lineEnd);
    return;
  }
  const unsigned char* bytes = blockOf(channel) + (inFile - blockStart);
  std::size_t left = static_cast<std::size_t>(lineEnd - inFile);
  while (left > 0) {
    const ssize_t written = diskWrite(channel.fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

void putBytes(FileChannel& channel, const char* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(kBlockSize - channel.count);
    const std::size_t taken = count < room ? count : room;
    std::memcpy(blockOf(channel) + channel.count, bytes, taken);
    channel.count += static_cast<int>(taken);
    bytes += taken;
    count -= taken;
    if (channel.count == kBlockSize) writeBlock(channel);
  }
}

}  // namespace

void setNamesTypedAtTerminal(bool typedAtTerminal) { gNamesTypedAtTerminal = typedAtTerminal; }

void openForReading(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] { openChannel(name, channel, OpenKind::reading); });
}

void openForProbing(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] { openChannel(name, channel, OpenKind::probing); });
}

void openForWriting(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] { openChannel(name, channel, OpenKind::writing); });
}

void openNewForWriting(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] { openChannel(name, channel, OpenKind::newWriting); });
}

void checkFileName(std::string_view name, CallSite where) {
  return calledFrom(where, [&] { fileSystemName(name); });
}

bool holdsRegularFile(int number) {
  if (number < 1 || number > kLastChannel) return false;
  const FileChannel& channel = gChannels[number];
  return channel.mode != ChannelMode::free && channel.canTruncate;
}

void openTemporaryForWriting(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] {
    if (gTemporaryKept) raiseError(55);
    const std::string path = fileSystemName(name);
    for (;;) {
      const SignalsHeld held;
      openChannel(name, channel, OpenKind::newWriting);
      // Locked while it is written. A cleaner of leftovers may have locked
      // and removed it between the create and the lock: then the name is
      // free again, and the file is made anew.
      FileChannel& opened = gChannels[channel];
      struct stat status;
      int locked;
      do locked = diskLock(opened.fd, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (locked == 0 && diskFstat(opened.fd, &status) == 0 && status.st_nlink == 0) {
        closeChannel(channel);
        continue;
      }
      std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);  // shorter than PATH_MAX
      gTemporaryKept = 1;
      return;
    }
  });
}

namespace {

// Whether a directory entry's name is a temporary file of `marker`'s naming:
// ".", something, the marker, digits, and perhaps "-" and digits.
bool isTemporaryName(std::string_view name, std::string_view marker) {
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + marker.size());
  const auto digits = [&rest] {
    std::size_t count = 0;
    while (count < rest.size() && rest[count] >= '0' && rest[count] <= '9') ++count;
    rest.remove_prefix(count);
    return count > 0;
  };
  if (!digits()) return false;
  if (rest.empty()) return true;
  if (rest[0] != '-') return false;
  rest.remove_prefix(1);
  return digits() && rest.empty();
}

}  // namespace

std::vector<std::string> removeLeftoverTemporaries(std::string_view directory,
                                                   std::string_view marker) {
  std::vector<std::string> removed;
  const std::string path(directory);
  const int fd = openDescriptor(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return removed;
  alignas(8) char entries[8192];
  for (;;) {
    const ssize_t got = diskReadDirectory(fd, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (!isTemporaryName(name, marker)) continue;
      const std::string file =
          path.back() == '/' ? path + std::string(name) : path + "/" + std::string(name);
      // Never waits: a FIFO of that name opens at once, and is no leftover.
      const int leftover = openDescriptor(file, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
      if (leftover < 0) continue;
      struct stat status;
      if (diskFstat(leftover, &status) == 0 && S_ISREG(status.st_mode) &&
          diskLock(leftover, LOCK_EX | LOCK_NB) == 0 && diskUnlink(file.c_str()) == 0)
        removed.emplace_back(name);
      diskClose(leftover);
    }
  }
  diskClose(fd);
  return removed;
}

void keepTemporaryAs(std::string_view finalName, CallSite where) {
  return calledFrom(where, [&] {
    if (!gTemporaryKept) raiseError(52);
    const std::string path = fileSystemName(finalName);
    const SignalsHeld held;
    int result = diskRenameNoReplace(gTemporaryPath, path.c_str());
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the exclusive rename: a new link is exclusive too.
      result = diskLink(gTemporaryPath, path.c_str());
      if (result == 0) diskUnlink(gTemporaryPath);
    }
    if (result != 0) {
      if (errno == EEXIST) raiseError(isDirectory(path) ? 75 : 58);
      if (errno == EXDEV) raiseError(74);
      raiseError(writingOpenError(errno));
    }
    gTemporaryKept = 0;
  });
}

void removeTemporary() {
  if (!gTemporaryKept) return;
  const SignalsHeld held;
  diskUnlink(gTemporaryPath);
  gTemporaryKept = 0;
}

Text readLine(int channel, CallSite where) {
  Text line;
  readLine(channel, line, where);
  return line;
}

namespace {

// The rest of a line into `line`, which holds its start: readLineInto
// after its test for the end.
void readRestOfLineInto(FileChannel& channel, Text& line) {
  for (;;) {
    if (!byteWaiting(channel)) return;  // the last line had no line end

    // Copy the run of ordinary bytes up to the next stop byte at once.
    const int from = channel.position;
    const int stop = nextStopInBlock(channel, from);
    if (stop != from)
      appendText(line, {reinterpret_cast<const char*>(blockOf(channel) + from),
                        static_cast<std::size_t>(stop - from)});
    channel.position = stop;
    if (stop == channel.count) continue;

    const unsigned char byte = blockOf(channel)[stop];
    ++channel.position;
    if (byte == kNul) continue;
    if (byte == kCtrlZ) {
      channel.endFlag = true;  // the Ctrl-Z and what follows it are never read
      return;
    }
    // An LF here follows no CR (the CR takes the LF behind it), so it ends
    // the line on its own: files written with LF line ends.
    if (byte == kLf) return;
    // The CR ends the line; an LF right behind it goes with it, any other
    // byte stays for the next line.
    if (byteWaiting(channel) && blockOf(channel)[channel.position] == kLf) ++channel.position;
    return;
  }
}

// The next line of a reading channel into `line`, byte by byte through the
// block, refilled as it is used up.
void readLineInto(FileChannel& channel, Text& line) {
  line.clear();
  if (channel.endFlag || !byteWaiting(channel)) raiseError(62);
  readRestOfLineInto(channel, line);
}

}  // namespace

void readLine(int number, Text& line, CallSite where) {
  return calledFrom(where,
                    [&] { readLineInto(channelInMode(number, ChannelMode::reading), line); });
}

namespace {

// The line from `start` (the channel's position) to the byte at `stop`
// (below `count`, the block's bytes), where it lies, when that byte ends it
// inside the block: an LF, a Ctrl-Z, or a CR whose next byte is in the
// block too. The run of bytes before its end, what readLineInto would copy,
// and the channel moved on as readLineInto moves it. False, and nothing
// moved, for a NUL or any other byte, and for a Ctrl-Z right at the start
// (no line at all).
[[gnu::always_inline]] inline bool lineEndingAt(FileChannel& channel, unsigned start, unsigned stop,
                                                unsigned count, std::string_view& line) {
  const unsigned char* const block = blockOf(channel);
  const unsigned char byte = block[stop];
  unsigned next = stop + 1;
  if (byte == kCr && next < count) {  // else an LF may begin the next block
    next += block[next] == kLf ? 1 : 0;
  } else if (byte != kLf) {
    if (byte != kCtrlZ || stop == start) return false;
    channel.endFlag = true;  // the Ctrl-Z and what follows it are never read
  }
  channel.position = static_cast<int>(next);
  line = {reinterpret_cast<const char*>(block + start), stop - start};
  return true;
}

// The next line of a reading channel where it lies, when it ends inside
// the block and holds no NUL: lineEndingAt its first stop byte. False, and
// nothing moved, for any other line. Needs a byte waiting and no end
// reached.
[[gnu::always_inline]] inline bool lineInBlock(FileChannel& channel, std::string_view& line) {
  const int start = channel.position;
  const int stop = nextStopInBlock(channel, start);
  return stop != channel.count &&
         lineEndingAt(channel, static_cast<unsigned>(start), static_cast<unsigned>(stop),
                      static_cast<unsigned>(channel.count), line);
}

// A line that the block's end cuts off (it has no stop byte up to there,
// or only a CR as its last byte), read on into the next block where it
// lies: its start is moved in front of the next block, and when the rest
// ends inside that block as lineInBlock takes it, the line is all of it.
// A line that goes on beyond the next block, or meets a NUL or a Ctrl-Z
// there, is read on into `spill`. False, and nothing moved, for a line
// that is not cut off. The channel moves on as readLineInto moves it; the
// read errors of refill. Needs a byte waiting and no end reached.
bool lineAcrossBlocks(FileChannel& channel, std::string_view& line, Text& spill) {
  const int start = channel.position;
  const int stop = nextStopInBlock(channel, start);
  const bool crLast = stop == channel.count - 1 && blockOf(channel)[stop] == kCr;
  if (stop != channel.count && !crLast) return false;
  const int kept = channel.count - start;  // the CR included
  unsigned char* const lineStart = blockOf(channel) - kept;
  copyBytes(lineStart, blockOf(channel) + start, static_cast<std::size_t>(kept));
  channel.position = channel.count;
  const bool more = byteWaiting(channel);  // the end of the file sets the end flag
  if (crLast) {
    if (more && blockOf(channel)[0] == kLf) channel.position = 1;
    line = {reinterpret_cast<const char*>(lineStart), static_cast<std::size_t>(kept - 1)};
    return true;
  }
  std::string_view rest;  // none at the end of the file
  if (more && !lineInBlock(channel, rest)) {
    assignText(spill, {reinterpret_cast<const char*>(lineStart), static_cast<std::size_t>(kept)});
    readRestOfLineInto(channel, spill);
    line = spill;
    return true;
  }
  line = {reinterpret_cast<const char*>(lineStart), static_cast<std::size_t>(kept) + rest.size()};
  return true;
}

// The next line of a reading channel, where it lies when it can (by
// lineInBlock or lineAcrossBlocks); any other is read into `spill`.
std::string_view lineInPlace(FileChannel& channel, Text& spill) {
  std::string_view line;
  if (!channel.endFlag && channel.position < channel.count &&
      (lineInBlock(channel, line) || lineAcrossBlocks(channel, line, spill)))
    return line;
  readLineInto(channel, spill);
  return spill;
}

// atEndOfFile on a reading channel.
bool atEnd(FileChannel& channel) {
  if (channel.endFlag || !byteWaiting(channel)) return true;
  if (blockOf(channel)[channel.position] == kCtrlZ) {
    channel.endFlag = true;
    return true;
  }
  return false;
}

}  // namespace

std::string_view readLineView(int number, Text& spill, CallSite where) {
  return calledFrom(
      where, [&] { return lineInPlace(channelInMode(number, ChannelMode::reading), spill); });
}

namespace {

// readNextLine in general: every test, every line end, every error.
[[gnu::noinline]] bool readNextLineAnyway(int number, Text& spill, std::string_view& line,
                                          CallSite where) {
  return calledFrom(where, [&] {
    FileChannel& channel = channelInMode(number, ChannelMode::reading);
    if (atEnd(channel)) return false;
    line = lineInPlace(channel, spill);
    return true;
  });
}

}  // namespace

bool readNextLine(int number, Text& spill, std::string_view& line, CallSite where) {
  // Most lines end inside the block, and their end is the first mark in the
  // word of their start or in the next: one test of the channel, two words
  // looked at, then lineEndingAt, with nothing to raise. Any other line goes
  // the general way, readNextLineAnyway. Equals: atEndOfFile, then readLine
  // (byte by byte), as the tests hold them.
  if (static_cast<unsigned>(number - 1) < static_cast<unsigned>(kLastChannel)) {
    FileChannel& channel = gChannels[number];
    if (channel.mode == ChannelMode::reading && !channel.endFlag) {
      const unsigned start = static_cast<unsigned>(channel.position);
      const unsigned count = static_cast<unsigned>(channel.count);
      const std::uint64_t* const marks = channel.lowBytes + start / 64;
      // countr_zero gives 64 for a word without a mark; with neither word
      // marked, `stop` is the first byte behind them, the first that can end
      // the line: lineEndingAt takes it, or the line goes the general way.
      const std::uint64_t first = marks[0] >> (start % 64);
      const unsigned stop =
          first != 0 ? start + static_cast<unsigned>(std::countr_zero(first))
                     : (start | 63u) + 1 + static_cast<unsigned>(std::countr_zero(marks[1]));
      if (stop < count && lineEndingAt(channel, start, stop, count, line)) return true;
    }
  }
  return readNextLineAnyway(number, spill, line, where);
}

bool atEndOfFile(int number, CallSite where) {
  return calledFrom(where, [&] { return atEnd(channelInMode(number, ChannelMode::reading)); });
}

namespace {

// Now the line is whole in the buffer: a signal may write it out.
void noteWholeLine(FileChannel& channel) {
  channel.lineEnd.store(channel.blockStart.load(std::memory_order_relaxed) + channel.count,
                        std::memory_order_release);
}

}  // namespace

namespace {

// writeLine in general: the line and its end put byte for byte, every full
// block written, every error.
[[gnu::noinline]] void writeLineAnyway(int number, std::string_view line, CallSite where) {
  return calledFrom(where, [&] {
    FileChannel& channel = channelInMode(number, ChannelMode::writing);
    putBytes(channel, line.data(), line.size());
    static constexpr char kLineEnd[2] = {static_cast<char>(kCr), static_cast<char>(kLf)};
    putBytes(channel, kLineEnd, sizeof kLineEnd);
    noteWholeLine(channel);
  });
}

}  // namespace

void writeLine(int number, std::string_view line, CallSite where) {
  // Most lines fit into what the buffer has left, with their line end, and
  // leave room: one copy and two bytes, nothing to raise. Equals
  // writeLineAnyway: the line and CR LF put byte for byte.
  if (static_cast<unsigned>(number - 1) < static_cast<unsigned>(kLastChannel)) {
    FileChannel& channel = gChannels[number];
    const std::size_t waiting = static_cast<std::size_t>(channel.count);
    if (channel.mode == ChannelMode::writing && line.size() + 2 < kBlockSize - waiting) {
      // Read before the copy, whose byte stores could be taken to touch it.
      const off_t blockStart = channel.blockStart.load(std::memory_order_relaxed);
      unsigned char* const at = blockOf(channel) + waiting;
      copyBytes(at, line.data(), line.size());
      at[line.size()] = kCr;
      at[line.size() + 1] = kLf;
      const std::size_t nowWaiting = waiting + line.size() + 2;
      channel.count = static_cast<int>(nowWaiting);
      // Now the line is whole in the buffer: a signal may write it out.
      channel.lineEnd.store(blockStart + static_cast<off_t>(nowWaiting), std::memory_order_release);
      return;
    }
  }
  writeLineAnyway(number, line, where);
}

void closeChannel(int number, CallSite where) {
  return calledFrom(where, [&] {
    if (number < 1 || number > kLastChannel) return;
    FileChannel& channel = gChannels[number];
    if (channel.mode == ChannelMode::free) return;
    const bool writing = channel.mode == ChannelMode::writing;
    if (writing) writeBlock(channel);  // empties the file when nothing was written
    const int fd = channel.fd;
    freeChannel(channel);
    // Some file systems report a full medium only when the file is closed.
    if (diskClose(fd) != 0 && writing && errno != EINTR) raiseError(transferError(errno));
  });
}

void closeAllFiles(CallSite where) {
  // Every channel is closed even when one fails; the first failure counts.
  std::optional<RunTimeError> firstFailure;
  for (int number = 1; number <= kLastChannel; ++number) {
    try {
      closeChannel(number, where);
    } catch (const RunTimeError& error) {
      if (!firstFailure) firstFailure = error;
    }
  }
  if (firstFailure) throw *firstFailure;
}

void closeAllFilesFromSignal() {
  const int savedErrno = errno;  // the interrupted code may be about to look at it
  for (int number = 1; number <= kLastChannel; ++number) {
    FileChannel& channel = gChannels[number];
    if (channel.mode == ChannelMode::free) continue;
    if (channel.mode == ChannelMode::writing) keepWholeLinesFromSignal(channel);
    diskClose(channel.fd);
    freeChannel(channel);  // plain stores only, safe here
  }
  if (gTemporaryKept) diskUnlink(gTemporaryPath);
  errno = savedErrno;
}

}  // namespace tavrin
