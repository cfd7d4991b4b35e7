// Looking at eight bytes of a text at once, for the loops that run over
// every byte of a file.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavrin {

// The byte repeated in all eight bytes of a word.
constexpr std::uint64_t everyByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// Marks with its top bit every byte of `word` that is zero, and perhaps a
// few bytes above a zero one: a candidate, never a miss. The lowest mark is
// always a zero byte, as a false mark needs the borrow of a zero below it.
// Combined with an exclusive or, it marks the bytes that equal a given one.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
}

// The eight bytes at `at` as one word, the first in its lowest byte on this
// little-endian machine.
inline std::uint64_t loadWord(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The place (0 to 7) of the lowest byte marked by zeroBytes.
inline int firstMarked(std::uint64_t marks) { return std::countr_zero(marks) >> 3; }

}  // namespace tavrin
