// The console layer at a Windows console, on the console's double: the
// answer editor's screen at 40, 60, 80 and 200 columns and across resizes,
// held to the same steps as the Linux test through a pseudo terminal (what
// is written goes through the same screen model); raw mode and the modes
// found, the break key, held keys, and the code page's letters both ways.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "tests/support/answer_screen.h"
#include "tests/support/fixtures.h"
#include "tests/support/screen.h"
#include "tests/windows/console_double.h"

namespace tavrin {
namespace {

using harness::AnswerStep;
using harness::kAnswerColumns;
using harness::rowText;
using harness::rowWidthAt;
using harness::Screen;
using harness::screenDump;
using harness::showsAnswer;
using testing::theConsole;

// The question as the console layer is given it: without its "? ".
std::string promptOf(std::string_view question) {
  return std::string(question.substr(0, question.size() - 2));
}

// What the console was given, UTF-16, as UTF-8.
std::string utf8OfUnits(std::wstring_view units) {
  return utf16ToUtf8(std::u16string(units.begin(), units.end()));
}

// The keys of the shared steps, as a terminal sends them, typed at the
// console as its key events.
void queueTyped(std::string_view keys) {
  struct Move {
    std::string_view sequence;
    unsigned short virtualKey;
  };
  const Move kMoves[] = {{harness::kHome, VK_HOME},
                         {harness::kEnd, VK_END},
                         {harness::kLeft, VK_LEFT},
                         {harness::kRight, VK_RIGHT},
                         {harness::kInsert, VK_INSERT}};
  while (!keys.empty()) {
    bool moved = false;
    for (const Move& move : kMoves) {
      if (keys.starts_with(move.sequence)) {
        testing::queueKey(move.virtualKey);
        keys.remove_prefix(move.sequence.size());
        moved = true;
        break;
      }
    }
    if (moved) continue;
    const char c = keys.front();
    keys.remove_prefix(1);
    if (c == '\r') {
      testing::queueKey(VK_RETURN, L'\r');
    } else if (c >= 0x20 && c < 0x7F) {
      testing::queueCharacters(std::wstring(1, static_cast<wchar_t>(c)));
    } else {
      ADD_FAILURE() << "no key of the console for the byte " << static_cast<int>(c);
    }
  }
}

// The screen as a person sees it: what was written so far, applied to the
// screen model.
struct ConsoleScreen {
  Screen screen;
  std::size_t applied = 0;  // the UTF-16 units of the console's text applied
};

void catchUp(ConsoleScreen& shown) {
  const std::wstring& written = theConsole().written;
  harness::feedScreen(shown.screen, utf8OfUnits(std::wstring_view(written).substr(shown.applied)));
  shown.applied = written.size();
}

// The console started on the double, its window `columns` wide.
void startConsoleAt(int columns) {
  testing::resetConsole();
  theConsole().columns = columns;
  startConsole();
}

// The console's end, as the program's ends make it: what waits written,
// the modes found put back.
void endConsole() {
  flushConsole();
  restoreTerminal();
}

// Answers the file question by the steps: each step's keys (or resize)
// given once the program waits for a key, the screen checked when it waits
// again, then Enter. Returns the answer taken.
Text editByTheSteps(const std::vector<AnswerStep>& steps, int columns) {
  const std::string prompt(harness::kFileQuestion);
  ConsoleScreen shown{harness::makeScreen(25, columns)};
  int top = 0;  // the prompt's row
  int width = rowWidthAt(columns);
  std::size_t next = 0;
  theConsole().whenWaiting = [&] {
    catchUp(shown);
    const bool first = next == 0;
    const std::string& answer = first ? std::string() : steps[next - 1].answer;
    const int cursor = first ? 0 : steps[next - 1].cursor;
    EXPECT_TRUE(showsAnswer(shown.screen, top, width, prompt, answer, cursor))
        << (first ? "the question" : steps[next - 1].what);
    if (next == steps.size()) {
      queueTyped("\r");
    } else if (next < steps.size()) {
      const AnswerStep& step = steps[next];
      if (step.columns == 0) {
        queueTyped(step.keys);
      } else {
        // The row of the cursor is ended; the prompt comes again on the next.
        top = shown.screen.row + 1;
        width = rowWidthAt(step.columns);
        harness::resizeScreen(shown.screen, 25, step.columns);
        testing::resizeWindow(step.columns);
      }
    }
    ++next;
  };
  const Text answer = askText(promptOf(prompt));
  theConsole().whenWaiting = nullptr;
  EXPECT_EQ(next, steps.size() + 1) << "every step given, then Enter";
  flushConsole();
  catchUp(shown);
  EXPECT_TRUE(shown.screen.unknown.empty()) << screenDump(shown.screen);
  return answer;
}

TEST(ConsoleScreen, ALongAnswerIsEditedInRowsAsWideAsTheWindowUpTo80) {
  for (int columns : kAnswerColumns) {
    SCOPED_TRACE(columns);
    startConsoleAt(columns);
    const std::vector<AnswerStep> steps =
        harness::longAnswerSteps(columns, harness::kFileQuestion.size());
    EXPECT_EQ(editByTheSteps(steps, columns), steps.back().answer);
    endConsole();
  }
}

TEST(ConsoleScreen, AResizeWhileAnAnswerIsEditedDrawsItAgainOnAFreshRow) {
  startConsoleAt(80);
  const std::vector<AnswerStep> steps = harness::resizingAnswerSteps();
  EXPECT_EQ(editByTheSteps(steps, 80), steps.back().answer);
  endConsole();
}

// ---- the console's modes and keys ----------------------------------------------

constexpr unsigned long kLineInputModes =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

TEST(ConsoleModes, RawModeWhileTheProgramRunsAndTheModesFoundAfterwards) {
  startConsoleAt(80);
  const testing::ConsoleDouble& console = theConsole();
  ASSERT_EQ(console.inputModesSet.size(), 1u) << "raw mode entered by the start";
  const unsigned long raw = console.inputMode;
  EXPECT_EQ(raw & kLineInputModes, 0u) << "no line input, no echo, Ctrl+C as a key";
  EXPECT_EQ(raw & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u) << "keys as key events";
  EXPECT_NE(raw & ENABLE_WINDOW_INPUT, 0u) << "resizes reported";
  EXPECT_EQ(raw & (ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE),
            ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE)
      << "the rest kept";
  EXPECT_TRUE(console.screenModesSet.empty()) << "the screen is left alone until written to";

  printText("x");
  flushConsole();
  ASSERT_EQ(console.screenModesSet.size(), 1u);
  const unsigned long screen = console.screenMode;
  EXPECT_NE(screen & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  EXPECT_NE(screen & DISABLE_NEWLINE_AUTO_RETURN, 0u);
  EXPECT_NE(screen & ENABLE_PROCESSED_OUTPUT, 0u);
  EXPECT_NE(screen & ENABLE_WRAP_AT_EOL_OUTPUT, 0u);

  restoreTerminal();
  EXPECT_EQ(console.inputMode, testing::kFoundInputMode);
  EXPECT_EQ(console.screenMode, testing::kFoundScreenMode);
  // Once restored, a second restore sets nothing.
  const std::size_t inputSets = console.inputModesSet.size();
  const std::size_t screenSets = console.screenModesSet.size();
  restoreTerminal();
  EXPECT_EQ(console.inputModesSet.size(), inputSets);
  EXPECT_EQ(console.screenModesSet.size(), screenSets);
}

TEST(ConsoleKeysTyped, CtrlCWhileAnAnswerIsReadIsTheBreakKey) {
  startConsoleAt(80);
  EXPECT_EQ(theConsole().inputMode & ENABLE_PROCESSED_INPUT, 0u)
      << "Ctrl+C comes as a key, not as the console's control event";
  testing::queueCharacters(L"N4");
  testing::queueKey('C', 3, LEFT_CTRL_PRESSED);
  testing::queueCharacters(L"typed ahead");
  testing::queueKey(VK_RETURN, L'\r');
  EXPECT_THROW(askText(promptOf(harness::kReferenceQuestion)), BreakKeyPressed);
  flushConsole();
  const Screen screen = harness::screenOf(utf8OfUnits(theConsole().written));
  EXPECT_EQ(rowText(screen, 0), "Referenzpunkt? N4*Unterbrochen*") << screenDump(screen);
  EXPECT_EQ(theConsole().flushes, 1);
  EXPECT_TRUE(theConsole().input.empty()) << "the keys typed ahead forgotten";
  restoreTerminal();
  EXPECT_EQ(theConsole().inputMode, testing::kFoundInputMode);
  EXPECT_EQ(theConsole().screenMode, testing::kFoundScreenMode);
}

TEST(ConsoleKeysTyped, TheAnswersTheKeyEventsGive) {
  const struct {
    const char* what;
    void (*type)();
    std::string_view answer;  // code page 850
    std::string shown;        // the answer on the screen, UTF-8
    int bells;
  } kCases[] = {
      {"a held key gives its repeats", [] { testing::queueKey('A', L'a', 0, 4); }, "aaaa", "aaaa",
       0},
      {"a held Backspace takes its repeats",
       [] {
         testing::queueKey('A', L'a', 0, 4);
         testing::queueKey(VK_BACK, 8, 0, 3);
       },
       "a", "a", 0},
      {"a repeat count of 0 is one stroke", [] { testing::queueKey('A', L'a', 0, 0); }, "a", "a",
       0},
      {"German letters as their code-page bytes", [] { testing::queueCharacters(L"äöüßÄÖÜ"); },
       "äöüßÄÖÜ"_cp, "äöüßÄÖÜ", 0},
      {"a character beyond the code page's plane refused with the bell",
       [] { testing::queueCharacters(L"x\U0001F600y"); }, "xy", "xy", 1},
      {"a character the code page lacks refused with the bell",
       [] { testing::queueCharacters(L"1€2"); }, "12", "12", 1},
      {"Shift and Ctrl alone are no keys",
       [] {
         testing::queueKey(VK_SHIFT, 0, SHIFT_PRESSED);
         testing::queueKey(VK_CONTROL, 0, LEFT_CTRL_PRESSED);
         testing::queueCharacters(L"Q");
       },
       "Q", "Q", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    startConsoleAt(80);
    c.type();
    testing::queueKey(VK_RETURN, L'\r');
    const Text answer = askText(promptOf(harness::kReferenceQuestion));
    EXPECT_EQ(answer, c.answer);
    flushConsole();
    const Screen screen = harness::screenOf(utf8OfUnits(theConsole().written));
    EXPECT_EQ(rowText(screen, 0), "Referenzpunkt? " + c.shown) << screenDump(screen);
    EXPECT_EQ(screen.bells, c.bells);
    endConsole();
  }
}

TEST(ConsoleKeysTyped, TheEndOfTheConsolesInputRaises62) {
  startConsoleAt(80);
  testing::queueCharacters(L"ab");
  try {
    askText(promptOf(harness::kFileQuestion));
    ADD_FAILURE() << "the answer was taken";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, kInputPastEnd);
  }
  endConsole();
}

// ---- the code page's text on the screen ----------------------------------------

TEST(ConsoleText, CodePageTextIsWrittenAsItsUtf16) {
  startConsoleAt(80);
  printLine("Überschreiben"_cp);
  printText("Größe: \x10 \x7F"_cp);
  flushConsole();
  EXPECT_EQ(theConsole().written, L"Überschreiben\r\nGröße: \u25BA \u2302");
  restoreTerminal();

  // A long text is written in pieces; a character cut at a piece's end is
  // kept whole for the next one.
  startConsoleAt(80);
  const std::string umlauts = "x" + harness::times(1500, "ü"_cp);
  printStraight(umlauts);
  flushConsole();
  std::wstring written = theConsole().written;
  std::size_t rowEnds = 0;
  for (std::size_t at; (at = written.find(L"\r\n")) != std::wstring::npos; ++rowEnds)
    written.erase(at, 2);
  EXPECT_EQ(written, L"x" + std::wstring(1500, L'ü'));
  EXPECT_EQ(rowEnds, 1500u / 80u) << "the row's end every 80 characters";
  endConsole();
}

}  // namespace
}  // namespace tavrin
