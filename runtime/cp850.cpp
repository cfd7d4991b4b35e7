/*
 * Spells code page 850 bytes in UTF-8, one at a time, and whole texts by the same step.
 */
#include "runtime/cp850.h"

namespace tavrin {

void appendUtf8OfCp850(std::string& out, unsigned char byte) {
  char32_t code = cp850ToUnicode(byte);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Byte 0x81 has the code 0xFC, which gives 0xC0 | 3 and 0x80 | 0x3C: C3 BC.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Three bytes are enough, as the table's highest code is 0x25A0.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string cp850ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8OfCp850(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace tavrin
