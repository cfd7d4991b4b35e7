// The command line of a Windows program, read by the program itself: the
// one line of UTF-16 the console typed, split into its words by the rules of
// the Windows C runtime, each word in UTF-8, and the wildcards of a file name
// matched against a directory's names. Pure rules, the same on every system;
// the calls that fetch the line, list a directory and upper-case a name are
// in runtime/arguments_windows.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// One word of the command line, its quotes and escapes taken away.
struct CommandLineWord {
  std::u16string text;
  // A `*` or `?` of the word stood between double quotes: the word is meant
  // as written, never as a pattern of names.
  bool wildcardQuoted = false;
};

// The words of a command line, the program's name first (as argv gives
// them). The program's name runs to the first blank or tab outside double
// quotes, its quotes taken away and its backslashes kept. Every further word:
// blanks and tabs outside quotes separate words; `"` begins or ends a quoted
// part; 2n backslashes before a `"` give n backslashes and the quote its
// meaning, 2n+1 give n backslashes and a plain `"`; other backslashes stay;
// `""` within a quoted part gives a plain `"` and the part goes on. A line of
// blanks only gives the program's name alone (empty). Shows nothing, raises
// nothing but std::bad_alloc.
std::vector<CommandLineWord> splitCommandLine(std::u16string_view line);

// UTF-16 in UTF-8. A surrogate without its partner (a name Windows allows,
// no character) becomes U+FFFD, as the system's own conversion writes it.
std::string utf16ToUtf8(std::u16string_view text);

// Where the last part of a path begins: after its last `\` or `/`, or after
// the drive's colon of `C:NAME`; 0 when the path is a name alone.
std::size_t namePartStart(std::u16string_view path);
std::size_t namePartStart(std::string_view path);

// Whether the word stands for the names that match it: its last part holds a
// `*` or `?`, and none of its wildcards stood between quotes.
bool isNamePattern(const CommandLineWord& word);

// Whether `name` matches `pattern`: `*` stands for any characters (none
// too), `?` for exactly one (a surrogate pair is one), every other unit for
// itself. Both are compared as given: the caller hands both in one letter
// case. No rule of DOS: `*.*` needs a dot in the name.
bool matchesPattern(std::u16string_view pattern, std::u16string_view name);

// A name of a directory as the listing gives it.
struct DirectoryName {
  std::u16string name;   // as stored
  std::u16string upper;  // upper-cased by the system's rule of file names
  bool hidden = false;   // marked hidden or a file of the system
};

// The names of the listing whose upper-case form matches `upperPattern`,
// `.`, `..` and hidden ones left out, in the order of their upper-case
// forms, unit by unit (ties by the names as stored): the order in which NTFS
// keeps a directory and `dir` lists it.
std::vector<std::u16string> matchingNames(std::u16string_view upperPattern,
                                          std::vector<DirectoryName> listing);

}  // namespace tavrin
