// Arbitrary key byte streams through the key decoder and the answer editor:
// the answer never grows beyond 255 characters and the cursor stays inside
// it. The first byte chooses a terminal keyboard (even) or a redirected one
// (odd); at a terminal an unfinished sequence is decided as after the wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/answer_editor.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkLine(const tavrin::AnswerLine& line) {
  check(line.text.size() <= static_cast<std::size_t>(tavrin::kMaxAnswerLength));
  check(line.cursor >= 0 && static_cast<std::size_t>(line.cursor) <= line.text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool terminal = (data[0] & 1) == 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tavrin::AnswerLine line;
  while (!bytes.empty()) {
    tavrin::KeyDecoding decoding;
    if (terminal) {
      decoding = tavrin::decodeTerminalKey(bytes, true);
      check(decoding.used <= bytes.size());
      if (decoding.used == 0) decoding = tavrin::decodeTerminalKey(bytes, false);
      check(decoding.used > 0 && decoding.used <= bytes.size());
    } else {
      decoding = {tavrin::keyOfByte(static_cast<unsigned char>(bytes[0])), 1};
    }
    bytes.remove_prefix(decoding.used);
    const tavrin::AnswerLine before = line;
    const tavrin::EditOutcome outcome = tavrin::applyKey(line, decoding.key);
    checkLine(line);
    if (outcome == tavrin::EditOutcome::bell) check(line.text == before.text);
    if (outcome == tavrin::EditOutcome::finished || outcome == tavrin::EditOutcome::interrupted) {
      tavrin::Text answer;
      tavrin::takeTextAnswer(line.text, answer);
      check(answer.size() <= line.text.size());
      line = tavrin::AnswerLine();
    }
  }
  return 0;
}
