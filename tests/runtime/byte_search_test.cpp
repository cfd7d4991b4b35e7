// The chunk-at-a-time primitives against the byte-at-a-time rules they
// stand for, at every length and place, with the bytes around the text
// poisoned so that a read beyond it would show.
#include "runtime/byte_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// A text of `length` bytes inside a larger store whose other bytes are
// ':' and ' ', the bytes the searches look for.
struct Poisoned {
  std::vector<unsigned char> store;
  const unsigned char* text;
  Poisoned(const std::string& bytes) : store(bytes.size() + 64, ':') {
    for (std::size_t i = 0; i < store.size(); i += 2) store[i] = ' ';
    std::memcpy(store.data() + 32, bytes.data(), bytes.size());
    text = store.data() + 32;
  }
};

std::string sample(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += "ab: c:  :d"[(i * 7 + length) % 10];
  return text;
}

TEST(ByteSearch, LoadShortTakesTheBytesAndZerosAbove) {
  for (std::size_t length = 0; length <= 8; ++length) {
    const std::string text = sample(length);
    const Poisoned poisoned(text);
    std::uint64_t want = 0;
    std::memcpy(&want, text.data(), length);
    EXPECT_EQ(loadShort(poisoned.text, length), want) << length;
  }
}

TEST(ByteSearch, ChunkBitsAreTheBytesOfTheText) {
  for (std::size_t length = 1; length <= 70; ++length) {
    const std::string text = sample(length);
    const Poisoned poisoned(text);
    for (std::size_t base = 0; base < length; base += kChunkSize) {
      const TextChunk chunk = chunkAt(poisoned.text, length, base);
      unsigned colons = 0, blanks = 0;
      for (std::size_t i = base; i < length && i < base + kChunkSize; ++i) {
        if (text[i] == ':') colons |= 1u << (i - base);
        if (text[i] == ' ') blanks |= 1u << (i - base);
      }
      ASSERT_EQ(bitsEqual(chunk, ':'), colons) << length << " " << base;
      ASSERT_EQ(bitsEqual(chunk, ' '), blanks) << length << " " << base;
    }
  }
}

TEST(ByteSearch, CopyBytesIsMemcpy) {
  for (std::size_t length = 0; length <= 80; ++length) {
    const std::string text = sample(length);
    const Poisoned poisoned(text);
    std::string out(length + 8, '#');
    copyBytes(out.data() + 4, poisoned.text, length);
    EXPECT_EQ(out, "####" + text + "####") << length;
  }
}

}  // namespace
}  // namespace tavrin
