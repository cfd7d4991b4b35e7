/*
 * Cuts, searches, lowers and joins byte strings whose positions count from 1. Each cutting
 * function first narrows a view, and only then copies it into a new text, copies it into the
 * caller's text or hands it back as it is, so a refused argument is reported before anything is
 * allocated. The caller's CallSite travels unchanged through the helpers, so errors name the outer
 * call and not a line in here. The one shared piece of state is a constant lower-case table built
 * at compile time.
 */
#include "runtime/text.h"

#include <array>
#include <new>
#include <utility>

#include "runtime/errors.h"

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

// The identity fill has to come first: it gives bytes without a partner themselves, and the two
// later loops overwrite just the capitals, such as 0x41 with 0x61.
constexpr std::array<unsigned char, 256> makeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  for (auto [upper, lower] : kAccentedPairs) table[upper] = lower;
  return table;
}

constexpr std::array<unsigned char, 256> kLowerTable = makeLowerTable();

// A new text holding `part`; running out of store is error 14.
Text copyOut(std::string_view part, CallSite where) {
  // No value is returned after the catch, so this relies on raiseError not returning.
  try {
    return Text(part);
  } catch (const std::bad_alloc&) {
    raiseError(14, where);
  }
}

// The part of `text` that the cut rule takes; error 5 for a negative count.
std::string_view cutView(std::string_view text, int offset, TextPos count, CallSite where) {
  // Tested before the empty result below, so a negative count is refused even for an empty text.
  if (count < 0) raiseError(5, where);
  const int length = static_cast<int>(text.size());
  // Past this line length - offset is at least 1 and substr gets a position inside the text; a
  // position beyond the end would make it throw.
  if (offset >= length || count == 0) return {};
  // With length 10, offset 7 and count 5, 3 characters are left and 3 are taken.
  const int taken = count < length - offset ? count : length - offset;
  return text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(taken));
}

void assignInto(Text& out, std::string_view part, CallSite where) {
  try {
    out.assign(part);
  } catch (const std::bad_alloc&) {
    raiseError(14, where);
  }
}

}  // namespace

void leftTextInto(Text& out, std::string_view text, TextPos count, CallSite where) {
  assignInto(out, cutView(text, 0, count, where), where);
}

// The part midText takes: the start is tested before anything else.
std::string_view midView(std::string_view text, TextPos start, TextPos count, CallSite where) {
  if (start <= 0) raiseError(5, where);
  // Position 1 is offset 0: in a text of 5, start 4 and count 10 give offset 3 and the last 2
  // characters.
  return cutView(text, start - 1, count, where);
}

void midTextInto(Text& out, std::string_view text, TextPos start, TextPos count, CallSite where) {
  assignInto(out, midView(text, start, count, where), where);
}

std::string_view rightView(std::string_view text, TextPos count, CallSite where) {
  const int length = static_cast<int>(text.size());
  // Length 8 and count 3 give offset 5; a count over the length gives offset 0 and so the whole
  // text. A negative count makes an offset beyond the end, but cutView refuses the count before it
  // uses the offset.
  const int offset = count <= length ? length - count : 0;
  return cutView(text, offset, count, where);
}

TextPos findText(std::string_view haystack, std::string_view needle, CallSite where) {
  return findText(1, haystack, needle, where);
}

TextPos findText(TextPos start, std::string_view haystack, std::string_view needle,
                 CallSite where) {
  // Comes before the test of start, so an empty haystack gives 0 even for a start that would
  // otherwise raise 5.
  if (haystack.empty()) return 0;
  if (start <= 0) raiseError(5, where);
  const std::size_t from = static_cast<std::size_t>(start);
  if (from > haystack.size()) return 0;
  // An empty needle is found where the search starts, provided that start lies within the
  // haystack.
  if (needle.empty()) return start;
  // from is between 1 and the size here, so the subtraction cannot wrap. With 10 characters and
  // start 8, 3 are left and a needle of 4 cannot fit.
  if (needle.size() > haystack.size() - (from - 1)) return 0;
  const std::size_t found = haystack.find(needle, from - 1);
  if (found == std::string_view::npos) return 0;
  return static_cast<TextPos>(found + 1);
}

Text leftText(std::string_view text, TextPos count, CallSite where) {
  return copyOut(cutView(text, 0, count, where), where);
}

Text rightText(std::string_view text, TextPos count, CallSite where) {
  return copyOut(rightView(text, count, where), where);
}

Text midText(std::string_view text, TextPos start, TextPos count, CallSite where) {
  return copyOut(midView(text, start, count, where), where);
}

TextPos textLength(std::string_view text) { return static_cast<TextPos>(text.size()); }

Text trimLeft(std::string_view text, CallSite where) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  // For a text of blanks alone first equals the size, which substr still accepts and answers with
  // an empty view.
  return copyOut(text.substr(first), where);
}

unsigned char lowerByte(unsigned char byte) { return kLowerTable[byte]; }

Text lowerText(std::string_view text, CallSite where) {
  Text lowered = copyOut(text, where);
  // Where char is signed, bytes from 0x80 up are negative; without the inner cast they would index
  // before the table.
  for (char& c : lowered) c = static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]);
  return lowered;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

Text joinText(std::string_view a, std::string_view b, CallSite where) {
  // The sum is taken in size_t, so it is not cut to 16 bits before the test; exactly 32767
  // characters still pass.
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) raiseError(5, where);
  try {
    Text joined;
    // One allocation for the full length, so neither append has to move the text.
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseError(14, where);
  }
}

void assignText(Text& target, std::string_view text, CallSite where) {
  try {
    target.assign(text);
  } catch (const std::bad_alloc&) {
    raiseError(14, where);
  }
}

}  // namespace tavrin
