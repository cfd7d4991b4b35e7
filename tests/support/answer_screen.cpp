/*
 * Scripts edits of a long answer and checks a screen model against what each step should leave.
 * The step builders change a plain string alongside the keys they list, so the expected text and
 * cursor are worked out apart from the editor. Each step starts from the text, cursor, width and
 * insert mode left by the one before, so the steps must be played in order from the first.
 * showsAnswer then compares prompt and answer, cut into rows, with the screen.
 */
#include "tests/support/answer_screen.h"

namespace tavrin::harness {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string times(std::size_t count, std::string_view key) {
  std::string keys;
  for (std::size_t i = 0; i < count; ++i) keys += key;
  return keys;
}

std::string longName(std::size_t count) {
  constexpr std::string_view kSigns = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  // The signs repeat every 36 characters, which divides none of the row widths used here, so
  // neighbouring full rows differ and a misplaced row shows.
  for (std::size_t i = 0; i < count; ++i) name += kSigns[i % kSigns.size()];
  return name;
}

int rowWidthAt(int columns) { return columns < 80 ? columns : 80; }

std::vector<std::string> cutIntoRows(std::string_view text, int width) {
  std::vector<std::string> rows;
  const auto w = static_cast<std::size_t>(width);
  // The test for 0 gives an empty text one blank row; 160 characters at width 80 give two rows,
  // not a third. The width must be above 0, or the loop never advances.
  for (std::size_t at = 0; at == 0 || at < text.size(); at += w)
    rows.push_back(trimmed(text.substr(at, w)));
  return rows;
}

::testing::AssertionResult showsAnswer(const Screen& screen, int top, int width,
                                       std::string_view prompt, std::string_view answer,
                                       int cursor) {
  const std::string text = std::string(prompt) + std::string(answer);
  const std::vector<std::string> rows = cutIntoRows(text, width);
  for (int r = top; r < screen.rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r - top);
    const std::string expected = i < rows.size() ? rows[i] : "";
    if (rowText(screen, r) != expected)
      return ::testing::AssertionFailure() << "row " << r << " should read \"" << expected << "\"\n"
                                           << screenDump(screen);
  }
  // The prompt shares the first row: prompt 10, cursor 75 and width 80 give cell 85, so row top +
  // 1, column 5. Cell 80 belongs to column 0 of the next row, with no wrap left pending.
  const int cell = static_cast<int>(prompt.size()) + cursor;
  const int row = top + cell / width;
  const int column = cell % width;
  if (screen.row != row || screen.column != column || screen.wrapPending)
    return ::testing::AssertionFailure()
           << "the cursor should stand in row " << row << ", column " << column << "\n"
           << screenDump(screen);
  if (!screen.unknown.empty())
    return ::testing::AssertionFailure() << "sequences unknown to the screen\n"
                                         << screenDump(screen);
  return ::testing::AssertionSuccess();
}

std::vector<AnswerStep> longAnswerSteps(int columns, std::size_t promptLength) {
  const int width = rowWidthAt(columns);
  // Index of the answer's character in the first row's last cell: width 80 and a prompt of 25 give
  // 54. The prompt must be shorter than the row, or the index turns negative.
  const int lastOfFirstRow = width - static_cast<int>(promptLength) - 1;
  const auto last = static_cast<std::size_t>(lastOfFirstRow);
  const std::string typed = longName(150);
  std::string answer = typed;
  std::vector<AnswerStep> steps;
  steps.push_back({"typed", typed, 0, answer, 150});
  steps.push_back({"Home", std::string(kHome), 0, answer, 0});
  steps.push_back({"Left at the start stays", std::string(kLeft), 0, answer, 0});
  answer.replace(0, 2, "ab");
  steps.push_back({"typing overwrites", "ab", 0, answer, 2});
  steps.push_back({"End, then Left to the first row's last cell",
                   std::string(kEnd) + times(150 - last, kLeft), 0, answer, lastOfFirstRow});
  answer.replace(last, 2, "cd");
  steps.push_back({"overwriting across the row's end", "cd", 0, answer, lastOfFirstRow + 2});
  answer.insert(last + 2, "ef");
  steps.push_back({"inserting moves the rest along every row", std::string(kInsert) + "ef", 0,
                   answer, lastOfFirstRow + 4});
  answer += "gh";
  // Overwriting kept the length at 150; two characters inserted and two appended make 154.
  steps.push_back({"End and typing append", std::string(kEnd) + "gh", 0, answer, 154});
  return steps;
}

std::vector<AnswerStep> resizingAnswerSteps() {
  const std::string typed = longName(120);
  // This already holds the "z" typed at the end, 121 characters in all, so the step before that
  // expects only the first 120.
  const std::string overwritten = typed.substr(0, 10) + "xy" + typed.substr(12) + "z";
  const std::string inserted = "w" + overwritten;
  const std::string edited = "wv" + overwritten;
  return {
      {"typed at 80 columns", typed, 0, typed, 120},
      {"Home, Right ten times", std::string(kHome) + times(10, kRight), 0, typed, 10},
      {"narrowed to 50 columns", "", 50, typed, 10},
      {"typing overwrites at 50", "xy", 0, overwritten.substr(0, 120), 12},
      {"End and typing append at 50", std::string(kEnd) + "z", 0, overwritten, 121},
      {"widened to 70 columns", "", 70, overwritten, 121},
      {"Home, Insert and typing insert at 70", std::string(kHome) + std::string(kInsert) + "w", 0,
       inserted, 1},
      {"narrowed to 40 columns", "", 40, inserted, 1},
      {"still inserting at 40", "v", 0, edited, 2},
      // The answer took four rows at 40 and takes two at 80: the rows
      // below the fresh ones are cleared.
      {"widened to 120 columns: the row stays 80", "", 120, edited, 2},
      {"Right across the rows at 80", times(100, kRight), 0, edited, 102},
  };
}

}  // namespace tavrin::harness
