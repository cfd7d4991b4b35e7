/*
 * Keeps a grid of characters in the state a terminal would show after receiving a stream of bytes.
 * feedScreen splits the stream into units, and applyUnit writes a character, obeys a control
 * character or passes an escape sequence to controlSequence. A unit cut off at the end of one
 * piece waits in screen.partial for the next call, and what the model does not apply is collected
 * in screen.unknown. The cursor stays inside the grid throughout, which needs at least one row and
 * one column. The remaining functions read the grid back as UTF-8 text.
 */
#include "tests/support/screen.h"

#include <algorithm>
#include <cstddef>

namespace tavrin::harness {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::u32string blankRow(int columns) {
  return std::u32string(static_cast<std::size_t>(columns), U' ');
}

char32_t& cell(Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Moves down without touching the column. On the bottom row the grid scrolls instead: the top row
// is lost and a blank one is added, so the number of rows stays the same.
void lineFeed(Screen& screen) {
  screen.wrapPending = false;
  if (screen.row + 1 < screen.rows) {
    ++screen.row;
    return;
  }
  screen.cells.erase(screen.cells.begin());
  screen.cells.push_back(blankRow(screen.columns));
}

// Filling the last column leaves the cursor there and only marks a wrap, which the next character
// carries out. On 80 columns, 80 characters followed by "\r\n" therefore move down one row, not
// two.
void put(Screen& screen, char32_t code) {
  if (screen.wrapPending) {
    screen.column = 0;
    lineFeed(screen);
  }
  cell(screen, screen.row, screen.column) = code;
  if (screen.column + 1 < screen.columns)
    ++screen.column;
  else
    screen.wrapPending = true;
}

// Blanks the cells [from, to) in reading order.
void blank(Screen& screen, int from, int to) {
  // Cells are numbered row * columns + column, so one range can run over several rows. The cursor
  // does not move.
  for (int i = from; i < to; ++i) cell(screen, i / screen.columns, i % screen.columns) = U' ';
}

int clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// ESC [ parameters final, the parameters and the final as they came; false
// for what the model does not apply.
bool controlSequence(Screen& screen, std::string_view body, char final) {
  std::vector<int> parameters;  // -1: left out
  int value = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';') {
      parameters.push_back(value);
      value = -1;
    } else {
      return false;  // private modes and intermediates: nothing this model knows
    }
  }
  // Pushed even for an empty body, so parameters[0] exists. In "ESC[;5H" the list is -1 and 5,
  // which moves to row 0, column 4.
  parameters.push_back(value);
  // A count or position that is left out or zero means 1.
  const auto count = [&](std::size_t i) {
    return i < parameters.size() && parameters[i] > 0 ? parameters[i] : 1;
  };
  const int first = parameters[0];
  const int here = screen.row * screen.columns + screen.column;
  const int all = screen.rows * screen.columns;
  const int rowStart = screen.row * screen.columns;
  switch (final) {
    case 'A':
      screen.row = std::max(0, screen.row - count(0));
      break;
    case 'B':
      screen.row = std::min(screen.rows - 1, screen.row + count(0));
      break;
    case 'C':
      screen.column = std::min(screen.columns - 1, screen.column + count(0));
      break;
    case 'D':
      screen.column = std::max(0, screen.column - count(0));
      break;
    case 'G':
      screen.column = clamp(count(0), 1, screen.columns) - 1;
      break;
    case 'd':
      screen.row = clamp(count(0), 1, screen.rows) - 1;
      break;
    case 'H':
    case 'f':
      screen.row = clamp(count(0), 1, screen.rows) - 1;
      screen.column = clamp(count(1), 1, screen.columns) - 1;
      break;
    case 'J':
      // Here a parameter left out means 0: erase from the cursor to the end. Mode 1 includes the
      // cursor's own cell, hence here + 1.
      if (first <= 0)
        blank(screen, here, all);
      else if (first == 1)
        blank(screen, 0, here + 1);
      else if (first == 2)
        blank(screen, 0, all);
      else
        return false;
      break;
    case 'K':
      if (first <= 0)
        blank(screen, here, rowStart + screen.columns);
      else if (first == 1)
        blank(screen, rowStart, here + 1);
      else if (first == 2)
        blank(screen, rowStart, rowStart + screen.columns);
      else
        return false;
      break;
    default:
      return false;
  }
  // Each applied sequence cancels a waiting wrap, even one that only erases; a refused one returns
  // earlier and leaves the screen as it was.
  screen.wrapPending = false;
  return true;
}

// The length of the UTF-8 character that `lead` starts, 0 for a byte that
// starts none.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and lead bytes from 0xF5 up would lie beyond
  // U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// Applies the unit at the start of `bytes`; returns how many bytes it took,
// or 0 when the unit is cut at the end and needs the next piece.
std::size_t applyUnit(Screen& screen, std::string_view bytes) {
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c == 0x1B) {
    if (bytes.size() < 2) return 0;
    // Only the two bytes are taken, so further bytes of a longer sequence are read as ordinary
    // text.
    if (bytes[1] != '[') {
      screen.unknown.emplace_back(bytes.substr(0, 2));
      return 2;
    }
    std::size_t end = 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    // No final byte yet, so the sequence waits as a whole.
    if (end == bytes.size()) return 0;
    if (!controlSequence(screen, bytes.substr(2, end - 2), bytes[end]))
      screen.unknown.emplace_back(bytes.substr(0, end + 1));
    return end + 1;
  }
  if (c < 0x20 || c == 0x7F) {
    switch (c) {
      case '\r':
        screen.column = 0;
        screen.wrapPending = false;
        break;
      case '\n':
        // The column is kept, so a new line starts at the left edge only when '\r' comes too.
        lineFeed(screen);
        break;
      case '\b':
        screen.wrapPending = false;
        if (screen.column > 0) --screen.column;
        break;
      case '\t':
        screen.wrapPending = false;
        // Goes to the next multiple of 8, held at the last column: on 80 columns, 78 would lead to
        // 80 and stops at 79.
        screen.column = std::min(screen.columns - 1, (screen.column / 8 + 1) * 8);
        break;
      case '\a':
        ++screen.bells;
        break;
      default:
        screen.unknown.emplace_back(1, static_cast<char>(c));
    }
    return 1;
  }
  const std::size_t length = utf8Length(c);
  if (length == 0) {
    put(screen, kReplacement);
    screen.unknown.emplace_back(1, static_cast<char>(c));
    return 1;
  }
  if (bytes.size() < length) {
    // A piece that is already malformed is not held back. Only a correct beginning returns 0 and
    // waits for its remaining bytes.
    for (std::size_t i = 1; i < bytes.size(); ++i)
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
        put(screen, kReplacement);
        screen.unknown.emplace_back(bytes.substr(0, i));
        return i;
      }
    return 0;
  }
  // Keeps the payload bits of the lead byte; each following byte adds six. E2 82 AC gives 2, then
  // 0x82, then 0x20AC.
  char32_t code = length == 1   ? c
                  : length == 2 ? (c & 0x1F)
                  : length == 3 ? (c & 0x0F)
                                : (c & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      put(screen, kReplacement);
      screen.unknown.emplace_back(bytes.substr(0, i));
      // The byte that broke the character is not taken and starts the next unit, so E2 82 41 shows
      // a replacement character followed by "A".
      return i;
    }
    code = (code << 6) | (next & 0x3F);
  }
  put(screen, code);
  return length;
}

}  // namespace

Screen makeScreen(int rows, int columns) {
  Screen screen;
  screen.rows = rows;
  screen.columns = columns;
  screen.cells.assign(static_cast<std::size_t>(rows), blankRow(columns));
  return screen;
}

void feedScreen(Screen& screen, std::string_view bytes) {
  std::string joined;
  if (!screen.partial.empty()) {
    // The joined string must outlive the loop, because bytes becomes a view into it.
    joined = screen.partial + std::string(bytes);
    screen.partial.clear();
    bytes = joined;
  }
  while (!bytes.empty()) {
    // applyUnit needs at least one byte, and each nonzero result shortens the view, so the loop
    // ends.
    const std::size_t used = applyUnit(screen, bytes);
    if (used == 0) {
      screen.partial = std::string(bytes);
      return;
    }
    bytes.remove_prefix(used);
  }
}

Screen screenOf(std::string_view bytes, int rows, int columns) {
  Screen screen = makeScreen(rows, columns);
  feedScreen(screen, bytes);
  return screen;
}

void resizeScreen(Screen& screen, int rows, int columns) {
  // Rows go from the top only as far as needed to keep the cursor's row. From 24 rows to 10 with
  // the cursor on row 23, 14 are dropped and the cursor lands on row 9; with the cursor on row 3
  // none are, and the bottom rows are cut.
  const int dropped = std::max(0, screen.row + 1 - rows);
  std::vector<std::u32string> cells;
  for (int r = 0; r < rows; ++r) {
    const int from = r + dropped;
    std::u32string line =
        from < screen.rows ? screen.cells[static_cast<std::size_t>(from)] : blankRow(columns);
    // Lines are cut or padded to the new width, not wrapped again.
    line.resize(static_cast<std::size_t>(columns), U' ');
    cells.push_back(std::move(line));
  }
  screen.cells = std::move(cells);
  screen.rows = rows;
  screen.columns = columns;
  screen.row = clamp(screen.row - dropped, 0, rows - 1);
  screen.column = clamp(screen.column, 0, columns - 1);
  screen.wrapPending = false;
}

std::string rowText(const Screen& screen, int row) {
  std::u32string line = screen.cells[static_cast<std::size_t>(row)];
  while (!line.empty() && line.back() == U' ') line.pop_back();
  std::string out;
  for (char32_t code : line) appendUtf8(out, code);
  return out;
}

std::string screenText(const Screen& screen) {
  // Stays -1 on a blank screen, which gives an empty text. Blank rows above the last filled one
  // are kept as empty lines.
  int last = -1;
  for (int r = 0; r < screen.rows; ++r)
    if (!rowText(screen, r).empty()) last = r;
  std::string out;
  for (int r = 0; r <= last; ++r) {
    if (r > 0) out += '\n';
    out += rowText(screen, r);
  }
  return out;
}

// Each row is searched by itself, with its trailing blanks, so a text that wrapped onto the next
// row is not found.
bool screenShows(const Screen& screen, std::string_view text) {
  for (const std::u32string& line : screen.cells) {
    std::string whole;
    for (char32_t code : line) appendUtf8(whole, code);
    if (whole.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string screenDump(const Screen& screen) {
  std::string out;
  for (int r = 0; r < screen.rows; ++r) out += std::to_string(r) + "|" + rowText(screen, r) + "\n";
  out += "cursor at row " + std::to_string(screen.row) + ", column " +
         std::to_string(screen.column) + (screen.wrapPending ? ", wrap pending" : "") + "\n";
  for (const std::string& sequence : screen.unknown) {
    out += "unknown:";
    // Taken as unsigned so that bytes from 0x80 up give a valid index after the shift.
    for (unsigned char c : sequence) {
      static const char kHex[] = "0123456789ABCDEF";
      out += ' ';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace tavrin::harness
