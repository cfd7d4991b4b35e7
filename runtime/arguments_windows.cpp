// The arguments on Windows: the console hands the program one line of
// UTF-16, and cmd expands no `*` or `?`; the program splits the line and
// finds the names of a pattern itself (runtime/command_line.h holds the
// rules, this file the calls: the line, a directory's names, the letter
// case of the file system).
#include "runtime/arguments_windows.h"

#include <windows.h>

#include "runtime/command_line.h"

namespace tavrin {

namespace {

const wchar_t* wide(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

// A name in upper case by the rule of file names: the invariant one, unit
// for unit, never the user's language.
std::u16string upperOf(std::u16string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide(text), length,
                                     nullptr, 0, nullptr, nullptr, 0);
  if (needed <= 0) return std::u16string(text);
  std::u16string upper(static_cast<std::size_t>(needed), u'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide(text), length,
                  reinterpret_cast<wchar_t*>(upper.data()), needed, nullptr, nullptr, 0);
  return upper;
}

// UTF-8 back in UTF-16: the program's arguments were made so, so every
// byte of them converts.
std::u16string utf16Of(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  std::u16string text(static_cast<std::size_t>(needed > 0 ? needed : 0), u'\0');
  if (needed > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()),
                          needed);
  return text;
}

// Every name of the directory `directory` (as typed: empty, `C:` or ending
// in a separator), with its upper-case form and whether it is hidden. A
// directory that cannot be read has no names.
std::vector<DirectoryName> listDirectory(const std::u16string& directory) {
  std::vector<DirectoryName> listing;
  const std::u16string all = directory + u"*";
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide(all), &found);
  if (search == INVALID_HANDLE_VALUE) return listing;
  do {
    const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
    const bool hidden =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    listing.push_back({name, upperOf(name), hidden});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return listing;
}

}  // namespace

std::vector<ProgramArgument> argumentsOfCommandLine(std::u16string_view line) {
  std::vector<ProgramArgument> arguments;
  for (const CommandLineWord& word : splitCommandLine(line))
    arguments.push_back({utf16ToUtf8(word.text), isNamePattern(word)});
  arguments.front().namePattern = false;  // the program's own name
  return arguments;
}

std::vector<ProgramArgument> programArguments(int, char**) {
  return argumentsOfCommandLine(reinterpret_cast<const char16_t*>(::GetCommandLineW()));
}

std::vector<std::string> namesOfArgument(const ProgramArgument& argument) {
  if (!argument.namePattern) return {argument.text};
  const std::string_view text = argument.text;
  const std::string_view directory = text.substr(0, namePartStart(text));
  const std::u16string pattern = upperOf(utf16Of(text.substr(directory.size())));
  const std::vector<std::u16string> names =
      matchingNames(pattern, listDirectory(utf16Of(directory)));
  if (names.empty()) return {argument.text};
  std::vector<std::string> expanded;
  expanded.reserve(names.size());
  for (const std::u16string& name : names)
    expanded.push_back(std::string(directory) + utf16ToUtf8(name));
  return expanded;
}

}  // namespace tavrin
