#include "runtime/cp850.h"

namespace tavrin {

void appendUtf8OfCp850(std::string& out, unsigned char byte) {
  char bytes[4];
  out.append(bytes, utf8Of(cp850ToUnicode(byte), bytes));
}

std::string cp850ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8OfCp850(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace tavrin
