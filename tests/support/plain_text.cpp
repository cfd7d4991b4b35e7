// The lowering of a line and the comparison of texts, for the tests.
#include "tests/support/plain_text.h"

#include <array>
#include <new>
#include <utility>

namespace tavrin {

namespace {

// Upper-case letters of the code page from 0x80 up with their lower-case
// partners (upper, lower).
constexpr std::pair<unsigned char, unsigned char> kAccentedPairs[] = {
    {0x9A, 0x81}, {0x90, 0x82}, {0xB6, 0x83}, {0x8E, 0x84}, {0xB7, 0x85}, {0x8F, 0x86},
    {0x80, 0x87}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD8, 0x8B}, {0xD7, 0x8C},
    {0xDE, 0x8D}, {0x92, 0x91}, {0xE2, 0x93}, {0x99, 0x94}, {0xE3, 0x95}, {0xEA, 0x96},
    {0xEB, 0x97}, {0x9D, 0x9B}, {0xB5, 0xA0}, {0xD6, 0xA1}, {0xE0, 0xA2}, {0xE9, 0xA3},
    {0xA5, 0xA4}, {0xC7, 0xC6}, {0xE5, 0xE4}, {0xE8, 0xE7}, {0xED, 0xEC},
};

constexpr std::array<unsigned char, 256> makeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  for (auto [upper, lower] : kAccentedPairs) table[upper] = lower;
  return table;
}

constexpr std::array<unsigned char, 256> kLowerTable = makeLowerTable();

}  // namespace

unsigned char lowerByte(unsigned char byte) { return kLowerTable[byte]; }

Text lowerText(std::string_view text, CallSite where) {
  Text lowered;
  assignText(lowered, text, where);
  for (char& c : lowered) c = static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]);
  return lowered;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace tavrin
