// Text operations that only the tests need: the lowering of a line, the plain
// rule that the line scanner's keyword test equals (the program itself never
// lowers a line), and the comparison of two texts.
#pragma once

#include <string_view>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace tavrin {

// A-Z and the accented capitals of the code page turned to lower case.
// Raises 14 when the memory for the copy runs out.
Text lowerText(std::string_view text, CallSite where = CallSite::current());
// The byte lowerText gives for one byte. Raises nothing.
unsigned char lowerByte(unsigned char byte);

// Whether two texts hold the same characters. Raises nothing.
bool textEquals(std::string_view a, std::string_view b);

}  // namespace tavrin
