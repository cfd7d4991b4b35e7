// The statement words: which words of a line matter to the chain and what
// each one means for it. Everything that names them (the scanner, the batch
// program's map and Header test) takes them from this table, and the docs
// name them as it writes them (scanner_test holds both); the scanner's quick
// test has a form of its own, held against the table by scanner_test. A new
// word is one row here, its form in the quick test (for a word the chain
// acts on), its name in the docs and a test case; a word that rewrites also
// needs a colour on the batch program's map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrin {

// What a word found in a line means for the chain.
enum class KeywordMeaning : std::uint8_t {
  rewritten,     // the line's first pair is rewritten
  leftAlone,     // the line is copied unchanged, whatever later rows find
  box,           // a scenery's bounding box: not rewritten by the chain
  latitudeBand,  // a band of latitudes: not rewritten by the chain
};

// One statement word: as it is sought in the lowered line (anywhere, inside
// longer words too), as the docs and reports write it, and its meaning.
struct StatementKeyword {
  std::string_view lowered;
  std::string_view written;
  KeywordMeaning meaning;
};

// In the order the chain tests them: the first row found among those the
// chain acts on (rewritten or left alone) decides a line.
inline constexpr StatementKeyword kStatementKeywords[] = {
    {"refpoint", "RefPoint", KeywordMeaning::rewritten},
    {"areamx", "AreaMX", KeywordMeaning::leftAlone},
    {"area", "Area", KeywordMeaning::rewritten},
    {"runwaydata", "RunwayData", KeywordMeaning::rewritten},
    {"macro", "Macro", KeywordMeaning::rewritten},
    {"header", "Header", KeywordMeaning::box},
    {"latrange", "LatRange", KeywordMeaning::latitudeBand},
};

inline constexpr std::size_t kKeywordCount = std::size(kStatementKeywords);

// The bit of a word in a keyword mask: its row's index. Raises nothing.
consteval unsigned keywordBit(std::string_view lowered) {
  for (std::size_t i = 0; i < kKeywordCount; ++i)
    if (kStatementKeywords[i].lowered == lowered) return 1u << i;
  throw "no such statement word";  // a compile-time error
}

// Whether the chain acts on lines holding the word: the rows the scanner
// looks for.
constexpr bool chainActsOn(KeywordMeaning meaning) {
  return meaning == KeywordMeaning::rewritten || meaning == KeywordMeaning::leftAlone;
}

// The mask of every word the scanner looks for.
consteval unsigned soughtKeywords() {
  unsigned mask = 0;
  for (std::size_t i = 0; i < kKeywordCount; ++i)
    if (chainActsOn(kStatementKeywords[i].meaning)) mask |= 1u << i;
  return mask;
}
inline constexpr unsigned kSoughtKeywords = soughtKeywords();

// The statement keywords, as bits of the mask keywordsIn gives.
enum KeywordBit : unsigned {
  kRefPoint = keywordBit("refpoint"),
  kAreaMx = keywordBit("areamx"),
  kArea = keywordBit("area"),
  kRunwayData = keywordBit("runwaydata"),
  kMacro = keywordBit("macro"),
  kHeader = keywordBit("header"),
  kLatRange = keywordBit("latrange"),
};

// The row of a bit. Raises nothing.
constexpr const StatementKeyword& keywordOf(KeywordBit bit) {
  std::size_t row = 0;
  while ((1u << row) != bit) ++row;
  return kStatementKeywords[row];
}

// The row that decides a line with the words of `found`: the first row the
// chain acts on whose bit is set; kKeywordCount when there is none. Raises
// nothing.
constexpr std::size_t decidingKeyword(unsigned found) {
  for (std::size_t i = 0; i < kKeywordCount; ++i)
    if ((found >> i & 1u) != 0 && chainActsOn(kStatementKeywords[i].meaning)) return i;
  return kKeywordCount;
}

// The rows that rewrite a line, in table order: how many there are, and the
// i-th of them. Raise nothing.
consteval std::size_t rewrittenKeywordCount() {
  std::size_t count = 0;
  for (const StatementKeyword& keyword : kStatementKeywords)
    if (keyword.meaning == KeywordMeaning::rewritten) ++count;
  return count;
}
constexpr const StatementKeyword& rewrittenKeyword(std::size_t i) {
  for (const StatementKeyword& keyword : kStatementKeywords)
    if (keyword.meaning == KeywordMeaning::rewritten && i-- == 0) return keyword;
  return kStatementKeywords[0];  // never: i is below rewrittenKeywordCount()
}

// Which of those rows rewrites a line with the words of `found`, as its
// place among them; rewrittenKeywordCount() when the line is not rewritten.
// Raises nothing.
constexpr std::size_t rewritingKeyword(unsigned found) {
  const std::size_t row = decidingKeyword(found);
  if (row == kKeywordCount || kStatementKeywords[row].meaning != KeywordMeaning::rewritten)
    return rewrittenKeywordCount();
  std::size_t place = 0;
  for (std::size_t i = 0; i < row; ++i)
    if (kStatementKeywords[i].meaning == KeywordMeaning::rewritten) ++place;
  return place;
}

}  // namespace tavrin
