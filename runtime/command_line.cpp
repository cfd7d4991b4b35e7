// The command line's words, their UTF-8 and the names a pattern matches.
#include "runtime/command_line.h"

#include <algorithm>

#include "runtime/cp850.h"

namespace tavrin {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isWildcard(char16_t c) { return c == u'*' || c == u'?'; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The units one character takes at `at`: two for a surrogate pair.
std::size_t characterUnits(std::u16string_view text, std::size_t at) {
  // The bound is tested before the next unit is read, so a high surrogate at the very end counts
  // as one unit. Steps by this count therefore never pass the end of the text.
  return isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]) ? 2 : 1;
}

}  // namespace

std::vector<CommandLineWord> splitCommandLine(std::u16string_view line) {
  std::vector<CommandLineWord> words;
  std::size_t at = 0;
  const auto end = line.size();

  // The program's name: quotes toggle, nothing else is special.
  CommandLineWord program;
  // Backslashes escape nothing here, so the name `"C:\dir\"` ends at its second quote. A quote
  // left open takes the rest of the line.
  for (bool quoted = false; at < end && (quoted || !isBlank(line[at])); ++at) {
    if (line[at] == u'"')
      quoted = !quoted;
    else
      program.text += line[at];
  }
  // Pushed even when empty: the result has at least one word, which argumentsOfCommandLine needs
  // for its call of front().
  words.push_back(std::move(program));

  for (;;) {
    while (at < end && isBlank(line[at])) ++at;
    if (at == end) break;
    CommandLineWord word;
    bool quoted = false;
    while (at < end && (quoted || !isBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < end && line[at] == u'\\') ++backslashes, ++at;
      if (at < end && line[at] == u'"') {
        // Three backslashes before a quote: 3 / 2 gives one backslash, and the odd one left over
        // makes the quote plain text.
        word.text.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          word.text += u'"';
        } else if (quoted && at + 1 < end && line[at + 1] == u'"') {
          word.text += u'"';
          // Passes the first quote of the pair; the step shared by all three cases passes the
          // second. `"a""b"` gives `a"b`.
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
        continue;
      }
      word.text.append(backslashes, u'\\');
      // The run of backslashes may have moved to the end or to a separating blank since the loop's
      // test. Without this check the next lines would read past the line or take the blank into
      // the word.
      if (at == end || (!quoted && isBlank(line[at]))) break;
      if (quoted && isWildcard(line[at])) word.wildcardQuoted = true;
      word.text += line[at];
      ++at;
    }
    // A word of `""` alone arrives here empty and is kept as an empty argument.
    words.push_back(std::move(word));
  }
  return words;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t c = text[at];
    if (characterUnits(text, at) == 2) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
      ++at;
    } else if (isHighSurrogate(text[at]) || isLowSurrogate(text[at])) {
      c = 0xFFFD;
    }
    char utf8[4];
    bytes.append(utf8, utf8Of(c, utf8));
  }
  return bytes;
}

namespace {

template <typename Char>
std::size_t namePartOf(std::basic_string_view<Char> path) {
  // `at` stands one behind the unit looked at, so it is already the start of the name: 5 for
  // `C:\a\*.txt`. A path ending in a separator gives its full length, an empty name.
  for (std::size_t at = path.size(); at > 0; --at)
    if (path[at - 1] == Char('\\') || path[at - 1] == Char('/')) return at;
  return path.size() >= 2 && path[1] == Char(':') ? 2 : 0;
}

}  // namespace

std::size_t namePartStart(std::u16string_view path) { return namePartOf(path); }
std::size_t namePartStart(std::string_view path) { return namePartOf(path); }

bool isNamePattern(const CommandLineWord& word) {
  if (word.wildcardQuoted) return false;
  const std::u16string_view text = word.text;
  return std::any_of(text.begin() + static_cast<long>(namePartStart(text)), text.end(), isWildcard);
}

bool matchesPattern(std::u16string_view pattern, std::u16string_view name) {
  // The greedy walk with one backtrack point, the last `*`: a later `*`
  // only ever needs the earliest match of what lies between.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == u'?') {
      ++p;
      n += characterUnits(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      // The last `*` takes one more character and the rest is tried again. `*AB` on `AAB`: B fails
      // on the second A, the star takes the first A, then AB matches.
      p = starP;
      starN += characterUnits(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Pattern left over needs characters the name lacks: `A?` does not match `A`.
  return p == pattern.size();
}

std::vector<std::u16string> matchingNames(std::u16string_view upperPattern,
                                          std::vector<DirectoryName> listing) {
  std::erase_if(listing, [upperPattern](const DirectoryName& entry) {
    return entry.hidden || entry.name == u"." || entry.name == u".." ||
           !matchesPattern(upperPattern, entry.upper);
  });
  std::sort(listing.begin(), listing.end(), [](const DirectoryName& a, const DirectoryName& b) {
    // Names differing only in case, such as `a` and `A`, tie on the upper form; the stored name
    // then settles their order, whatever order the listing came in.
    return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
  });
  std::vector<std::u16string> names;
  names.reserve(listing.size());
  for (DirectoryName& entry : listing) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace tavrin
