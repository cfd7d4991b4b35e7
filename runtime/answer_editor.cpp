#include "runtime/answer_editor.h"

#include "runtime/cp850.h"

namespace tavrin {

namespace {

constexpr unsigned char kEsc = 0x1B;

Key keyOf(KeyKind kind) { return Key{kind, 0}; }

KeyDecoding decoded(KeyKind kind, std::size_t used) { return KeyDecoding{keyOf(kind), used}; }

bool isWordCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The longest escape sequence taken as one key; anything longer is garbage
// and is dropped as one unknown key.
constexpr std::size_t kLongestSequence = 32;

// The parameters of a CSI or SS3 sequence: "1;5" gives first 1, modifier 5.
struct SequenceParameters {
  int first = 0;  // 0 when absent
  int modifier = 1;
};

SequenceParameters parseParameters(std::string_view text) {
  SequenceParameters result;
  int values[2] = {0, 0};
  int index = 0;
  bool seen[2] = {false, false};
  for (char c : text) {
    if (c == ';') {
      if (++index > 1) break;
    } else if (c >= '0' && c <= '9') {
      if (values[index] < 1000) values[index] = values[index] * 10 + (c - '0');
      seen[index] = true;
    }
  }
  result.first = values[0];
  if (seen[1]) result.modifier = values[1];
  return result;
}

bool hasControl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }

// A cursor key by its letter (CSI or SS3 final byte), with or without Ctrl.
Key cursorKey(char letter, bool control) {
  switch (letter) {
    case 'C':
      return keyOf(control ? KeyKind::wordRight : KeyKind::right);
    case 'D':
      return keyOf(control ? KeyKind::wordLeft : KeyKind::left);
    case 'H':
      return keyOf(control ? KeyKind::unknown : KeyKind::home);
    case 'F':
      return keyOf(control ? KeyKind::deleteToEnd : KeyKind::end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return keyOf(KeyKind::ignored);  // F1 to F4
    default:
      return keyOf(KeyKind::unknown);  // Up, Down, keypad 5, Shift+Tab, ...
  }
}

// The VT220 editing and function keys, ESC [ n ~ (rxvt: ^ with Ctrl, $ with
// Shift, @ with both).
Key numberedKey(int number, bool control) {
  switch (number) {
    case 1:
    case 7:
      return keyOf(control ? KeyKind::unknown : KeyKind::home);
    case 4:
    case 8:
      return keyOf(control ? KeyKind::deleteToEnd : KeyKind::end);
    case 2:
      return keyOf(control ? KeyKind::unknown : KeyKind::insert);
    case 3:
      return keyOf(control ? KeyKind::unknown : KeyKind::deleteKey);
    default:
      break;
  }
  if ((number >= 11 && number <= 15) || (number >= 17 && number <= 21) ||
      (number >= 23 && number <= 26) || (number >= 28 && number <= 29) ||
      (number >= 31 && number <= 34))
    return keyOf(KeyKind::ignored);  // F1 to F20
  return keyOf(KeyKind::unknown);    // Page Up, Page Down, ...
}

// ESC [ ...: bytes[0] is ESC, bytes[1] is '['.
KeyDecoding decodeCsi(std::string_view bytes, bool moreMayFollow) {
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3)
      return moreMayFollow ? decoded(KeyKind::unknown, 0) : decoded(KeyKind::unknown, 3);
    return decoded(KeyKind::ignored, 4);
  }
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i >= kLongestSequence) return decoded(KeyKind::unknown, i);
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
      const SequenceParameters p = parseParameters(bytes.substr(2, i - 2));
      KeyDecoding result{keyOf(KeyKind::unknown), i + 1};
      if (c == '~' || c == '^' || c == '$' || c == '@') {
        result.key = numberedKey(p.first, c == '^' || c == '@' || hasControl(p.modifier));
      } else if (c == 'c' || c == 'd') {
        result.key = cursorKey(c == 'c' ? 'C' : 'D', false);  // rxvt's Shift+arrows
      } else {
        // xterm: ESC [ 1 ; 5 C; older ones: ESC [ 5 C.
        const int modifier = p.modifier != 1 ? p.modifier : (p.first > 1 ? p.first : 1);
        result.key = cursorKey(static_cast<char>(c), hasControl(modifier));
      }
      return result;
    }
    if (c >= 0x20 && c <= 0x3F) continue;  // other parameter and intermediate bytes
    return decoded(KeyKind::unknown, i);   // broken off: drop what came so far
  }
  return moreMayFollow ? decoded(KeyKind::unknown, 0) : decoded(KeyKind::unknown, bytes.size());
}

// ESC O ...: the cursor keys in application mode, F1 to F4, rxvt's
// Ctrl+arrows (ESC O c, ESC O d) and the application keypad.
KeyDecoding decodeSs3(std::string_view bytes, bool moreMayFollow) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i >= kLongestSequence) return decoded(KeyKind::unknown, i);
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c >= 0x40 && c <= 0x7E) {
      const SequenceParameters p = parseParameters(bytes.substr(2, i - 2));
      const int modifier = p.modifier != 1 ? p.modifier : (p.first > 1 ? p.first : 1);
      KeyDecoding result{keyOf(KeyKind::unknown), i + 1};
      if (c == 'c' || c == 'd') {
        result.key = cursorKey(c == 'c' ? 'C' : 'D', true);
      } else if (c == 'M') {
        result.key = keyOf(KeyKind::enter);
      } else if (c >= 'j' && c <= 'y') {
        result.key =
            Key{KeyKind::character, static_cast<unsigned char>("*+,-./0123456789"[c - 'j'])};
      } else {
        result.key = cursorKey(static_cast<char>(c), hasControl(modifier));
      }
      return result;
    }
    return decoded(KeyKind::unknown, i);
  }
  return moreMayFollow ? decoded(KeyKind::unknown, 0) : decoded(KeyKind::unknown, bytes.size());
}

KeyDecoding decodeEscape(std::string_view bytes, bool moreMayFollow) {
  if (bytes.size() == 1)
    return moreMayFollow ? decoded(KeyKind::escape, 0) : decoded(KeyKind::escape, 1);
  const unsigned char second = static_cast<unsigned char>(bytes[1]);
  if (second == '[') return decodeCsi(bytes, moreMayFollow);
  if (second == 'O') {
    if (bytes.size() == 2 && !moreMayFollow) return decoded(KeyKind::unknown, 2);  // Alt+O
    return decodeSs3(bytes, moreMayFollow);
  }
  if (second >= 0x20 && second <= 0x7E) return decoded(KeyKind::unknown, 2);  // Alt+key
  return decoded(KeyKind::escape, 1);  // Escape, then another key
}

// A UTF-8 character: its code-page byte, or the bell when it has none or
// the bytes are no proper UTF-8.
KeyDecoding decodeUtf8(std::string_view bytes, bool moreMayFollow) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return decoded(KeyKind::unknown, 1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size())
      return moreMayFollow ? decoded(KeyKind::unknown, 0) : decoded(KeyKind::unknown, i);
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    const unsigned char from = i == 1 ? low : 0x80;
    const unsigned char to = i == 1 ? high : 0xBF;
    if (next < from || next > to) return decoded(KeyKind::unknown, i);
    code = (code << 6) | (next & 0x3F);
  }
  const int byte = unicodeToCp850(code);
  if (byte < 0) return decoded(KeyKind::unknown, length);
  return KeyDecoding{Key{KeyKind::character, static_cast<unsigned char>(byte)}, length};
}

// Writes `count` copies of `c` at the cursor, inserting or overwriting; the
// bell when the answer would grow beyond its limit.
EditOutcome typeCharacters(AnswerLine& line, unsigned char c, int count) {
  const int length = static_cast<int>(line.text.size());
  const int newLength =
      line.insert ? length + count : (line.cursor + count > length ? line.cursor + count : length);
  if (newLength > kMaxAnswerLength) return EditOutcome::bell;
  const std::size_t at = static_cast<std::size_t>(line.cursor);
  const std::size_t n = static_cast<std::size_t>(count);
  if (line.insert)
    line.text.insert(at, n, static_cast<char>(c));
  else
    line.text.replace(at, n, n, static_cast<char>(c));
  line.cursor += count;
  return EditOutcome::editing;
}

}  // namespace

Key keyOfByte(unsigned char byte) {
  switch (byte) {
    case 0x02:
      return keyOf(KeyKind::wordLeft);  // Ctrl+B
    case 0x03:
      return keyOf(KeyKind::breakKey);  // Ctrl+C
    case 0x05:
      return keyOf(KeyKind::deleteToEnd);  // Ctrl+E
    case 0x06:
      return keyOf(KeyKind::wordRight);  // Ctrl+F
    case 0x08:
      return keyOf(KeyKind::backspace);  // Ctrl+H
    case 0x09:
      return keyOf(KeyKind::tab);  // Ctrl+I
    case 0x0A:
      return keyOf(KeyKind::ignored);  // a lone LF
    case 0x0B:
      return keyOf(KeyKind::home);  // Ctrl+K
    case 0x0D:
      return keyOf(KeyKind::enter);  // Ctrl+M
    case 0x0E:
      return keyOf(KeyKind::end);  // Ctrl+N
    case 0x12:
      return keyOf(KeyKind::insert);  // Ctrl+R
    case 0x14:
      return keyOf(KeyKind::ignored);  // Ctrl+T: there are no function-key labels
    case 0x15:
      return keyOf(KeyKind::escape);  // Ctrl+U
    case 0x1B:
      return keyOf(KeyKind::escape);
    case 0x1C:
      return keyOf(KeyKind::right);  // Ctrl+Backslash
    case 0x1D:
      return keyOf(KeyKind::left);  // Ctrl+]
    case 0x01:                      // Ctrl+A, D, O, P, Q, S, V to Z are typed as characters
    case 0x04:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
      return Key{KeyKind::character, byte};
    default:
      if (byte >= 0x20) return Key{KeyKind::character, byte};
      return keyOf(KeyKind::unknown);  // NUL, Ctrl+G, Ctrl+L, Ctrl+^, Ctrl+_
  }
}

KeyDecoding decodeTerminalKey(std::string_view bytes, bool moreMayFollow) {
  if (bytes.empty()) return decoded(KeyKind::unknown, 0);
  const unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == kEsc) return decodeEscape(bytes, moreMayFollow);
  if (first == 0x7F) return decoded(KeyKind::backspace, 1);
  if (first >= 0x80) return decodeUtf8(bytes, moreMayFollow);
  return KeyDecoding{keyOfByte(first), 1};
}

EditOutcome applyKey(AnswerLine& line, Key key) {
  const int length = static_cast<int>(line.text.size());
  switch (key.kind) {
    case KeyKind::character:
      return typeCharacters(line, key.byte, 1);
    case KeyKind::tab:
      return typeCharacters(line, ' ', 8 - line.cursor % 8);
    case KeyKind::backspace:
      if (line.cursor > 0) {
        --line.cursor;
        line.text.erase(static_cast<std::size_t>(line.cursor), 1);
      } else if (length > 0) {
        line.text.erase(0, 1);  // at the start it takes the character under the cursor
      }
      return EditOutcome::editing;
    case KeyKind::deleteKey:
      if (line.cursor < length) line.text.erase(static_cast<std::size_t>(line.cursor), 1);
      return EditOutcome::editing;
    case KeyKind::insert:
      line.insert = !line.insert;
      return EditOutcome::editing;
    case KeyKind::breakKey:
      return EditOutcome::interrupted;
    case KeyKind::ignored:
    case KeyKind::resized:
      return EditOutcome::editing;
    case KeyKind::unknown:
      return EditOutcome::bell;
    default:
      break;
  }
  // The moving keys, Escape and Enter leave insert mode first.
  line.insert = false;
  switch (key.kind) {
    case KeyKind::enter:
      return EditOutcome::finished;
    case KeyKind::left:
      if (line.cursor > 0) --line.cursor;
      return EditOutcome::editing;
    case KeyKind::right:
      if (line.cursor < length) {
        ++line.cursor;
        return EditOutcome::editing;
      }
      return typeCharacters(line, ' ', 1);  // at the end it appends a blank
    case KeyKind::home:
      line.cursor = 0;
      return EditOutcome::editing;
    case KeyKind::end:
      line.cursor = length;
      return EditOutcome::editing;
    case KeyKind::wordLeft: {
      int at = line.cursor;
      while (at > 0 && !isWordCharacter(static_cast<unsigned char>(line.text[at - 1]))) --at;
      while (at > 0 && isWordCharacter(static_cast<unsigned char>(line.text[at - 1]))) --at;
      line.cursor = at;
      return EditOutcome::editing;
    }
    case KeyKind::wordRight: {
      int at = line.cursor;
      while (at < length && isWordCharacter(static_cast<unsigned char>(line.text[at]))) ++at;
      while (at < length && !isWordCharacter(static_cast<unsigned char>(line.text[at]))) ++at;
      line.cursor = at;
      return EditOutcome::editing;
    }
    case KeyKind::deleteToEnd:
      line.text.erase(static_cast<std::size_t>(line.cursor));
      return EditOutcome::editing;
    case KeyKind::escape:
      line.text.clear();
      line.cursor = 0;
      return EditOutcome::editing;
    default:
      return EditOutcome::bell;
  }
}

bool takeTextAnswer(std::string_view line, Text& answer) {
  auto isLeadingBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t at = 0;
  while (at < line.size() && isLeadingBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '"') {
    const std::size_t start = at + 1;
    std::size_t close = line.find('"', start);
    if (close == std::string_view::npos) {
      answer = Text(line.substr(start));
      return true;
    }
    for (std::size_t rest = close + 1; rest < line.size(); ++rest)
      if (!isLeadingBlank(line[rest])) return false;  // a second answer after the quoted one
    answer = Text(line.substr(start, close - start));
    return true;
  }
  const std::size_t comma = line.find(',', at);
  if (comma != std::string_view::npos) return false;  // a comma would start a second answer
  std::size_t end = line.size();
  while (end > at && line[end - 1] == ' ') --end;
  answer = Text(line.substr(at, end - at));
  return true;
}

}  // namespace tavrin
