// The number texts as their rules are written, for tests only: the text of
// a Single from the 16 digits snprintf gives of its exact value, and the
// reading of a number character by character with its value from strtod.
#pragma once

#include <string_view>

#include "runtime/text.h"

namespace tavrin::plain {

// singleToText by its rule. Raises nothing.
Text singleToText(float value);
// textToNumber by its rule. Raises 6 and 13 as the program's reading does.
double textToNumber(std::string_view text);
// The same, with the count of characters the reading took: the leading
// blanks, the number with the blanks inside and after it, its type mark.
double textToNumber(std::string_view text, std::size_t& used);

}  // namespace tavrin::plain
