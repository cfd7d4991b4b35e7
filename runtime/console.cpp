#include "runtime/console.h"

#include <unistd.h>

#include <csignal>

#include "runtime/answer_editor.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/terminal.h"

namespace tavrin {

namespace {

// The row of a DOS screen, and of a redirected console; at a terminal the
// row is as wide as the terminal when that is narrower.
constexpr int kScreenWidth = 80;

struct ConsoleState {
  bool keyboardTerminal = false;
  bool screenTerminal = false;
  int width = kScreenWidth;  // the row's columns
  // The program's own column, 1 to 81 at a terminal (81: a character stands
  // in column 80 and the wrap is pending); redirected it counts on without
  // a wrap.
  int column = 1;
  // At a terminal with the column at 81: the cursor already stands in
  // column 1 of the next row (the answer editor put it there).
  bool wrapAdvanced = false;
};

ConsoleState gConsole;

// While an answer is edited the terminal's cursor may stand anywhere in it;
// read by a signal that ends the program.
volatile std::sig_atomic_t gEditing = 0;

void endLine() {
  if (!(gConsole.screenTerminal && gConsole.column > gConsole.width && gConsole.wrapAdvanced))
    outputLineEnd();
  gConsole.column = 1;
  gConsole.wrapAdvanced = false;
}

// One character of a printed text. CR and LF end the line.
void putCharacter(unsigned char c) {
  if (c == '\r' || c == '\n') {
    endLine();
    return;
  }
  if (gConsole.screenTerminal) {
    if (gConsole.column > gConsole.width) {
      if (!gConsole.wrapAdvanced) outputLineEnd();
      gConsole.column = 1;
      gConsole.wrapAdvanced = false;
    }
    outputScreenCharacter(c);
  } else {
    outputBytes(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
  ++gConsole.column;
}

// The row's width at a terminal: min(80, the terminal's columns).
int terminalRowWidth() {
  const int columns = screenColumns();
  return columns > 0 && columns < kScreenWidth ? columns : kScreenWidth;
}

// Takes a new terminal width. Where the cursor stood in a row that is now
// too short, the next character starts a new row.
void adoptNewWidth() {
  gConsole.width = terminalRowWidth();
  if (gConsole.column > gConsole.width + 1) {
    gConsole.column = gConsole.width + 1;
    gConsole.wrapAdvanced = false;
  }
}

// The printing rule: an item that does not fit into the rest of the row
// starts on a new one, unless the row is empty.
void printItem(std::string_view item, bool fittingTest) {
  if (gConsole.screenTerminal && takeScreenResized()) adoptNewWidth();
  const long room = gConsole.width + 1 - gConsole.column;
  if (fittingTest && static_cast<long>(item.size()) > room && gConsole.column != 1) endLine();
  for (char c : item) putCharacter(static_cast<unsigned char>(c));
  if (gConsole.screenTerminal) flushOutputIfStale();
}

// The answer as it stands on the screen behind the prompt, and where the
// terminal's cursor is, in rows counted from the prompt's row and columns
// 1 to 81 (81: just written in column 80, the wrap not yet made).
struct AnswerView {
  int base = 0;  // cells before the answer on the prompt's row
  int row = 0;
  int column = 1;
  Text shown;
};

struct Cell {
  int row;
  int column;
};

// The cell of the answer's character `index` (or of the cursor standing there).
Cell cellOf(const AnswerView& view, int index) {
  const int linear = view.base + index;
  return Cell{linear / gConsole.width, linear % gConsole.width + 1};
}

void moveTo(AnswerView& view, Cell cell) {
  if (cell.row > view.row) {
    // Down by line ends: they also make the rows that are not there yet.
    for (; view.row < cell.row; ++view.row) outputLineEnd();
    view.column = 1;
  } else if (cell.row < view.row) {
    outputCursorUp(view.row - cell.row);
    view.row = cell.row;
  }
  if (view.column == cell.column) return;
  if (view.column > gConsole.width) {
    // Where the cursor stands after column 80 differs between terminals.
    outputBytes("\r");
    outputCursorRight(cell.column - 1);
  } else if (cell.column < view.column) {
    if (cell.column == 1 && view.column - cell.column > 3)
      outputBytes("\r");
    else
      outputCursorLeft(view.column - cell.column);
  } else {
    outputCursorRight(cell.column - view.column);
  }
  view.column = cell.column;
}

void writeCell(AnswerView& view, int index, unsigned char c) {
  moveTo(view, cellOf(view, index));
  outputScreenCharacter(c);
  ++view.column;
}

// Shows the answer's new state: rewrites from the first changed character,
// blanks what the answer lost, puts the cursor in place.
void showAnswer(AnswerView& view, const AnswerLine& line) {
  const std::size_t oldLength = view.shown.size();
  const std::size_t newLength = line.text.size();
  std::size_t first = 0;
  while (first < oldLength && first < newLength && view.shown[first] == line.text[first]) ++first;
  for (std::size_t i = first; i < newLength; ++i)
    writeCell(view, static_cast<int>(i), static_cast<unsigned char>(line.text[i]));
  for (std::size_t i = newLength > first ? newLength : first; i < oldLength; ++i)
    writeCell(view, static_cast<int>(i), ' ');
  view.shown = line.text;
  moveTo(view, cellOf(view, line.cursor));
}

// Puts the terminal's cursor behind the answer and the console's column
// where printing the answer would have left it.
void leaveAnswer(AnswerView& view) {
  const int end = view.base + static_cast<int>(view.shown.size());
  if (end > 0 && end % gConsole.width == 0) {
    const Cell last{end / gConsole.width - 1, gConsole.width + 1};
    if (!(view.row == last.row && view.column == last.column)) {
      moveTo(view, Cell{last.row + 1, 1});
      gConsole.wrapAdvanced = true;
    }
    gConsole.column = gConsole.width + 1;
  } else {
    moveTo(view, cellOf(view, static_cast<int>(view.shown.size())));
    gConsole.column = view.column;
    gConsole.wrapAdvanced = false;
  }
}

// The break key: the cursor behind the answer, the keys typed ahead
// forgotten, "*Unterbrochen*" there; the program's entry ends the program.
[[noreturn]] void breakAnswer(AnswerView* view) {
  if (view) leaveAnswer(*view);
  if (gConsole.keyboardTerminal) discardTypedAhead();
  printItem(interruptedWord(), false);
  throw BreakKeyPressed{};
}

// Notes for a signal that an answer is being edited, as long as it lives.
struct EditingNote {
  EditingNote() { gEditing = 1; }
  ~EditingNote() { gEditing = 0; }
  EditingNote(const EditingNote&) = delete;
  EditingNote& operator=(const EditingNote&) = delete;
};

void showPrompt(std::string_view prompt);

// Where the answer starts: behind the prompt, at the console's column.
AnswerView answerViewHere() {
  AnswerView view;
  // The column after the prompt is 2 to width + 1, so the base is 1 to width.
  view.base = gConsole.column - 1;
  view.column = gConsole.column;
  if (gConsole.wrapAdvanced) {
    view.row = 1;
    view.column = 1;
  }
  return view;
}

// After the terminal changed its size: terminals reflow the old rows each in
// its own way, so the prompt and the answer are drawn again on a fresh row,
// the rest of the screen below cleared, in the new width.
void redrawAfterResize(AnswerView& view, const AnswerLine& line, std::string_view prompt) {
  takeScreenResized();
  outputLineEnd();
  outputClearToEnd();
  gConsole.column = 1;
  gConsole.wrapAdvanced = false;
  gConsole.width = terminalRowWidth();
  showPrompt(prompt);
  view = answerViewHere();
  showAnswer(view, line);
}

// The answer editor: reads keys until Enter. The answer is shown in place
// only when the console output is a terminal.
Text readAnswerLine(std::string_view prompt) {
  const EditingNote editing;
  AnswerLine line;
  AnswerView view;
  AnswerView* shown = nullptr;
  if (gConsole.screenTerminal) {
    if (takeScreenResized()) adoptNewWidth();
    view = answerViewHere();
    shown = &view;
  }
  for (;;) {
    Key key;
    try {
      key = gConsole.keyboardTerminal ? readTerminalKey() : readRedirectedKey();
    } catch (const RunTimeError&) {
      // The keyboard ended: the report follows the answer as far as it came.
      if (shown) leaveAnswer(view);
      throw;
    }
    if (key.kind == KeyKind::resized) {
      if (shown) redrawAfterResize(view, line, prompt);
      continue;
    }
    const EditOutcome outcome = applyKey(line, key);
    if (outcome == EditOutcome::interrupted) breakAnswer(shown);
    if (outcome == EditOutcome::bell) {
      if (shown) outputBell();
      continue;
    }
    if (shown) showAnswer(view, line);
    if (outcome == EditOutcome::finished) break;
  }
  if (shown) leaveAnswer(view);
  return line.text;
}

void askAgain() {
  endLine();
  printItem(correctInputWord(), false);
  endLine();
}

void showPrompt(std::string_view prompt) {
  printItem(prompt, false);
  printItem("? ", false);
}

}  // namespace

void startConsole(ConsoleDevice device) {
  gConsole = ConsoleState();
  gConsole.keyboardTerminal = ::isatty(device.inputFd) == 1;
  setNamesTypedAtTerminal(gConsole.keyboardTerminal);
  gConsole.screenTerminal = ::isatty(device.outputFd) == 1;
  attachTerminal(device.inputFd, device.outputFd);
  if (gConsole.screenTerminal) gConsole.width = terminalRowWidth();
  if (gConsole.keyboardTerminal) enterRawMode();
}

bool keyboardIsTerminal() { return gConsole.keyboardTerminal; }

bool screenIsTerminal() { return gConsole.screenTerminal; }

void clearScreen() {
  if (gConsole.screenTerminal) outputClearScreen();
  gConsole.column = 1;
  gConsole.wrapAdvanced = false;
}

void printLine(std::string_view text) {
  printItem(text, true);
  endLine();
}

void printText(std::string_view text) { printItem(text, true); }

void printCharacter(char c) {
  // Redirected, the column counts on without a wrap: a character starts a
  // new row where printItem's fitting test would start one, beyond the
  // row's width (the column is then above 1).
  if (!gConsole.screenTerminal && c != '\r' && c != '\n') {
    if (gConsole.column > gConsole.width) endLine();
    outputBytes(std::string_view(&c, 1));
    ++gConsole.column;
    return;
  }
  printItem(std::string_view(&c, 1), true);
}

void printNumber(float value) {
  Text item = singleToText(value);
  item += ' ';
  printItem(item, true);
}

void printStraight(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    putCharacter(static_cast<unsigned char>(text[i]));
  }
}

Text askText(std::string_view prompt) {
  for (;;) {
    showPrompt(prompt);
    const Text line = readAnswerLine(prompt);
    endLine();
    Text answer;
    if (takeTextAnswer(line, answer)) return answer;
    askAgain();
  }
}

float askNumber(std::string_view prompt) {
  for (;;) {
    showPrompt(prompt);
    const Text line = readAnswerLine(prompt);
    endLine();
    float value = 0;
    try {
      if (readNumberAnswer(line, value)) return value;
    } catch (const RunTimeError& error) {
      // Reading the number failed: its message, then the question again.
      if (error.trapped) resumeAt();
      endLine();
      printItem(messageText(error.number), false);
    }
    askAgain();
  }
}

void waitForEnter(std::string_view prompt) { askText(prompt); }

void flushConsole() { flushOutput(); }

void endRowFromSignal() {
  const bool rowStarted =
      gEditing ||
      (gConsole.column != 1 && !(gConsole.column > gConsole.width && gConsole.wrapAdvanced));
  if (gConsole.screenTerminal && rowStarted)
    outputLineEndFromSignal();
  else
    flushOutputFromSignal();
}

void restoreTerminal() { leaveRawMode(); }

}  // namespace tavrin
