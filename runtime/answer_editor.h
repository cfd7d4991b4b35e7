// The answer editor as plain data: the keys it knows, how the bytes of a
// keyboard become keys, and what a key does to the answer line. Nothing here
// touches a terminal, so all of it can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/text.h"

namespace tavrin {

inline constexpr int kMaxAnswerLength = 255;

enum class KeyKind {
  character,  // `byte` is written into the answer
  enter,
  backspace,
  deleteKey,
  left,
  right,
  home,
  end,
  wordLeft,     // Ctrl+Left
  wordRight,    // Ctrl+Right
  deleteToEnd,  // Ctrl+End
  escape,
  insert,
  tab,
  breakKey,  // Ctrl+C
  ignored,   // LF, function keys, Ctrl+T: nothing happens
  unknown,   // a key without a meaning here: the bell
  resized,   // not typed: the terminal changed its size (the console redraws)
};

struct Key {
  KeyKind kind = KeyKind::unknown;
  unsigned char byte = 0;  // the character, for KeyKind::character
};

// The key of one byte as the keyboard gives it without escape sequences
// (a redirected keyboard, and the single bytes of a terminal): the control
// codes have their editing meanings, every byte from 32 up is a character.
Key keyOfByte(unsigned char byte);

// One key decoded from the front of the bytes a terminal sent.
struct KeyDecoding {
  Key key;
  std::size_t used = 0;  // 0: the bytes are the start of a longer sequence
};

// Decodes the first key of `bytes` (not empty) as xterm, VT220, rxvt and the
// Linux console send them: CSI and SS3 sequences, DEL as Backspace, UTF-8
// characters turned into their code-page byte. While `moreMayFollow`, an
// unfinished sequence or character asks for more bytes (used == 0); without
// it, what is there is decided at once (a lone ESC is the Escape key).
KeyDecoding decodeTerminalKey(std::string_view bytes, bool moreMayFollow);

// The answer being typed: at most 255 characters, a cursor in 0..length and
// the insert flag. Every answer starts empty, cursor 0, overwriting.
struct AnswerLine {
  Text text;
  int cursor = 0;
  bool insert = false;
};

enum class EditOutcome {
  editing,      // the key was applied (possibly changing nothing)
  bell,         // the key was refused; the answer is unchanged
  finished,     // Enter
  interrupted,  // the break key
};

// What one key does to the answer (text, cursor, insert flag): the editing
// keys, a character written (inserted or over the cursor, refused beyond 255
// characters), Enter and the break key as outcomes. Shows nothing.
EditOutcome applyKey(AnswerLine& line, Key key);

// The text answer rule: leading blanks, tabs and LFs skipped; a quoted answer
// runs to the closing quote; otherwise to the first comma, trailing blanks
// removed. Returns false when the answer is unusable (a comma outside quotes,
// anything but blanks after the closing quote).
bool takeTextAnswer(std::string_view line, Text& answer);

}  // namespace tavrin
