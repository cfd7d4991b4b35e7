// The screen's output: the buffer a signal handler can still write out, the
// code page's characters as the symbols of a DOS screen in UTF-8, and the
// escape sequences listed at the top of runtime/terminal.cpp, and the note
// of a resize. The bytes go out through the platform's writeScreenBytes.
#include "runtime/terminal_screen.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string_view>

#include "runtime/cp850.h"
#include "runtime/terminal.h"

namespace tavrin {

namespace {

// The output buffer. Bytes are stored before the length grows, so a signal
// handler always sees complete bytes.
constexpr std::size_t kOutputSize = 16384;
char gOutput[kOutputSize];
volatile std::sig_atomic_t gOutputLength = 0;
volatile std::sig_atomic_t gFlushing = 0;

// Set by the signal of a resize (or the console's event of one), taken by
// the console.
volatile std::sig_atomic_t gScreenResized = 0;

// When the output was last written, by screenClockMs.
long long gLastFlushMs = 0;

// The symbols of a DOS screen for the control bytes 0x00 to 0x1F.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDeleteGlyph = 0x2302;

void outputByte(char byte) {
  if (static_cast<std::size_t>(gOutputLength) >= kOutputSize) flushOutput();
  gOutput[gOutputLength] = byte;
  std::atomic_signal_fence(std::memory_order_release);
  gOutputLength = gOutputLength + 1;
}

void outputCodePoint(char32_t code) {
  char bytes[4];
  const std::size_t count = utf8Of(code, bytes);
  for (std::size_t i = 0; i < count; ++i) outputByte(bytes[i]);
}

void outputSequence(int count, char final) {
  char text[16];
  std::size_t length = 0;
  text[length++] = '\x1b';
  text[length++] = '[';
  char digits[8];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count > 0 && n < sizeof digits);
  while (n > 0) text[length++] = digits[--n];
  text[length++] = final;
  outputBytes(std::string_view(text, length));
}

}  // namespace

void outputBytes(std::string_view bytes) {
  for (char c : bytes) outputByte(c);
}

void flushOutput() {
  gLastFlushMs = screenClockMs();
  if (gOutputLength == 0) return;
  gFlushing = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writeScreenBytes(gOutput, static_cast<std::size_t>(gOutputLength));
  gOutputLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gFlushing = 0;
}

void flushOutputIfStale() {
  constexpr long long kStaleMs = 100;
  if (gOutputLength != 0 && screenClockMs() - gLastFlushMs >= kStaleMs) flushOutput();
}

void flushOutputFromSignal() {
  if (gFlushing) return;
  const std::size_t length = static_cast<std::size_t>(gOutputLength);
  std::atomic_signal_fence(std::memory_order_acquire);
  gFlushing = 1;
  writeScreenBytes(gOutput, length);
  gOutputLength = 0;
  gFlushing = 0;
}

void outputLineEndFromSignal() {
  flushOutputFromSignal();
  writeScreenBytes("\r\n", 2);
}

void outputScreenCharacter(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F)
    outputByte(static_cast<char>(byte));
  else if (byte < 0x20)
    outputCodePoint(kControlGlyphs[byte]);
  else if (byte == 0x7F)
    outputCodePoint(kDeleteGlyph);
  else
    outputCodePoint(cp850ToUnicode(byte));
}

void outputLineEnd() { outputBytes("\r\n"); }

void outputBell() { outputByte('\a'); }

void outputClearScreen() { outputBytes("\x1b[H\x1b[2J"); }

void outputClearToEnd() { outputBytes("\x1b[J"); }

void outputCursorUp(int rows) {
  if (rows > 0) outputSequence(rows, 'A');
}

void outputCursorRight(int columns) {
  if (columns > 0) outputSequence(columns, 'C');
}

void outputCursorLeft(int columns) {
  if (columns <= 0) return;
  if (columns <= 3) {
    while (columns-- > 0) outputByte('\b');  // shorter than the sequence
  } else {
    outputSequence(columns, 'D');
  }
}

void noteScreenResizedFromSignal() { gScreenResized = 1; }

bool screenResizeNoted() { return gScreenResized != 0; }

bool takeScreenResized() {
  if (!gScreenResized) return false;
  gScreenResized = 0;
  return true;
}

}  // namespace tavrin
