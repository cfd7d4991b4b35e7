// Texts: counted byte strings of 0 to 32767 characters in code page 850.
// Positions count from 1 and a search that finds nothing gives 0; positions
// and counts are 16-bit signed numbers. Operations that refuse their
// arguments raise run-time error 5; running out of store raises error 14;
// either is reported at the place that called the operation.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace tavrin {

using Text = std::string;
using TextPos = std::int16_t;

inline constexpr int kMaxTextLength = 32767;

// Position of needle in haystack from position 1 (0 when absent). The
// operations here show nothing and touch no record; a result over 32767
// characters raises 5, a failed allocation 14.
TextPos findText(std::string_view haystack, std::string_view needle,
                 CallSite where = CallSite::current());
// Position of needle in haystack from position start on (0 when absent).
TextPos findText(TextPos start, std::string_view haystack, std::string_view needle,
                 CallSite where = CallSite::current());

// The first `count` characters (all when count exceeds the length); a
// negative count raises 5.
Text leftText(std::string_view text, TextPos count, CallSite where = CallSite::current());
// The last `count` characters, with the same rule.
Text rightText(std::string_view text, TextPos count, CallSite where = CallSite::current());
// `count` characters from position `start` (fewer at the end; empty beyond
// it); a start below 1 or a negative count raises 5.
Text midText(std::string_view text, TextPos start, TextPos count,
             CallSite where = CallSite::current());
// The number of characters (texts never exceed 32767).
TextPos textLength(std::string_view text);

// The same cuts into a text kept by the caller, whose store is reused; the
// errors are those of leftText and midText. `out` must not be `text`.
void leftTextInto(Text& out, std::string_view text, TextPos count,
                  CallSite where = CallSite::current());
void midTextInto(Text& out, std::string_view text, TextPos start, TextPos count,
                 CallSite where = CallSite::current());
// What rightText and midText give, as views into `text` instead of copies.
std::string_view rightView(std::string_view text, TextPos count,
                           CallSite where = CallSite::current());
std::string_view midView(std::string_view text, TextPos start, TextPos count,
                         CallSite where = CallSite::current());

// The text without its leading blanks (0x20 only).
Text trimLeft(std::string_view text, CallSite where = CallSite::current());
// a followed by b; error 5 when the result would exceed 32767 characters.
Text joinText(std::string_view a, std::string_view b, CallSite where = CallSite::current());
// target = text, the target's store reused; error 14 when the memory for it
// runs out (the target is then as it was).
void assignText(Text& target, std::string_view text, CallSite where = CallSite::current());
// target = target + tail, with the same limit. Inline, as the rewriter
// appends its blank to every statement line: one character mostly goes in
// by push_back, which needs no call.
inline void appendText(Text& target, std::string_view tail, CallSite where = CallSite::current()) {
  if (target.size() + tail.size() > static_cast<std::size_t>(kMaxTextLength))
    raiseError(kIllegalFunctionCall, where);
  try {
    // A failed append leaves the target as it was.
    if (tail.size() == 1) {
      target.push_back(tail[0]);
    } else {
      target.append(tail);
    }
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, where);
  }
}

}  // namespace tavrin
