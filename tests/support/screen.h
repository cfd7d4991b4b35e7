// A small model of a terminal screen, to read what a program showed on a
// pseudo terminal: rows of cells holding one character each, a cursor with
// the deferred wrap of xterm at the right margin, and the few control bytes
// and sequences a console program sends. Any size, from a narrow window to a
// wide one; resized as a terminal that does not reflow its rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::harness {

struct Screen {
  int rows = 25;
  int columns = 80;
  std::vector<std::u32string> cells;  // `rows` rows of `columns` characters
  int row = 0;                        // the cursor, counted from 0
  int column = 0;
  bool wrapPending = false;  // a character stands in the last column, the wrap not yet made
  int bells = 0;             // BEL bytes received
  // Every sequence or control byte the model does not know, as it came; a
  // program that sends nothing but what the model knows leaves it empty.
  std::vector<std::string> unknown;
  std::string partial;  // an escape sequence or UTF-8 character cut at the end of a piece
};

// A blank screen, the cursor at the top left.
Screen makeScreen(int rows = 25, int columns = 80);

// Applies what a program wrote; a sequence or a character cut between two
// pieces is completed by the next. Known: printable UTF-8 (an invalid byte
// shows as U+FFFD and is noted as unknown), CR, LF (scrolling at the bottom),
// BS, TAB, BEL, and ESC [ with the finals A B C D (cursor moves), G, d, H
// and f (positions), J and K (erasing). Writes `unknown` for anything else.
void feedScreen(Screen& screen, std::string_view bytes);

// The screen with everything `bytes` shows, from a blank one.
Screen screenOf(std::string_view bytes, int rows = 25, int columns = 80);

// A new size, as a terminal without reflow: each row cut or padded with
// blanks at its end; when rows go, the top ones go as far as needed to keep
// the cursor's row; the cursor kept inside, no wrap pending.
void resizeScreen(Screen& screen, int rows, int columns);

// Row `row` (from 0) as UTF-8, its trailing blanks removed.
std::string rowText(const Screen& screen, int row);
// The rows down to the last one that is not blank, each as rowText, joined
// by "\n".
std::string screenText(const Screen& screen);
// Whether some row holds `text` (trailing blanks of a row count).
bool screenShows(const Screen& screen, std::string_view text);
// Every row numbered, the cursor's position and what the model did not
// know, for failure messages.
std::string screenDump(const Screen& screen);

}  // namespace tavrin::harness
