// The arguments on POSIX: the shell has split the line and expanded its
// patterns, so argv is taken as it is.
#include "runtime/arguments.h"

namespace tavrin {

std::vector<ProgramArgument> programArguments(int argc, char** argv) {
  std::vector<ProgramArgument> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back({argv[i], false});
  return arguments;
}

std::vector<std::string> namesOfArgument(const ProgramArgument& argument) {
  return {argument.text};
}

}  // namespace tavrin
