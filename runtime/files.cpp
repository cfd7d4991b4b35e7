#include "runtime/files.h"

#include <array>
#include <atomic>
#include <csignal>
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
#include "runtime/signals.h"

namespace tavrin {

namespace {

// The blocks of a channel, unless it was given large ones (useLargeBlocks).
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
  int blockSize = kBlockSize;  // the bytes of one read or write
  // The block (see blockOf) and its marks: in this record, or in the store
  // of large blocks that useLargeBlocks gave the channel.
  unsigned char* block = area + kBlockSize;
  std::uint64_t* marks = lowBytes;
  // Writing, for the close at a signal: the file offset of the block's
  // first byte, and the offset just behind the last whole line handed over.
  // Both are stored only once the bytes they cover are in place.
  std::atomic<DiskOffset> blockStart = 0;
  std::atomic<DiskOffset> lineEnd = 0;
  // Reading: a bit for every byte of the block at or below Ctrl-Z, the
  // highest of the four stop bytes (bit i of word i / 64 for byte i of the
  // block, none at or beyond `count`), set as the block is read; a line's
  // end is found among these marks, nearly always the first one. Two words
  // more without a mark, so that a search may look two words ahead.
  std::uint64_t lowBytes[kBlockSize / 64 + 2] = {};
  std::uint64_t device = 0;
  std::uint64_t identity = 0;
  // Room for the start of a line that the block before cut off, kept right
  // in front of the next block (reading) so that the line lies whole; then
  // the block (see blockOf). Nothing reads or writes past the block's end.
  unsigned char area[kBlockSize + kBlockSize] = {};
};
static_assert(std::atomic<DiskOffset>::is_always_lock_free, "read inside a signal handler");

std::array<FileChannel, kLastChannel + 1> gChannels;  // index 0 is never used

// A channel's block: the bytes read, or the bytes waiting to be written.
unsigned char* blockOf(FileChannel& channel) { return channel.block; }
const unsigned char* blockOf(const FileChannel& channel) { return channel.block; }
// The count of mark words of a channel's block.
int markWordsOf(const FileChannel& channel) { return channel.blockSize / 64; }

// Names typed at a terminal keyboard come in code page 850, and the file
// system spells them in UTF-8.
bool gNamesTypedAtTerminal = false;

// The temporary file a signal removes, as the file system spells it. Both
// are changed only while every signal is blocked, so the handler sees either
// no file or the whole name.
char gTemporaryPath[kDiskPathLimit] = {};
volatile std::sig_atomic_t gTemporaryKept = 0;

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
  DiskFailure ignored;
  diskClose(fd, ignored);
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
    if (isRefusedNameByte(static_cast<unsigned char>(c))) raiseError(kBadFileName);
  if (!kDiskTakesDriveLetters && name.size() >= 2 &&
      isAsciiLetter(static_cast<unsigned char>(name[0])) && name[1] == ':')
    raiseError(kDeviceUnavailable);  // a drive letter: there are no drives here

  std::string path;
  try {
    path = gNamesTypedAtTerminal ? cp850ToUtf8(name) : std::string(name);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
  if (path.size() >= kDiskPathLimit) raiseError(kBadFileName);
  std::size_t componentStart = 0;
  while (componentStart <= path.size()) {
    std::size_t slash = path.find('/', componentStart);
    if (slash == std::string::npos) slash = path.size();
    if (slash - componentStart > kDiskNameLimit) raiseError(kBadFileName);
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
  DiskStatus status;
  DiskFailure failure;
  return !diskStatus(directory.c_str(), status, failure) || !status.isDirectory;
}

// The error numbers of the failures, by what failed: the open for reading,
// the open for writing, a transfer (a read, a write, a cut, the close).
int readingOpenError(DiskFailure failure, const std::string& path) {
  switch (failure) {
    case DiskFailure::missing:
      return directoryOfPathMissing(path) ? kPathNotFound : kFileNotFound;
    case DiskFailure::notADirectory:
      return kPathNotFound;
    case DiskFailure::tooManyFiles:
      return kTooManyFiles;
    case DiskFailure::refused:
      return kPathFileAccessError;
    case DiskFailure::busy:
      return kPermissionDenied;  // held by another program
    case DiskFailure::nameTooLong:
      return kBadFileName;
    case DiskFailure::deviceError:
      return kDeviceIoError;
    case DiskFailure::outOfMemory:  // the system's memory for the lookup: never a missing file
      return kOutOfMemory;
    default:
      return kFileNotFound;
  }
}

int writingOpenError(DiskFailure failure) {
  switch (failure) {
    case DiskFailure::missing:
    case DiskFailure::notADirectory:
      return kPathNotFound;
    case DiskFailure::tooManyFiles:
    case DiskFailure::full:  // the directory can take no further entry
      return kTooManyFiles;
    case DiskFailure::refused:
    case DiskFailure::isADirectory:
      return kPathFileAccessError;
    case DiskFailure::busy:
    case DiskFailure::readOnlyMedium:
      return kPermissionDenied;  // held by another program, or a write-protected medium
    case DiskFailure::nameTooLong:
      return kBadFileName;
    case DiskFailure::deviceError:
      return kDeviceIoError;
    case DiskFailure::outOfMemory:
      return kOutOfMemory;
    default:
      return kTooManyFiles;
  }
}

int transferError(DiskFailure failure) {
  switch (failure) {
    case DiskFailure::full:
    case DiskFailure::tooLarge:
      return kDiskFull;
    case DiskFailure::readOnlyMedium:
    case DiskFailure::busy:
      return kPermissionDenied;
    case DiskFailure::refused:
    case DiskFailure::isADirectory:
      return kPathFileAccessError;
    case DiskFailure::outOfMemory:
      return kOutOfMemory;
    default:
      return kDeviceIoError;  // a device error and whatever else the device reports
  }
}

int directoryError(DiskFailure failure) {
  switch (failure) {
    case DiskFailure::missing:
      return kPathNotFound;
    case DiskFailure::refused:
    case DiskFailure::notADirectory:
    case DiskFailure::exists:
      return kPathFileAccessError;
    case DiskFailure::readOnlyMedium:
      return kPermissionDenied;
    case DiskFailure::full:
      return kDiskFull;
    default:
      return kDeviceIoError;
  }
}

int openDescriptor(const std::string& path, DiskOpening opening, DiskFailure& failure) {
  int fd;
  do fd = diskOpen(path.c_str(), opening, failure);
  while (fd < 0 && failure == DiskFailure::interrupted);
  return fd;
}

bool isDirectory(const std::string& path) {
  DiskStatus status;
  DiskFailure failure;
  return diskStatus(path.c_str(), status, failure) && status.isDirectory;
}

void openChannel(std::string_view name, int number, OpenKind kind) {
  if (number < 1 || number > kLastChannel || name.empty()) raiseError(kBadFileNameOrNumber);
  const std::string path = fileSystemName(name);
  FileChannel& channel = gChannels[number];
  if (channel.mode != ChannelMode::free) raiseError(kFileAlreadyOpen);

  // A file may be read on several channels at once, but a file being
  // written is on no other channel.
  DiskStatus existing;
  DiskFailure failure = DiskFailure::none;
  if (diskStatus(path.c_str(), existing, failure)) {
    for (int other = 1; other <= kLastChannel; ++other) {
      const FileChannel& channelOfOther = gChannels[other];
      if (other == number || channelOfOther.mode == ChannelMode::free) continue;
      if (channelOfOther.device != existing.device || channelOfOther.identity != existing.identity)
        continue;
      const bool readingOpen = kind == OpenKind::reading || kind == OpenKind::probing;
      if (!readingOpen || channelOfOther.mode == ChannelMode::writing) raiseError(kFileAlreadyOpen);
    }
  }

  int fd = -1;
  switch (kind) {
    case OpenKind::reading:
      fd = openDescriptor(path, DiskOpening::reading, failure);
      if (fd < 0) raiseError(readingOpenError(failure, path));
      break;
    case OpenKind::probing:
      fd = openDescriptor(path, DiskOpening::readingAtOnce, failure);
      if (fd < 0) raiseError(readingOpenError(failure, path));
      break;
    case OpenKind::writing:
      ignoreFileSizeSignal();
      // Not emptied: the file is emptied only when this run writes to it or
      // closes it.
      fd = openDescriptor(path, DiskOpening::writing, failure);
      if (fd < 0) raiseError(writingOpenError(failure));
      break;
    case OpenKind::newWriting:
      ignoreFileSizeSignal();
      fd = openDescriptor(path, DiskOpening::writingNew, failure);
      if (fd < 0) {
        if (failure == DiskFailure::exists)
          raiseError(isDirectory(path) ? kPathFileAccessError : kFileAlreadyExists);
        raiseError(writingOpenError(failure));
      }
      break;
  }

  DiskStatus opened;
  if (!diskStatusOf(fd, opened, failure)) {
    diskClose(fd, failure);
    raiseError(kDeviceIoError);
  }
  if ((kind == OpenKind::reading || kind == OpenKind::probing) && opened.isDirectory) {
    diskClose(fd, failure);  // POSIX lets a directory be opened for reading
    raiseError(kPathFileAccessError);
  }

  // A free channel holds the state of a fresh one (freeChannel).
  channel.fd = fd;
  channel.device = opened.device;
  channel.identity = opened.identity;
  channel.emptyFirst = kind == OpenKind::writing;
  channel.canTruncate = opened.isRegular;
  const bool reading = kind == OpenKind::reading || kind == OpenKind::probing;
  channel.mode = reading ? ChannelMode::reading : ChannelMode::writing;
}

FileChannel& channelInMode(int number, ChannelMode mode) {
  if (number < 1 || number > kLastChannel) raiseError(kBadFileNameOrNumber);
  FileChannel& channel = gChannels[number];
  if (channel.mode == ChannelMode::free) raiseError(kBadFileNameOrNumber);
  if (channel.mode != mode) raiseError(kBadFileMode);
  return channel;
}

// Sets the marks of the block's bytes at or below Ctrl-Z: one unsigned
// minimum and one compare for sixteen bytes, as every stop byte lies there
// (and few others do: tabs, perhaps). Bytes past `count` get no mark.
void markLowBytes(FileChannel& channel) {
  const __m128i highestStop = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  // Sixteen bytes give sixteen bits, stored side by side: on this
  // little-endian machine a word holds them in the order of the bytes.
  auto* const marks = reinterpret_cast<unsigned char*>(channel.marks);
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
    channel.marks[words - 1] &= (std::uint64_t{1} << (channel.count % 64)) - 1;
  const int markWords = markWordsOf(channel);
  for (int word = words; word < markWords; ++word) channel.marks[word] = 0;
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
  std::uint64_t marks = channel.marks[word] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    while (marks == 0) {
      if (++word == markWordsOf(channel)) return channel.count;
      marks = channel.marks[word];
    }
    const int at = 64 * word + std::countr_zero(marks);
    if (isStopByte(blockOf(channel)[at])) return at;
    marks &= marks - 1;
  }
}

// Reads the next block into the buffer; false at the end of the file.
bool refill(FileChannel& channel) {
  long got;
  DiskFailure failure = DiskFailure::none;
  do
    got = diskRead(channel.fd, blockOf(channel), static_cast<std::size_t>(channel.blockSize),
                   failure);
  while (got < 0 && failure == DiskFailure::interrupted);
  if (got < 0) failChannel(channel, transferError(failure));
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
  DiskFailure failure = DiskFailure::none;
  if (channel.emptyFirst) {
    if (channel.canTruncate && !diskTruncate(channel.fd, 0, failure))
      failChannel(channel, transferError(failure));
    channel.emptyFirst = false;
  }
  if (channel.count == 0) return;
  long written;
  do
    written =
        diskWrite(channel.fd, blockOf(channel), static_cast<std::size_t>(channel.count), failure);
  while (written < 0 && failure == DiskFailure::interrupted);
  if (written == channel.count) {
    // The buffer is free for new bytes only after the offset moved on.
    channel.blockStart.store(channel.blockStart.load(std::memory_order_relaxed) + written,
                             std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    channel.count = 0;
    return;
  }
  const DiskFailure writeFailure = failure;
  if (written > 0 && channel.canTruncate) {
    DiskFailure cut = DiskFailure::none;
    while (!diskTruncate(channel.fd, channel.blockStart.load(std::memory_order_relaxed), cut) &&
           cut == DiskFailure::interrupted) {
    }
  }
  failChannel(channel, written < 0 ? transferError(writeFailure) : kDiskFull);
}

// What a writing channel's file must hold at a signal: every whole line
// handed over, and nothing more. The file's own offset tells how far the
// buffer has gone out, even when the signal came right after a block was
// written and before the channel noted it; a block that took a line only in
// part is cut back to the last line end.
void keepWholeLinesFromSignal(FileChannel& channel) {
  DiskFailure failure = DiskFailure::none;
  if (channel.emptyFirst && channel.canTruncate) diskTruncate(channel.fd, 0, failure);
  const DiskOffset blockStart = channel.blockStart.load(std::memory_order_acquire);
  const DiskOffset lineEnd = channel.lineEnd.load(std::memory_order_acquire);
  DiskOffset inFile = channel.canTruncate ? diskOffset(channel.fd, failure) : -1;
  if (inFile < blockStart || inFile > blockStart + channel.blockSize) inFile = blockStart;
  if (inFile > lineEnd) {
    if (channel.canTruncate) diskTruncate(channel.fd, lineEnd, failure);
    return;
  }
  const unsigned char* bytes = blockOf(channel) + (inFile - blockStart);
  std::size_t left = static_cast<std::size_t>(lineEnd - inFile);
  while (left > 0) {
    const long written = diskWrite(channel.fd, bytes, left, failure);
    if (written < 0 && failure == DiskFailure::interrupted) continue;
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

void putBytes(FileChannel& channel, const char* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(channel.blockSize - channel.count);
    const std::size_t taken = count < room ? count : room;
    std::memcpy(blockOf(channel) + channel.count, bytes, taken);
    channel.count += static_cast<int>(taken);
    bytes += taken;
    count -= taken;
    if (channel.count == channel.blockSize) writeBlock(channel);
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

void useLargeBlocks(int number, CallSite where) {
  return calledFrom(where, [&] {
    if (number < 1 || number > kLastChannel) raiseError(kBadFileNameOrNumber);
    FileChannel& channel = gChannels[number];
    if (channel.mode != ChannelMode::free) raiseError(kFileAlreadyOpen);
    if (channel.blockSize == kLargeBlockSize) return;
    // Room for a cut-off line in front of the block, as in the record; the
    // marks with their two spare words. Kept for the program's life, so that
    // a signal never finds the block gone.
    // The area is not cleared, as only bytes read or put are ever looked at:
    // its pages cost memory only once a transfer touches them.
    auto* const area = new (std::nothrow) unsigned char[2 * kLargeBlockSize];
    auto* const marks = new (std::nothrow) std::uint64_t[kLargeBlockSize / 64 + 2]();
    if (area == nullptr || marks == nullptr) {
      delete[] area;
      delete[] marks;
      raiseError(kOutOfMemory);
    }
    channel.block = area + kLargeBlockSize;
    channel.marks = marks;
    channel.blockSize = kLargeBlockSize;
  });
}

bool holdsRegularFile(int number) {
  if (number < 1 || number > kLastChannel) return false;
  const FileChannel& channel = gChannels[number];
  return channel.mode != ChannelMode::free && channel.canTruncate;
}

void openTemporaryForWriting(std::string_view name, int channel, CallSite where) {
  return calledFrom(where, [&] {
    if (gTemporaryKept) raiseError(kFileAlreadyOpen);
    const std::string path = fileSystemName(name);
    for (;;) {
      const SignalsHeld held;
      openChannel(name, channel, OpenKind::newWriting);
      // Locked while it is written. A cleaner of leftovers may have locked
      // and removed it between the create and the lock: then the name is
      // free again, and the file is made anew.
      const int fd = gChannels[channel].fd;
      DiskFailure failure = DiskFailure::none;
      bool locked;
      do locked = diskLock(fd, true, failure);
      while (!locked && failure == DiskFailure::interrupted);
      if (locked && !diskNameTaken(path.c_str())) {
        closeChannel(channel);
        continue;
      }
      std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);  // shorter than kDiskPathLimit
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
  DiskFailure failure = DiskFailure::none;
  const int fd = openDescriptor(path, DiskOpening::directory, failure);
  if (fd < 0) return removed;
  char names[8192];
  for (;;) {
    const long got = diskDirectoryNames(fd, names, sizeof names, failure);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const std::string_view name = names + at;
      at += static_cast<long>(name.size()) + 1;
      if (!isTemporaryName(name, marker)) continue;
      const std::string file =
          path.back() == '/' ? path + std::string(name) : path + "/" + std::string(name);
      // Never waits: a FIFO of that name opens at once, and is no leftover.
      const int leftover = openDescriptor(file, DiskOpening::readingAtOnce, failure);
      if (leftover < 0) continue;
      DiskStatus status;
      if (diskStatusOf(leftover, status, failure) && status.isRegular &&
          diskLock(leftover, false, failure) && diskUnlink(file.c_str(), failure))
        removed.emplace_back(name);
      diskClose(leftover, failure);
    }
  }
  diskClose(fd, failure);
  return removed;
}

void keepTemporaryAs(std::string_view finalName, CallSite where) {
  return calledFrom(where, [&] {
    if (!gTemporaryKept) raiseError(kBadFileNameOrNumber);
    const std::string path = fileSystemName(finalName);
    const SignalsHeld held;
    DiskFailure failure = DiskFailure::none;
    bool renamed = diskRenameNoReplace(gTemporaryPath, path.c_str(), failure);
    if (!renamed && failure == DiskFailure::unsupported) {
      // A file system without the exclusive rename: a new link is exclusive too.
      renamed = diskLink(gTemporaryPath, path.c_str(), failure);
      DiskFailure ignored;
      if (renamed) diskUnlink(gTemporaryPath, ignored);
    }
    if (!renamed) {
      if (failure == DiskFailure::exists)
        raiseError(isDirectory(path) ? kPathFileAccessError : kFileAlreadyExists);
      if (failure == DiskFailure::otherDevice) raiseError(kRenameAcrossDisks);
      raiseError(writingOpenError(failure));
    }
    gTemporaryKept = 0;
  });
}

void removeTemporary() {
  if (!gTemporaryKept) return;
  const SignalsHeld held;
  DiskFailure ignored;
  diskUnlink(gTemporaryPath, ignored);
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
  if (channel.endFlag || !byteWaiting(channel)) raiseError(kInputPastEnd);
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
  // A line beyond the longest text goes the general way, which refuses it;
  // only a large block can hold one.
  if (stop - start > static_cast<unsigned>(kMaxTextLength)) return false;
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

// A line joined across two large blocks may be longer than a text can be:
// refused as the reading into a text refuses it (error 5). Two 512-byte
// blocks never hold one.
void refuseTooLong(std::string_view line) {
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) raiseError(kIllegalFunctionCall);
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
    refuseTooLong(line);
    return true;
  }
  std::string_view rest;  // none at the end of the file
  if (more && !lineInBlock(channel, rest)) {
    const std::string_view cut{reinterpret_cast<const char*>(lineStart),
                               static_cast<std::size_t>(kept)};
    refuseTooLong(cut);
    assignText(spill, cut);
    readRestOfLineInto(channel, spill);
    line = spill;
    return true;
  }
  line = {reinterpret_cast<const char*>(lineStart), static_cast<std::size_t>(kept) + rest.size()};
  refuseTooLong(line);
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
      const std::uint64_t* const marks = channel.marks + start / 64;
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
    if (channel.mode == ChannelMode::writing &&
        line.size() + 2 < static_cast<std::size_t>(channel.blockSize) - waiting) {
      // Read before the copy, whose byte stores could be taken to touch it.
      const DiskOffset blockStart = channel.blockStart.load(std::memory_order_relaxed);
      unsigned char* const at = blockOf(channel) + waiting;
      copyBytes(at, line.data(), line.size());
      at[line.size()] = kCr;
      at[line.size() + 1] = kLf;
      const std::size_t nowWaiting = waiting + line.size() + 2;
      channel.count = static_cast<int>(nowWaiting);
      // Now the line is whole in the buffer: a signal may write it out.
      channel.lineEnd.store(blockStart + static_cast<DiskOffset>(nowWaiting),
                            std::memory_order_release);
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
    DiskFailure failure = DiskFailure::none;
    if (!diskClose(fd, failure) && writing && failure != DiskFailure::interrupted)
      raiseError(transferError(failure));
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

bool nameTaken(std::string_view path) { return diskNameTaken(std::string(path).c_str()); }

long long fileSize(std::string_view path) {
  DiskStatus status;
  DiskFailure failure;
  if (!diskStatus(std::string(path).c_str(), status, failure)) return -1;
  return status.size;
}

namespace {

void makeDirectoriesAt(const std::string& path) {
  DiskStatus status;
  DiskFailure failure = DiskFailure::none;
  if (diskStatus(path.c_str(), status, failure)) {
    if (!status.isDirectory) raiseError(kPathFileAccessError);
    return;
  }
  const std::size_t slash = path.find_last_not_of('/');
  const std::size_t parentEnd =
      slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (parentEnd != std::string::npos && parentEnd > 0) makeDirectoriesAt(path.substr(0, parentEnd));
  if (diskMakeDirectory(path.c_str(), failure) || failure == DiskFailure::exists) {
    // Made here, or by another program meanwhile: a directory it must be.
    if (!diskStatus(path.c_str(), status, failure) || !status.isDirectory)
      raiseError(kPathFileAccessError);
    return;
  }
  raiseError(directoryError(failure));
}

}  // namespace

void makeDirectories(std::string_view path, CallSite where) {
  return calledFrom(where, [&] { makeDirectoriesAt(std::string(path)); });
}

void closeAllFilesFromSignal() {
  const SystemErrorKept kept;  // the interrupted code may be about to look at it
  DiskFailure ignored;
  for (int number = 1; number <= kLastChannel; ++number) {
    FileChannel& channel = gChannels[number];
    if (channel.mode == ChannelMode::free) continue;
    if (channel.mode == ChannelMode::writing) keepWholeLinesFromSignal(channel);
    diskClose(channel.fd, ignored);
    freeChannel(channel);  // plain stores only, safe here
  }
  if (gTemporaryKept) diskUnlink(gTemporaryPath, ignored);
}

}  // namespace tavrin
