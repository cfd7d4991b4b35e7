// Looking at eight or sixteen bytes of a text at once, for the loops that
// run over every byte of a file. The sixteen-byte chunks use SSE2 only, which
// every x86-64 processor has.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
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

inline constexpr std::size_t kChunkSize = 16;

// Up to eight bytes from `at` as a word, the first in the lowest byte, zeros
// above: overlapping loads of four or eight bytes, or the first, middle and
// last byte, none reaching beyond the `count` bytes.
inline std::uint64_t loadShort(const void* at, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(at);
  if (count >= 8) return loadWord(bytes);
  if (count >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + count - 4, 4);
    return first | (std::uint64_t{last} << (8 * (count - 4)));
  }
  if (count == 0) return 0;
  const std::size_t middle = count / 2;
  return bytes[0] | (std::uint64_t{bytes[middle]} << (8 * middle)) |
         (std::uint64_t{bytes[count - 1]} << (8 * (count - 1)));
}

// Sixteen bytes from `at`; when fewer than sixteen are `available`, those
// followed by zero bytes, so that nothing beyond the text is read.
inline __m128i loadChunk(const void* at, std::size_t available) {
  if (available >= kChunkSize) return _mm_loadu_si128(static_cast<const __m128i*>(at));
  const auto* bytes = static_cast<const unsigned char*>(at);
  if (available <= 8) return _mm_cvtsi64_si128(static_cast<long long>(loadShort(bytes, available)));
  // Nine to fifteen: the first eight, and the last eight without the bytes
  // the first eight already hold.
  const std::uint64_t high = loadWord(bytes + available - 8) >> (8 * (16 - available));
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(loadWord(bytes)));
}

// The chunk's bytes equal to `byte` as 0xFF, the others as 0: a mask to
// combine with others before one movemask.
inline __m128i bytesEqualIn(__m128i chunk, unsigned char byte) {
  return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(byte)));
}

// One bit per byte of the chunk (the first byte the lowest bit) for the
// bytes equal to `byte`.
inline unsigned bytesEqual(__m128i chunk, unsigned char byte) {
  return static_cast<unsigned>(_mm_movemask_epi8(bytesEqualIn(chunk, byte)));
}

// Copies `count` bytes in chunks of sixteen, the last chunk ending with the
// last byte (short counts by overlapping words): the same as memcpy, without
// its call, for the short lines a file is made of. The two must not overlap.
inline void copyBytes(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (count >= kChunkSize) {
    std::size_t at = 0;
    for (; at + kChunkSize < count; at += kChunkSize)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
    at = count - kChunkSize;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
    return;
  }
  if (count >= 8) {
    const std::uint64_t first = loadWord(in), last = loadWord(in + count - 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + count - 8, &last, 8);
    return;
  }
  if (count >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, in, 4);
    std::memcpy(&last, in + count - 4, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + count - 4, &last, 4);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
}

// The chunk of a text of `length` bytes that begins at `base` (below
// `length`), for searches that take one bit per byte: the sixteen bytes from
// `base` where there are so many; at the end, the last sixteen bytes of the
// text, whose bits move down by `drop` places so that bit 0 stands for byte
// `base` again (and nothing beyond the text has a bit); a text shorter than
// sixteen bytes is loaded with zero bytes above it. Never reads beyond the
// text.
struct TextChunk {
  __m128i bytes;
  unsigned drop;
};

inline TextChunk chunkAt(const void* text, std::size_t length, std::size_t base) {
  const auto* bytes = static_cast<const unsigned char*>(text);
  const std::size_t left = length - base;
  if (left >= kChunkSize)
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base)), 0};
  if (length >= kChunkSize)
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + length - kChunkSize)),
            static_cast<unsigned>(kChunkSize - left)};
  return {loadChunk(bytes, length), 0};
}

// The bits of the chunk's bytes equal to `byte`, bit 0 for byte `base`.
inline unsigned bitsEqual(const TextChunk& chunk, unsigned char byte) {
  return bytesEqual(chunk.bytes, byte) >> chunk.drop;
}

// The chunk with the letter-case bit (0x20) set in every byte.
inline __m128i withCaseBit(__m128i chunk) { return _mm_or_si128(chunk, _mm_set1_epi8(0x20)); }

}  // namespace tavrin
