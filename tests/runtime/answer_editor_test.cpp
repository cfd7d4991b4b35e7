/*
 * Runs key byte streams through the key decoder and the answer line editor and compares what is
 * left with tables of expected text, cursor, insert mode and bell count. typeStream is the common
 * path: it decodes one key from the front of the bytes, removes the bytes used, applies the key to
 * an AnswerLine and goes on until the bytes run out or the editor reports Enter or the break key.
 * The last two tests go round it and call decodeTerminalKey and takeTextAnswer directly, for
 * sequences cut off in the middle and for the rules that turn a finished line into an answer.
 */
#include "runtime/answer_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cp850.h"

namespace tavrin {
namespace {

struct Typed {
  AnswerLine line;
  int bells = 0;
  bool finished = false;
  bool interrupted = false;
};

// Runs a whole key byte stream through the decoder and the editor, as a
// terminal keyboard gives it (or byte by byte, as a redirected one does).
Typed typeStream(std::string_view bytes, bool terminal = true) {
  Typed typed;
  // Either end stops the loop with bytes left over, so keys behind Enter or Ctrl+C do not reach
  // the editor: "ab\rcd" leaves the text ab.
  while (!bytes.empty() && !typed.finished && !typed.interrupted) {
    KeyDecoding decoding;
    if (terminal) {
      // The false says that no further bytes will come, so a cut-off sequence is decided at once.
      // With true the decoder may answer used = 0, and this loop would then run forever on the
      // same bytes.
      decoding = decodeTerminalKey(bytes, false);
    } else {
      // Here a byte is a key of its own, so ESC [ D is three keys and not an arrow. The cast keeps
      // bytes from 0x80 up from turning negative where char is signed.
      decoding = {keyOfByte(static_cast<unsigned char>(bytes[0])), 1};
    }
    bytes.remove_prefix(decoding.used);
    switch (applyKey(typed.line, decoding.key)) {
      case EditOutcome::bell:
        ++typed.bells;
        break;
      case EditOutcome::finished:
        typed.finished = true;
        break;
      case EditOutcome::interrupted:
        typed.interrupted = true;
        break;
      case EditOutcome::editing:
        break;
    }
  }
  return typed;
}

struct EditCase {
  const char* name;
  std::string keys;
  std::string text;
  // Index into text, counted in code-page bytes and not in bytes typed: three letters typed as six
  // bytes of UTF-8 give 3. Behind the last character it equals the length of text.
  int cursor;
  bool insert = false;
  int bells = 0;
};

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kInsert = "\x1b[2~", kDelete = "\x1b[3~";

TEST(AnswerEditorTest, KeysAtATerminal) {
  // "Tab overwrites", traced: Home and a leave the cursor at 1, the Tab writes 7 blanks over b to
  // h and stops at 8, and ij stays. In "Escape, then typing" the first ESC erases, while the
  // second joins the x to an Alt key that rings the bell. One literal is split before its b
  // because a hex escape would take that letter in as a digit, and NUL is appended as a char
  // because a C string ends there.
  const EditCase cases[] = {
      {"typing", "abc", "abc", 3},
      {"overwrite is the start mode", "abc" + kHome + "X", "Xbc", 1},
      {"insert pushes the rest right", "abc" + kHome + kInsert + "XY", "XYabc", 2, true},
      {"insert toggles back", "abc" + kHome + kInsert + kInsert + "X", "Xbc", 1},
      {"Left ends insert mode", "abc" + kInsert + kLeft + "X", "abX", 3},
      {"Home ends insert mode", "abc" + kInsert + kHome + "X", "Xbc", 1},
      {"Backspace keeps insert mode", "abc" + kInsert + "\x7f", "ab", 2, true},
      {"Backspace as DEL", "abc\x7f", "ab", 2},
      {"Backspace as BS", "abc\x08\x08", "a", 1},
      {"Backspace in the middle", "abcd" + kLeft + kLeft + "\x7f", "acd", 1},
      {"Backspace at 0 deletes under the cursor", "abc" + kHome + "\x7f", "bc", 0},
      {"Backspace on nothing", "\x7f", "", 0},
      {"Delete under the cursor", "abc" + kHome + kRight + kDelete, "ac", 1},
      {"Delete at the end", "abc" + kDelete, "abc", 3},
      {"Left at 0 stays", "a" + kLeft + kLeft, "a", 0},
      {"Right moves inside", "abc" + kHome + kRight, "abc", 1},
      {"Right at the end appends a blank", "ab" + kRight + kRight, "ab  ", 4},
      {"End", "abc" + kHome + kEnd, "abc", 3},
      {"Home and End, VT220", "abc\x1b[1~X\x1b[4~Y", "XbcY", 4},
      {"Home and End, application mode", "abc\x1bOHX\x1bOFY", "XbcY", 4},
      {"Home and End, rxvt", "abc\x1b[7~X\x1b[8~Y", "XbcY", 4},
      {"arrows, application mode", "abc\x1bOD\x1bODX\x1bOCY", "aXcY", 4},
      {"Ctrl+Left, xterm", "ab cd" + std::string("\x1b[1;5D"), "ab cd", 3},
      {"Ctrl+Left twice", "ab cd\x1b[1;5D\x1b[1;5D", "ab cd", 0},
      {"Ctrl+Left over non-letters", "ab12 ,.;cd \x1b[1;5D\x1b[1;5D", "ab12 ,.;cd ", 0},
      {"Ctrl+Left, rxvt", "ab cd\x1bOd", "ab cd", 3},
      {"Ctrl+Left, old xterm", "ab cd\x1b[5D", "ab cd", 3},
      {"Ctrl+Right", "ab cd,ef" + kHome + "\x1b[1;5C", "ab cd,ef", 3},
      {"Ctrl+Right to the next word and to the end",
       "ab cd,ef" + kHome + "\x1b[1;5C\x1bOc\x1b[1;5C", "ab cd,ef", 8},
      {"Ctrl+End deletes to the end", "abcdef" + kHome + kRight + kRight + "\x1b[1;5F", "ab", 2},
      {"Ctrl+End, VT220 with modifier", "abcdef" + kHome + kRight + "\x1b[4;5~", "a", 1},
      {"Ctrl+End, rxvt", "abcdef" + kHome + kRight + "\x1b[8^", "a", 1},
      {"Escape erases the answer", "abc\x1b", "", 0},
      {"Escape, then typing", "abc" + kInsert + "\x1b" + "\x1b" + "x", "", 0, false, 1},
      {"Tab to the next multiple of 8", "ab\t", "ab      ", 8},
      {"Tab at a multiple of 8 gives 8 blanks", "abcdefgh\t", "abcdefgh        ", 16},
      {"Tab overwrites", "abcdefghij" + kHome + "a\t", "a       ij", 8},
      {"Tab inserts", "abc" + kHome + kInsert + "\t", "        abc", 8, true},
      {"Up and Down sound the bell", "ab\x1b[A\x1b[B\x1bOA", "ab", 2, false, 3},
      {"Page Up and Alt+key sound the bell", "ab\x1b[5~\x1bx", "ab", 2, false, 2},
      {"function keys insert nothing", "a\x1bOP\x1b[11~\x1b[15;2~\x1b[[A\x1b[1;5P\x1b[24~b", "ab",
       2},
      {"UTF-8 letters become code-page bytes", "\xc3\xa4\xc3\x9f\xc3\x9c", "\x84\xe1\x9a", 3},
      {"a character the code page lacks",
       "a\xe2\x82\xac"
       "b",
       "ab", 2, false, 1},
      {"broken UTF-8", "a\xa4\xc3(b", "a(b", 3, false, 2},
      {"Enter takes the answer wherever the cursor is", "abc" + kHome + "\rxyz", "abc", 0},
      {"Ctrl+B, Ctrl+F", "ab cd\x02X\x06Y", "ab XdY", 6},
      {"Ctrl+K, Ctrl+N", "abc\x0bX\x0eY", "XbcY", 4},
      {"Ctrl+E", "abc\x0b\x1c\x05", "a", 1},
      {"Ctrl+U", "abc\x15z", "z", 1},
      {"Ctrl+R", "abc\x0b\x12X", "Xabc", 1, true},
      {"Ctrl+Backslash, Ctrl+]", "abc\x1d\x1dX\x1c\x1cY", "aXc Y", 5},
      {"Ctrl+H, Ctrl+I", "abc\x08\x09", "ab      ", 8},
      {"a lone LF is ignored", "a\nb", "ab", 2},
      {"Ctrl+A, D, O, P, Q, S, V to Z are characters",
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11},
      {"Ctrl+G, Ctrl+L, NUL sound the bell", std::string("a\x07\x0c") + '\0', "a", 1, false, 3},
      {"Ctrl+T does nothing", "a\x14", "a", 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Typed typed = typeStream(c.keys);
    EXPECT_EQ(typed.line.text, c.text);
    EXPECT_EQ(typed.line.cursor, c.cursor);
    EXPECT_EQ(typed.line.insert, c.insert);
    EXPECT_EQ(typed.bells, c.bells);
  }
}

TEST(AnswerEditorTest, LimitOf255Characters) {
  const std::string full(255, 'x');
  struct LimitCase {
    const char* name;
    std::string keys;
    std::size_t length;
    int bells;
  };
  // A Tab is taken whole or not at all. From 250 the next multiple of 8 is 256, beyond the limit,
  // so the length stays 250 and the bell sounds; from 247 it is 248, one blank. Overwriting does
  // not lengthen the text and so is still allowed at 255.
  const LimitCase cases[] = {
      {"the 255th character is taken", std::string(254, 'x') + "y", 255, 0},
      {"the 256th is refused", full + "y", 255, 1},
      {"refused in insert mode", full + kHome + kInsert + "y", 255, 1},
      {"overwriting inside a full answer", full + kHome + "y", 255, 0},
      {"Right at the end of a full answer", full + kRight, 255, 1},
      {"a Tab that would not fit changes nothing", std::string(250, 'x') + "\t", 250, 1},
      {"a Tab that fits", std::string(247, 'x') + "\t", 248, 0},
      {"a UTF-8 letter beyond the limit", full + "\xc3\xa4", 255, 1},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Typed typed = typeStream(c.keys);
    EXPECT_EQ(typed.line.text.size(), c.length);
    EXPECT_EQ(typed.bells, c.bells);
  }
}

TEST(AnswerEditorTest, EnterAndBreak) {
  Typed typed = typeStream("ab\rcd");
  EXPECT_TRUE(typed.finished);
  EXPECT_EQ(typed.line.text, "ab");
  // The literal is split because "\x03cd" would be read as one hex escape with the digits 03cd.
  typed = typeStream(
      "ab\x03"
      "cd");
  EXPECT_TRUE(typed.interrupted);
  EXPECT_EQ(typed.line.text, "ab");
  typed = typeStream("ab\x1bOM");  // keypad Enter
  EXPECT_TRUE(typed.finished);
}

TEST(AnswerEditorTest, RedirectedBytesHaveNoSequences) {
  struct ByteCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // The DEL case, traced: a, b and DEL are three characters, the two BS remove DEL and b, and z
  // gives az. At a terminal the same DEL byte would be a Backspace.
  const ByteCase cases[] = {
      {"ESC erases, the rest is typed", "abc\x1b[Dx", "[Dx"},
      {"DEL is a character, BS deletes", "ab\x7f\x08\x08z", "az"},
      {"high bytes pass as they are", "\x84\x94\x81\xe1", "\x84\x94\x81\xe1"},
      {"LF is ignored", "a\n\nb", "ab"},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typeStream(c.bytes, false).line.text, c.text);
  }
}

TEST(AnswerEditorTest, UnfinishedSequencesWaitForMore) {
  const char* starts[] = {"\x1b",  "\x1b[",  "\x1b[1;", "\x1b[1;5",
                          "\x1bO", "\x1b[[", "\xc3",    "\xe2\x82"};
  for (const char* start : starts) {
    // Steps over the first byte to keep a raw ESC out of the failure message. For the one-byte
    // starts this is the empty string, still a valid pointer.
    SCOPED_TRACE(start + 1);
    // used = 0 means "not decided yet": the caller must keep the bytes and ask again with more
    // behind them.
    EXPECT_EQ(decodeTerminalKey(start, true).used, 0u);
    const KeyDecoding decided = decodeTerminalKey(start, false);
    // Once nothing more comes, the whole start must go in one piece; a rest such as [1;5 would
    // otherwise be typed into the answer as text.
    EXPECT_EQ(decided.used, std::string_view(start).size());
  }
  EXPECT_EQ(decodeTerminalKey("\x1b", false).key.kind, KeyKind::escape);
  // A sequence that never ends is dropped in one piece, not waited for forever.
  const std::string endless = "\x1b[" + std::string(100, '1');
  const KeyDecoding dropped = decodeTerminalKey(endless, true);
  // The length at which the decoder gives up is left open; the test asks for progress, since used
  // = 0 would mean waiting on.
  EXPECT_GT(dropped.used, 0u);
  EXPECT_EQ(dropped.key.kind, KeyKind::unknown);
}

TEST(TextAnswerTest, Rules) {
  struct AnswerCase {
    const char* line;
    bool usable;
    const char* answer;
  };
  // A quote counts as one only when it is the first character behind the leading blanks, so a"b"
  // is plain text. Inside quotes commas and blanks are kept; behind the closing quote nothing but
  // blanks and tabs may follow.
  const AnswerCase cases[] = {
      {"", true, ""},
      {"     ", true, ""},
      {"name", true, "name"},
      {"  name  ", true, "name"},
      {"\t\n name", true, "name"},
      {"name\t", true, "name\t"},  // only blanks are cut at the end
      {"a b  c ", true, "a b  c"},
      {"a,b", false, ""},
      {"a,", false, ""},
      {",", false, ""},
      {"\"  a,b  \"", true, "  a,b  "},
      {"  \"quoted\"  \t", true, "quoted"},
      {"\"open to the end, ", true, "open to the end, "},
      {"\"\"", true, ""},
      {"\"a\"b", false, ""},
      {"\"a\",", false, ""},
      {"\"a\" \"b\"", false, ""},
      {"a\"b\"", true, "a\"b\""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A start value that no case expects, so a usable line with an empty answer passes only if the
    // call really stores the empty text.
    Text answer = "unchanged";
    const bool usable = takeTextAnswer(c.line, answer);
    EXPECT_EQ(usable, c.usable);
    // For a refused line the content of answer is not checked, so callers cannot rely on it from
    // this test.
    if (usable) {
      EXPECT_EQ(answer, c.answer);
    }
  }
}

}  // namespace
}  // namespace tavrin
