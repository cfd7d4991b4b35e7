// Arbitrary bytes as a text through the reading rule of numbers: it must
// never crash, and the only errors it may raise are 6 and 13.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const tavrin::NumberReading reading = tavrin::readLeadingNumber(text);
    if (reading.used > size) std::abort();
    if (tavrin::textToNumber(text) != reading.value) std::abort();  // the same reading both ways
  } catch (const tavrin::RunTimeError& error) {
    if (error.number != 6 && error.number != 13) std::abort();
  }
  try {
    float value = 0;
    tavrin::readNumberAnswer(text, value);
  } catch (const tavrin::RunTimeError& error) {
    if (error.number != 6 && error.number != 13) std::abort();
  }
  return 0;
}
