// The program's arguments as byte strings, as the user typed them: on
// POSIX the words the shell handed over (its patterns of names expanded
// already); on Windows the console's own line of UTF-16, split by the rules
// of the Windows C runtime and given in UTF-8, the spelling of names the
// disk takes (runtime/arguments_windows.cpp). The shell of Windows expands
// no `*` and `?`: the program asks for the names of a pattern itself.
#pragma once

#include <string>
#include <vector>

namespace tavrin {

struct ProgramArgument {
  std::string text;
  // Stands for the names that match it (Windows only: the last part of the
  // name holds a `*` or `?` that no quote protected). Never set on POSIX.
  bool namePattern = false;
};

// The program's arguments, its own name first: on POSIX argv as it is; on
// Windows GetCommandLineW split by runtime/command_line.h (argc and argv are
// then left aside). Shows nothing, raises nothing but std::bad_alloc.
std::vector<ProgramArgument> programArguments(int argc, char** argv);

// The names an argument stands for: an argument that is no pattern, or whose
// pattern matches no name, itself (as a POSIX shell keeps a pattern without
// matches); otherwise each matching name of its directory (hidden names,
// `.` and `..` left out) in Windows' letter-case rule, behind the directory
// part as typed, in the order of runtime/command_line.h's matchingNames.
// Reads the directory; raises nothing but std::bad_alloc (a directory that
// cannot be read matches no name).
std::vector<std::string> namesOfArgument(const ProgramArgument& argument);

}  // namespace tavrin
