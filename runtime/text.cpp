#include "runtime/text.h"

#include <new>

#include "runtime/errors.h"

namespace tavrin {

namespace {

// A new text holding `part`; running out of store is error 14.
Text copyOut(std::string_view part, CallSite where) {
  try {
    return Text(part);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, where);
  }
}

// The part of `text` that the cut rule takes; error 5 for a negative count.
std::string_view cutView(std::string_view text, int offset, TextPos count, CallSite where) {
  if (count < 0) raiseError(kIllegalFunctionCall, where);
  const int length = static_cast<int>(text.size());
  if (offset >= length || count == 0) return {};
  const int taken = count < length - offset ? count : length - offset;
  return text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(taken));
}

void assignInto(Text& out, std::string_view part, CallSite where) {
  try {
    out.assign(part);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, where);
  }
}

}  // namespace

void leftTextInto(Text& out, std::string_view text, TextPos count, CallSite where) {
  assignInto(out, cutView(text, 0, count, where), where);
}

// The part midText takes: the start is tested before anything else.
std::string_view midView(std::string_view text, TextPos start, TextPos count, CallSite where) {
  if (start <= 0) raiseError(kIllegalFunctionCall, where);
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
  if (haystack.empty()) return 0;
  if (start <= 0) raiseError(kIllegalFunctionCall, where);
  const std::size_t from = static_cast<std::size_t>(start);
  if (from > haystack.size()) return 0;
  if (needle.empty()) return start;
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

Text joinText(std::string_view a, std::string_view b, CallSite where) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength))
    raiseError(kIllegalFunctionCall, where);
  try {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, where);
  }
}

void assignText(Text& target, std::string_view text, CallSite where) {
  try {
    target.assign(text);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, where);
  }
}

}  // namespace tavrin
