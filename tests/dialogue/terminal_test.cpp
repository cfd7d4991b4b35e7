// The whole program at a terminal, typed as a person types it: a pseudo
// terminal of 25 rows by 80 columns (or narrower, wider, resized), the
// screen model applying what the program writes, each key typed once the
// program has taken the one before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/answer_screen.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// The program on a terminal in the scratch's work directory.
void startAtTerminal(Program& run, const Scratch& ws, int columns = 80, int rows = 25) {
  start(run, ws,
        {.keyboard = Keyboard::terminal,
         .console = Console::terminal,
         .rows = rows,
         .columns = columns});
}

#define WAIT_FOR(run, text)                                                         \
  ASSERT_TRUE(waitForScreen((run), (text))) << "waiting for \"" << (text) << "\"\n" \
                                            << screenDump((run).screen)

// Types the keys one by one, each once the program waits for it.
void typeAsAPerson(Program& run, std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
    }
    type(run, keys.substr(i, 1));
  }
}

// Types the answers up to the reference run's wait.
void answerTheQuestions(Program& run, std::string_view fileName) {
  WAIT_FOR(run, kContinueQuestion);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kFileQuestion);
  typeAsAPerson(run, std::string(fileName) + "\r");
  WAIT_FOR(run, kReferenceQuestion);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kNorthQuestion);
  typeAsAPerson(run, "3600\r");
  WAIT_FOR(run, kEastQuestion);
  typeAsAPerson(run, "-1800\r");
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

TEST(TerminalRun, APersonMovesTheAirfield) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  Program run;
  startAtTerminal(run, ws);

  WAIT_FOR(run, kContinueQuestion);
  for (int r = 0; r < 16; ++r)
    EXPECT_EQ(rowText(run.screen, r), trimmed(kBannerRows[static_cast<std::size_t>(r)]))
        << "row " << r;
  EXPECT_EQ(rowText(run.screen, 16), "Continue ?");

  answerTheQuestions(run, "EDDM.SCA");
  // The reference run waits once for Enter, behind the shift questions.
  ASSERT_TRUE(waitForRow(run, 10, "?")) << screenDump(run.screen);
  const char* questionRows[] = {
      "Welche Datei bearbeiten? EDDM.SCA",
      "",
      "ReferenzPunkt angeben, z.B. Position der linken unteren Ecke",
      "der RunWay in der Form:   N48:14:17.0900  E011:33:09.8316",
      "",
      "Referenzpunkt?",
      "",
      "Um wieviel Sekunden soll nach Norden verschoben werden? 3600",
      "Um wieviel Sekunden soll  nach Osten verschoben werden? -1800",
      "",
      "?",
  };
  for (int r = 0; r <= 10; ++r)
    EXPECT_EQ(rowText(run.screen, r), questionRows[r]) << "row " << r << "\n"
                                                       << screenDump(run.screen);
  typeAsAPerson(run, "\r");

  ASSERT_TRUE(waitForRow(run, 18, "?")) << screenDump(run.screen);
  const char* summaryRows[] = {
      "......",
      "",
      "                        6  Anweisungen geändert",  // shown in UTF-8 here
      "",
      "                        Ausgabedatei: OUTPUT.SCA",
      "",
      "",
      "?",
  };
  for (int r = 11; r <= 18; ++r)
    EXPECT_EQ(rowText(run.screen, r), summaryRows[r - 11]) << "row " << r << "\n"
                                                           << screenDump(run.screen);
  ASSERT_TRUE(waitUntilReading(run));
  EXPECT_FALSE(run.ending) << "the summary waits for Enter";

  typeAsAPerson(run, "\r");
  EXPECT_EQ(waitForEnd(run).exitCode, 0);
  EXPECT_TRUE(settingsAsBefore(run));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMovedNorthWest);
}

TEST(TerminalRun, AnErrorWaitsForAKeyBeforeTheEnd) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  Program run;
  startAtTerminal(run, ws);

  answerTheQuestions(run, "EDMM.SCA");
  ASSERT_TRUE(waitForRow(run, 10, "?")) << screenDump(run.screen);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kAnyKey);
  int reportRow = 0;
  while (reportRow < run.screen.rows && !rowText(run.screen, reportRow).starts_with(kFileNotFound))
    ++reportRow;
  ASSERT_LT(reportRow, run.screen.rows) << screenDump(run.screen);
  EXPECT_TRUE(isReport(rowText(run.screen, reportRow), kFileNotFound));
  // The closing wait has passed its pause and waits for the key.
  ASSERT_TRUE(waitUntilReading(run));
  EXPECT_FALSE(run.ending) << "the closing wait ends only with a key";

  type(run, "x");
  EXPECT_EQ(waitForEnd(run).exitCode, 255);
  EXPECT_TRUE(settingsAsBefore(run));
  EXPECT_FALSE(std::filesystem::exists(ws.file("OUTPUT.SCA")));
}

// Keys typed before the program has set up the terminal reach it through the
// terminal's normal mode, which turns Enter into an LF: among them an LF
// still counts as Enter, so nothing typed ahead is lost.
TEST(TerminalRun, KeysTypedAheadKeepTheirEnter) {
  struct Case {
    const char* what;
    std::string typedAhead;
    std::string_view shown;  // the question the keys lead to
    std::string rest;        // the keys after it
  } cases[] = {
      {"the banner's Enter", "\r", kFileQuestion, "EDDM.SCA\r\r3600\r-1800\r\r\r"},
      {"the banner's Enter and the file's name", "\rEDDM.SCA\r", kReferenceQuestion,
       "\r3600\r-1800\r\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), kAirfield);
    Program run;
    start(run, ws,
          {.keyboard = Keyboard::terminal, .keys = c.typedAhead, .console = Console::terminal});
    ASSERT_TRUE(waitForScreen(run, c.shown, std::chrono::seconds(20))) << screenDump(run.screen);
    typeAsAPerson(run, c.rest);
    EXPECT_EQ(waitForEnd(run).exitCode, 0);
    EXPECT_TRUE(settingsAsBefore(run));
    EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMovedNorthWest);
  }
}

// Typed in raw mode, a lone LF is no key of the program's: the banner waits
// on until Enter comes.
TEST(TerminalRun, ALoneLineFeedTypedInRawModeIsIgnored) {
  Scratch ws;
  Program run;
  startAtTerminal(run, ws);
  WAIT_FOR(run, kContinueQuestion);
  ASSERT_TRUE(waitUntilReading(run));
  type(run, "\n");
  ASSERT_TRUE(waitUntilReading(run));
  EXPECT_FALSE(screenShows(run.screen, kFileQuestion)) << screenDump(run.screen);
  type(run, "\r");
  WAIT_FOR(run, kFileQuestion);
}

TEST(TerminalRun, TheBreakKeyEndsTheRunWithoutAnOutputFile) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  Program run;
  startAtTerminal(run, ws);

  WAIT_FOR(run, kContinueQuestion);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kFileQuestion);
  typeAsAPerson(run, "EDDM.SCA\r");
  WAIT_FOR(run, kReferenceQuestion);
  typeAsAPerson(run, "N4\x03");
  WAIT_FOR(run, "Referenzpunkt? N4*Unterbrochen*");
  WAIT_FOR(run, kAnyKey);

  ASSERT_TRUE(waitUntilReading(run));
  type(run, "x");
  EXPECT_EQ(waitForEnd(run).exitCode, 0);
  EXPECT_TRUE(settingsAsBefore(run));
  EXPECT_FALSE(std::filesystem::exists(ws.file("OUTPUT.SCA")));
}

// ---- the row's width -----------------------------------------------------------

// The questions after the file's name, answered at a terminal of any width:
// the default reference, 0 and 0, the reference run's wait; then the
// summary's wait once it shows.
void finishTheRun(Program& run) {
  typeAsAPerson(run, "\r0\r0\r\r");
  WAIT_FOR(run, "Anweisungen geändert");
  ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
  typeAsAPerson(run, "\r");
}

// At a terminal of `columns`: a long name typed at the file question and
// edited with Home, Left, typing over and in, End; after each step the
// screen shows exactly the answer behind the prompt, in rows of the row's
// width, the cursor in its place. Enter takes the name as edited.
void editALongAnswerAt(int columns) {
  const std::string prompt(kFileQuestion);
  const int width = rowWidthAt(columns);
  const std::vector<AnswerStep> steps = longAnswerSteps(columns, prompt.size());
  const std::string& answer = steps.back().answer;

  Scratch ws;
  writeBytes(ws.file(answer), kAirfield);
  Program run;
  startAtTerminal(run, ws, columns);
  WAIT_FOR(run, kContinueQuestion);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kFileQuestion);
  for (const AnswerStep& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
    type(run, step.keys);
    ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
    ASSERT_TRUE(showsAnswer(run.screen, 0, width, prompt, step.answer, step.cursor));
  }
  typeAsAPerson(run, "\r");
  finishTheRun(run);
  EXPECT_EQ(waitForEnd(run).exitCode, 0);
  EXPECT_TRUE(settingsAsBefore(run));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMoved0);
  EXPECT_TRUE(run.screen.unknown.empty()) << screenDump(run.screen);
}

TEST(TerminalWidth, ALongAnswerIsEditedInRowsAsWideAsTheTerminalUpTo80) {
  for (int columns : kAnswerColumns) {
    SCOPED_TRACE(columns);
    editALongAnswerAt(columns);
  }
}

TEST(TerminalWidth, AResizeWhileAnAnswerIsEditedDrawsItAgainOnAFreshRow) {
  const std::string prompt(kFileQuestion);
  const std::vector<AnswerStep> steps = resizingAnswerSteps();
  const std::string& edited = steps.back().answer;

  Scratch ws;
  writeBytes(ws.file(edited), kAirfield);
  Program run;
  startAtTerminal(run, ws, 80);
  WAIT_FOR(run, kContinueQuestion);
  typeAsAPerson(run, "\r");
  WAIT_FOR(run, kFileQuestion);
  int top = 0;  // the prompt's row
  int width = 80;
  for (const AnswerStep& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
    if (step.columns == 0) {
      type(run, step.keys);
      ASSERT_TRUE(waitUntilReading(run)) << screenDump(run.screen);
    } else {
      // The row of the cursor is ended; the prompt comes again on the next.
      top = run.screen.row + 1;
      width = rowWidthAt(step.columns);
      resizeTerminal(run, 25, step.columns);
      // Bounded; the check below says what is wrong when it does not hold.
      waitFor(run, [&] {
        return isReading(run) &&
               showsAnswer(run.screen, top, width, prompt, step.answer, step.cursor);
      });
    }
    ASSERT_TRUE(showsAnswer(run.screen, top, width, prompt, step.answer, step.cursor));
  }
  // Enter takes the answer as edited across the resizes.
  typeAsAPerson(run, "\r");
  finishTheRun(run);
  EXPECT_EQ(waitForEnd(run).exitCode, 0);
  EXPECT_TRUE(settingsAsBefore(run));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMoved0);
}

TEST(TerminalWidth, BannerQuestionsAndMessagesWrapAtTheEndOfANarrowRow) {
  // 40 columns: every row of the banner is printed from the start of a row
  // and goes on in the next where it is longer; an item that does not fit
  // into the rest of a row starts a new one.
  constexpr int kColumns = 40;
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  Program run;
  startAtTerminal(run, ws, kColumns, 60);

  WAIT_FOR(run, kContinueQuestion);
  ASSERT_TRUE(waitUntilReading(run));
  std::string banner;
  for (std::string_view text : kBannerRows)
    for (const std::string& r : cutIntoRows(text, kColumns)) banner += r + "\n";
  EXPECT_EQ(screenText(run.screen), banner + "Continue ?") << screenDump(run.screen);

  typeAsAPerson(run, "\rEDDM.SCA\r");
  finishTheRun(run);
  EXPECT_EQ(waitForEnd(run).exitCode, 0);
  // Where a question is longer than the row, its answer follows on the next.
  const char* rows[] = {
      "Welche Datei bearbeiten? EDDM.SCA",
      "",
      "ReferenzPunkt angeben, z.B. Position der",
      " linken unteren Ecke",
      "der RunWay in der Form:   N48:14:17.0900",
      "  E011:33:09.8316",
      "",
      "Referenzpunkt?",
      "",
      "Um wieviel Sekunden soll nach Norden ver",
      "schoben werden? 0",
      "Um wieviel Sekunden soll  nach Osten ver",
      "schoben werden? 0",
      "",
      "?",
      "......",
      "",
      "                        6",  // " Anweisungen geändert" does not fit behind it
      " Anweisungen geändert",
      "",
      "                        Ausgabedatei:",  // nor "OUTPUT.SCA"
      "OUTPUT.SCA",
      "",
      "",
      "?",
  };
  std::string expected;
  for (const char* r : rows) expected += std::string(expected.empty() ? "" : "\n") + r;
  EXPECT_EQ(screenText(run.screen), expected) << screenDump(run.screen);
  EXPECT_TRUE(run.screen.unknown.empty()) << screenDump(run.screen);
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMoved0);
}

TEST(TerminalWidth, TheErrorReportAndTheClosingWaitAtANarrowRow) {
  Scratch ws;
  Program run;
  startAtTerminal(run, ws, 40);
  WAIT_FOR(run, kContinueQuestion);
  typeAsAPerson(run, "\rEDMM.SCA\r\r0\r0\r\r");
  WAIT_FOR(run, kAnyKey);
  ASSERT_TRUE(waitUntilReading(run));
  // The report, 71 characters, goes on in the next row.
  int reportRow = 0;
  while (reportRow < run.screen.rows && !rowText(run.screen, reportRow).starts_with(kFileNotFound))
    ++reportRow;
  ASSERT_LT(reportRow + 3, run.screen.rows) << screenDump(run.screen);
  EXPECT_EQ(rowText(run.screen, reportRow), "Datei nicht gefunden in Zeile 0 von Modu");
  EXPECT_TRUE(
      isReport(rowText(run.screen, reportRow) + rowText(run.screen, reportRow + 1), kFileNotFound))
      << screenDump(run.screen);
  EXPECT_EQ(rowText(run.screen, reportRow + 2), "");
  EXPECT_EQ(rowText(run.screen, reportRow + 3), kAnyKey);
  EXPECT_TRUE(run.screen.unknown.empty()) << screenDump(run.screen);

  // A resize is no key: the wait goes on. (Typing nothing first makes the
  // wait below one for a read begun after the resize.)
  type(run, "");
  resizeTerminal(run, 25, 60);
  ASSERT_TRUE(waitUntilReading(run) || run.ending);
  EXPECT_FALSE(run.ending) << "the closing wait ends only with a key";
  type(run, "x");
  EXPECT_EQ(waitForEnd(run).exitCode, 255);
  EXPECT_TRUE(settingsAsBefore(run));
}

}  // namespace
}  // namespace tavrin::harness
