// The answer editor's screen as a person sees it while editing a long
// answer, for the tests of both platforms: the steps typed (keys as a
// terminal sends them), the answer and its cursor after each, and the check
// of a screen model against them. The Linux test types them through a
// pseudo terminal, the Windows test through the console double; both hold
// the screen to the same steps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen.h"

namespace tavrin::harness {

// The keys of the moves as a terminal sends them: Home, End, Left, Right,
// Insert.
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kInsert = "\x1b[2~";

// The terminal widths the long answer is edited at: narrower than the row,
// as wide as it, and wider.
inline constexpr int kAnswerColumns[] = {40, 60, 80, 200};

// `key` `count` times.
std::string times(std::size_t count, std::string_view key);

// Letters and digits in turn, `count` of them: a file name.
std::string longName(std::size_t count);

// The program's row at a terminal: as wide as the terminal, at most 80.
int rowWidthAt(int columns);

// `text` cut into rows of `width` cells, each without its trailing blanks,
// as the screen shows a text printed from the start of a row.
std::vector<std::string> cutIntoRows(std::string_view text, int width);

// The answer being edited behind `prompt` on the screen: the prompt's row
// `top` and the rows below it hold exactly the prompt and the answer cut
// into rows of `width`, every row under them is blank, the cursor stands on
// the answer's character `cursor` (behind the answer when that is its
// length) and the model knew every byte it was sent.
::testing::AssertionResult showsAnswer(const Screen& screen, int top, int width,
                                       std::string_view prompt, std::string_view answer,
                                       int cursor);

// One step of an edit: the keys typed, or a resize of the terminal to
// `columns` (0: none); then the answer and its cursor.
struct AnswerStep {
  const char* what;
  std::string keys;
  int columns;
  std::string answer;
  int cursor;
};

// A long name (150 characters) typed at the file question of a terminal of
// `columns` and edited with Home, Left, typing over and in, End; the prompt
// is `promptLength` cells long and stands at the start of a row.
std::vector<AnswerStep> longAnswerSteps(int columns, std::size_t promptLength);

// A name of 120 characters typed at 80 columns and edited while the
// terminal is narrowed and widened (50, 70, 40, 120 columns).
std::vector<AnswerStep> resizingAnswerSteps();

}  // namespace tavrin::harness
