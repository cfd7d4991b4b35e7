// Beside the arguments of Windows: the arguments of a command line given as
// text, for the tests of the program's own reading of the console's line.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/arguments.h"

namespace tavrin {

// What programArguments gives for the command line `line`: its words by
// splitCommandLine, each in UTF-8, a pattern of names marked by
// isNamePattern. Raises nothing but std::bad_alloc.
std::vector<ProgramArgument> argumentsOfCommandLine(std::u16string_view line);

}  // namespace tavrin
