// The rules of the Windows command line as the program reads it: the words
// with their quotes and backslashes, the wildcards a quote protects, UTF-16
// in UTF-8, and the names a pattern matches. Built for Linux and for Windows
// (run there under Wine).
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// One word as the split should give it, with its quotes already removed. wildcardQuoted is true
// only when a * or ? itself stood between quotes: "a b"\*.SCA has a quoted part, but its star lies
// outside, so the flag stays false.
struct Word {
  std::u16string text;
  bool wildcardQuoted;
};

// The first word has rules of its own: an empty line still gives one empty word, and a leading
// blank ends the name at once, so " p" gives "" and "p". In further words backslashes count only
// before a quote: an even run is halved and the quote toggles, an odd run is halved and the quote
// is kept as text, so a\\\"b becomes a\"b. A doubled quote inside quotes gives one quote; outside
// them it opens and closes, adding nothing.
TEST(CommandLine, SplitsAsTheWindowsRuntime) {
  const struct {
    std::u16string line;
    std::vector<Word> words;
  } kCases[] = {
      {u"p a b", {{u"p", false}, {u"a", false}, {u"b", false}}},
      {u"", {{u"", false}}},
      {u"   ", {{u"", false}}},
      {u" p", {{u"", false}, {u"p", false}}},
      {u"p \t a\t\tb  ", {{u"p", false}, {u"a", false}, {u"b", false}}},
      // The program's name: quotes toggle, backslashes stay as they are.
      {uR"("C:\Program Files\tavrin-batch.exe" -n 1)",
       {{uR"(C:\Program Files\tavrin-batch.exe)", false}, {u"-n", false}, {u"1", false}}},
      {uR"("C:\dir\"x y)", {{uR"(C:\dir\x)", false}, {u"y", false}}},
      {uR"(C:\x\"y z)", {{uR"(C:\x\y z)", false}}},
      {uR"("p q"r s)", {{u"p qr", false}, {u"s", false}}},
      // Quotes and backslashes of the further words.
      {uR"(p "a b" c)", {{u"p", false}, {u"a b", false}, {u"c", false}}},
      {uR"(p a\\"b c")", {{u"p", false}, {uR"(a\b c)", false}}},
      {uR"(p a\\\"b)", {{u"p", false}, {uR"(a\"b)", false}}},
      {uR"(p a\\\\"b")", {{u"p", false}, {uR"(a\\b)", false}}},
      {uR"(p a\b\\c\)", {{u"p", false}, {uR"(a\b\\c\)", false}}},
      {uR"(p "a\"b")", {{u"p", false}, {uR"(a"b)", false}}},
      {uR"(p \\"x y\\")", {{u"p", false}, {uR"(\x y\)", false}}},
      {uR"(p "C:\Meine Szenerie\\" x)",
       {{u"p", false}, {uR"(C:\Meine Szenerie\)", false}, {u"x", false}}},
      {uR"(p "a""b")", {{u"p", false}, {uR"(a"b)", false}}},
      {uR"(p """")", {{u"p", false}, {uR"(")", false}}},
      {uR"(p a""b)", {{u"p", false}, {u"ab", false}}},
      {uR"(p "" "")", {{u"p", false}, {u"", false}, {u"", false}}},
      {uR"(p "open end)", {{u"p", false}, {u"open end", false}}},
      // A wildcard between quotes marks the word as meant as written.
      {uR"(p "*.SCA" *.SCA "a b"\*.SCA a"?")",
       {{u"p", false},
        {u"*.SCA", true},
        {u"*.SCA", false},
        {uR"(a b\*.SCA)", false},
        {u"a?", true}}},
      {uR"(p -o "out*" x)", {{u"p", false}, {u"-o", false}, {u"out*", true}, {u"x", false}}},
      {u"p M\u00fcller.SCA \U0001F600",
       {{u"p", false}, {u"M\u00fcller.SCA", false}, {u"\U0001F600", false}}},
  };
  for (const auto& c : kCases) {
    const std::vector<CommandLineWord> got = splitCommandLine(c.line);
    // This must stop the test on a mismatch, because the loop runs to got.size() and would index
    // past the end of c.words if the split gave more words than wanted.
    ASSERT_EQ(got.size(), c.words.size()) << utf16ToUtf8(c.line);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.words[i].text) << utf16ToUtf8(c.line) << " word " << i;
      EXPECT_EQ(got[i].wildcardQuoted, c.words[i].wildcardQuoted)
          << utf16ToUtf8(c.line) << " word " << i;
    }
  }
}

// A word is a pattern when its last part holds a wildcard that no quote protects. The star in
// sub*\A.SCA belongs to a directory, so that word is taken as written.
TEST(CommandLine, PatternsOfNamesInTheLastPartOnly) {
  const struct {
    std::u16string text;
    bool quoted;
    bool pattern;
  } kCases[] = {
      {u"*.SCA", false, true},   {uR"(sub\*.SCA)", false, true},  {u"sub/a?.sca", false, true},
      {u"C:*.SCA", false, true}, {uR"(C:\x\?.SCA)", false, true}, {uR"(sub*\A.SCA)", false, false},
      {u"A.SCA", false, false},  {u"*.SCA", true, false},         {u"C:", false, false},
      {u"", false, false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(isNamePattern({c.text, c.quoted}), c.pattern) << utf16ToUtf8(c.text);
  // The result is the index just after the last backslash, slash or colon, and 0 without one. In
  // C:\a\b.SCA the last backslash is at 4, giving 5; in C:b.SCA the colon at 1 gives 2.
  EXPECT_EQ(namePartStart(std::string_view(R"(C:\a\b.SCA)")), 5u);
  EXPECT_EQ(namePartStart(std::string_view("C:b.SCA")), 2u);
  EXPECT_EQ(namePartStart(std::string_view("a/b")), 2u);
  EXPECT_EQ(namePartStart(std::string_view("b")), 0u);
}

// The texts sit at the edges where the byte count changes: U+07FF takes two bytes, U+0800 and
// U+FFFF three, and characters from surrogate pairs four. A lone surrogate must not swallow the
// unit after it: in D83D D83D DE00 the first becomes U+FFFD and the other two still join to
// U+1F600.
TEST(CommandLine, Utf16InUtf8) {
  const struct {
    std::u16string text;
    std::string bytes;
  } kCases[] = {
      {u"A.SCA", "A.SCA"},
      {u"M\u00fcller", "M\xc3\xbcller"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      // A surrogate without its partner is no character: U+FFFD in its place.
      {std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd"},
      {std::u16string(1, char16_t(0xDE00)) + u"x", "\xef\xbf\xbdx"},
      {std::u16string{char16_t(0xD83D), u'x'}, "\xef\xbf\xbdx"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  // Comparing whole std::string objects includes their lengths, so the text of a single zero unit
  // has to give one zero byte, not an empty result.
  for (const auto& c : kCases) EXPECT_EQ(utf16ToUtf8(c.text), c.bytes);
}

TEST(CommandLine, MatchesPatterns) {
  const struct {
    std::u16string pattern, name;
    bool matches;
  } kCases[] = {
      {u"*.SCA", u"A.SCA", true},
      {u"*.SCA", u"X.SCAX", false},
      {u"*.SCA", u".SCA", true},
      {u"*.SCA", u"SCA", false},
      {u"*.SCA", u"A.SCA.SCA", true},
      {u"*.SCA", u"M\u00dcLLER.SCA", true},
      {u"?.SCA", u"A.SCA", true},
      {u"?.SCA", u"AB.SCA", false},
      {u"?.SCA", u".SCA", false},
      {u"?.SCA", u"\U0001F600.SCA", true},
      {u"A?C", u"A\U0001F600C", true},
      {u"A??C", u"A\U0001F600C", false},
      {u"*X", u"\U0001F600X", true},
      {u"*", u"", true},
      {u"?", u"", false},
      {u"", u"", true},
      {u"", u"A", false},
      {u"**", u"X", true},
      {u"A*B*C", u"AXBXC", true},
      {u"A*B*C", u"ABC", true},
      {u"A*B*C", u"AXBXCX", false},
      {u"*A*A", u"AAAXA", true},
      {u"*A*A", u"AAAX", false},
      {u"*.*", u"README", false},
      {u"*.*", u"A.B", true},
      {u"TAV*.SC?", u"TAVRIN.SCA", true},
      {u"TAV*.SC?", u"TAVRIN.SC", false},
      {u"M\u00dcLLER.SCA", u"M\u00dcLLER.SCA", true},
      {u"MULLER.SCA", u"M\u00dcLLER.SCA", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches)
        << utf16ToUtf8(c.pattern) << " against " << utf16ToUtf8(c.name);
}

TEST(CommandLine, MatchingNamesInTheOrderOfTheirCapitals) {
  // Each entry holds the name, its capitals and a mark that keeps it out of the results, as
  // Hidden.SCA shows. a.sca is listed before A.SCA on purpose of the order check below.
  const std::vector<DirectoryName> listing = {
      {u".", u".", false},
      {u"..", u"..", false},
      {u"_z.sca", u"_Z.SCA", false},
      {u"C.SCA", u"C.SCA", false},
      {u"b.sca", u"B.SCA", false},
      {u"X.SCAX", u"X.SCAX", false},
      {u"M\u00fcller.SCA", u"M\u00dcLLER.SCA", false},
      {u"Hidden.SCA", u"HIDDEN.SCA", true},
      {u"a.sca", u"A.SCA", false},
      {u"A.SCA", u"A.SCA", false},
  };
  // Patterns are held against the capitals, but the names come back as written. Sorting by
  // capitals puts b.sca before C.SCA, and _z.sca last since '_' follows the capital letters. a.sca
  // and A.SCA have equal capitals, so the names themselves decide, 'A' before 'a'.
  EXPECT_EQ(matchingNames(u"*.SCA", listing),
            (std::vector<std::u16string>{u"A.SCA", u"a.sca", u"b.sca", u"C.SCA", u"M\u00fcller.SCA",
                                         u"_z.sca"}));
  EXPECT_EQ(matchingNames(u"*", listing),
            (std::vector<std::u16string>{u"A.SCA", u"a.sca", u"b.sca", u"C.SCA", u"M\u00fcller.SCA",
                                         u"X.SCAX", u"_z.sca"}));
  // The directory entries . and .. would fit this pattern, yet they are left out.
  EXPECT_EQ(matchingNames(u".*", listing), std::vector<std::u16string>{});
  // A pattern without a match gives an empty list, not the pattern itself.
  EXPECT_EQ(matchingNames(u"*.TXT", listing), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace tavrin
