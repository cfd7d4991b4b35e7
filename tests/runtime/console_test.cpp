// The real console, driven through the console driver: with keyboard and
// screen redirected to files, and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <string>
#include <vector>

#include "runtime/cp850.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// The driver's run with its keyboard a file holding `input` and its console
// a file: the exit status as a shell shows it, and every console byte.
struct DriverRun {
  int exitCode = -1;
  std::string output;
};

// Starts a new driver process for each call and returns when it has ended. The result holds its
// own copy of the output, so it stays valid after the scratch directory object is gone.
DriverRun runRedirected(const std::vector<std::string>& steps, std::string_view input) {
  Scratch scratch;
  const RunResult run = runToEnd(scratch, {.binary = consoleDriverBinary(),
                                           .arguments = steps,
                                           .keys = std::string(input),
                                           .console = Console::file});
  return {shellStatus(run.ending), run.console};
}

// ---------------------------------------------------------------- redirected

struct RedirectedCase {
  const char* name;
  // The driver's arguments, one step each, in the letter:text form that the driver reads.
  std::vector<std::string> steps;
  std::string input;
  // Compared byte for byte, so line ends are written out as CR LF and German letters stand in code
  // page 850, not in UTF-8.
  std::string output;
};

TEST(RedirectedConsoleTest, AnswersAndPrinting) {
  // A full row gets its line end late: after 80 dots nothing more is written until the next output
  // comes. A line end then writes one CR LF and leaves no empty row, while an 81st dot writes CR
  // LF before itself.
  const std::string row80(80, '.');
  // The typed characters do not appear behind the prompt, since the screen is a file; the answer
  // shows up when the driver prints it in brackets. The fitting test compares the column plus the
  // item's length with 80. A printed 6 is three characters with its blanks, so from column 78 it
  // needs 81 and starts a new row, while "-2.5 " from column 75 ends at exactly 80 and stays.
  // After an item of 100 characters the count stands at 100, so even a single y goes to a new row.
  const RedirectedCase cases[] = {
      {"a text answer", {"t:Name"}, "abc\r", "Name? \r\n[abc]\r\n"},
      // Line ends of every kind end an answer; CR LF is one line end.
      {"CR is Enter", {"t:Name", "t:Name"}, "ab\rcd\r", "Name? \r\n[ab]\r\nName? \r\n[cd]\r\n"},
      {"CR LF is one Enter",
       {"t:Name", "t:Name"},
       "ab\r\ncd\r\n",
       "Name? \r\n[ab]\r\nName? \r\n[cd]\r\n"},
      {"a lone LF is Enter",
       {"t:Name", "t:Name"},
       "ab\ncd\n",
       "Name? \r\n[ab]\r\nName? \r\n[cd]\r\n"},
      {"LF CR is two Enters",
       {"t:Name", "t:Name"},
       "ab\n\rcd\r",
       "Name? \r\n[ab]\r\nName? \r\n[]\r\n"},
      {"CR CR LF is two Enters",
       {"t:Name", "t:Name"},
       "ab\r\r\n",
       "Name? \r\n[ab]\r\nName? \r\n[]\r\n"},
      {"an empty prompt still asks with ? ", {"t:"}, "x\r", "? \r\n[x]\r\n"},
      {"Enter alone gives the empty text", {"t:Name"}, "\r", "Name? \r\n[]\r\n"},
      {"blanks around a name go", {"t:Name"}, "  a.sca  \r", "Name? \r\n[a.sca]\r\n"},
      {"quotes keep blanks and commas", {"t:Name"}, "\"  a,b  \"\r", "Name? \r\n[  a,b  ]\r\n"},
      {"a comma asks again",
       {"t:Name"},
       "a,b\rok\r",
       "Name? \r\n\r\nEingabe korrigieren\r\nName? \r\n[ok]\r\n"},
      {"something after the closing quote asks again",
       {"t:Name"},
       "\"a\"b\r\"a\"\r",
       "Name? \r\n\r\nEingabe korrigieren\r\nName? \r\n[a]\r\n"},
      {"waitForEnter asks again for a comma",
       {"w:Continue ", "l:weiter"},
       ",\r\r",
       "Continue ? \r\n\r\nEingabe korrigieren\r\nContinue ? \r\nweiter\r\n"},
      {"editing keys of a redirected keyboard",
       {"t:Name"},
       "abc\x1bxy\x08z\r",
       "Name? \r\n[xz]\r\n"},
      {"bytes of the answer pass as they are",
       {"t:Name"},
       "\x84\x94\x81\r",
       "Name? \r\n[\x84\x94\x81]\r\n"},
      {"a number", {"n:Zahl"}, " 7 \r", "Zahl? \r\n 7 \r\n"},
      {"Enter alone gives 0", {"n:Zahl"}, "\r", "Zahl? \r\n 0 \r\n"},
      {"blanks between the digits", {"n:Zahl"}, "7 8\r", "Zahl? \r\n 78 \r\n"},
      {"a negative number", {"n:Zahl"}, "-3.5\r", "Zahl? \r\n-3.5 \r\n"},
      {"a decimal comma asks again",
       {"n:Zahl"},
       "1,5\r2\r",
       "Zahl? \r\n\r\nEingabe korrigieren\r\nZahl? \r\n 2 \r\n"},
      {"letters ask again",
       {"n:Zahl"},
       "12abc\rabc\r4\r",
       "Zahl? \r\n\r\nEingabe korrigieren\r\nZahl? \r\n\r\nEingabe korrigieren\r\nZahl? \r\n 4 "
       "\r\n"},
      {"an overflow shows its message and asks again",
       {"n:Zahl"},
       "1E400\r3\r",
       "Zahl? \r\n\r\n" + std::string("Überlauf"_cp) +
           "\r\nEingabe korrigieren\r\nZahl? \r\n 3 \r\n"},
      {"clearScreen writes nothing", {"l:a", "c", "l:b"}, "", "a\r\nb\r\n"},
      {"CR and LF inside a text are line ends", {"p:a\rb\nc"}, "", "a\r\nb\r\nc"},
      {"80 characters and a line end leave no empty row", {"d:80", "l:"}, "", row80 + "\r\n"},
      {"the 81st dot opens a new row", {"d:81", "l:"}, "", row80 + "\r\n.\r\n"},
      {"dots behind an item fill the row, then start a new one",
       {"p:" + std::string(75, 'a'), "d:10", "l:"},
       "",
       std::string(75, 'a') + "....." + "\r\n" + "....." + "\r\n"},
      {"an item that does not fit starts a new row",
       {"p:" + std::string(70, 'a'), "p:" + std::string(11, 'b'), "l:"},
       "",
       std::string(70, 'a') + "\r\n" + std::string(11, 'b') + "\r\n"},
      {"an item that just fits stays on the row",
       {"p:" + std::string(70, 'a'), "p:" + std::string(10, 'b'), "l:"},
       "",
       std::string(70, 'a') + std::string(10, 'b') + "\r\n"},
      {"a long item on an empty row is not broken",
       {"l:" + std::string(100, 'x')},
       "",
       std::string(100, 'x') + "\r\n"},
      {"the fitting test counts on after a long item",
       {"p:" + std::string(100, 'x'), "p:y"},
       "",
       std::string(100, 'x') + "\r\ny"},
      {"a printed number is one item with its blank",
       {"p:" + std::string(78, 'a'), "#:6", "l:"},
       "",
       std::string(78, 'a') + "\r\n 6 \r\n"},
      {"a printed number that just fits",
       {"p:" + std::string(75, 'a'), "#:-2.5", "l:"},
       "",
       std::string(75, 'a') + "-2.5 \r\n"},
      {"a prompt has no fitting test",
       {"p:" + std::string(78, 'a'), "t:Name"},
       "x\r",
       std::string(78, 'a') + "Name? \r\n[x]\r\n"},
  };
  for (const RedirectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Since each case has its own process, the column count starts at 0 and no typed key is left
    // over from the case before.
    const DriverRun result = runRedirected(c.steps, c.input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(RedirectedConsoleTest, EndOfInputEndsWithError62) {
  // The input has no line end, so the file runs out in the middle of the answer; the partly typed
  // abc must not be taken as one.
  const DriverRun result = runRedirected({"t:Name", "l:never"}, "abc");
  EXPECT_EQ(result.exitCode, 255);
  // rfind with position 0 can match at the very start alone, which makes this a test for "begins
  // with".
  EXPECT_EQ(result.output.rfind("Name? \r\n", 0), 0u) << result.output;
  EXPECT_TRUE(endsWithReport(result.output, kEndOfInput)) << result.output;
}

TEST(RedirectedConsoleTest, ErrorEndWritesTheReportAndNoWait) {
  const DriverRun result = runRedirected({"p:abc", "e:53"}, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output.substr(0, 3), "abc");
  // All the output behind abc is handed over, so a closing wait printed after the report would be
  // part of what is checked.
  EXPECT_TRUE(isReport(std::string_view(result.output).substr(3), kFileNotFound)) << result.output;
}

TEST(RedirectedConsoleTest, BreakKeyEndsWithoutWait) {
  // Split so that the c and d are not read as further digits of the hex escape.
  const DriverRun result = runRedirected({"t:Name", "l:never"},
                                         "ab\x03"
                                         "cd\r");
  EXPECT_EQ(result.exitCode, 0);
  // The message follows the prompt on the same row. Neither ab, which is not shown in a file, nor
  // the line of the step after the question may appear.
  EXPECT_EQ(result.output, "Name? *Unterbrochen*");
}

TEST(RedirectedConsoleTest, EveryEndClosesTheFiles) {
  struct EndCase {
    const char* name;
    std::vector<std::string> steps;
    std::string input;
    int exitCode;
  };
  // Four ways out of the driver: the last step done, the break key, the keyboard file running out
  // and a raised error. The break counts as a normal end with status 0, the two errors give 255.
  const EndCase cases[] = {
      {"normal end", {"t:Name"}, "x\r", 0},
      {"break", {"t:Name"}, "\x03", 0},
      {"end of the keyboard input", {"t:Name"}, "x", 255},
      {"run-time error", {"e:5"}, "", 255},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const fs::path file = scratch.file("ends");
    // The opening step goes first, so the file is open and written to when the end under test
    // comes.
    std::vector<std::string> steps = {"o:" + file.string()};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const DriverRun result = runRedirected(steps, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Read after the process has ended, so text still held in memory at the end must have reached
    // the file by then.
    EXPECT_EQ(readBytes(file), "Zeile\r\n");
  }
}

TEST(RedirectedConsoleTest, FailureWhileClosingAtTheNormalEndIsReported) {
  // /dev/full can be opened, but writing to it fails with ENOSPC, so the failure comes up when the
  // line is really written out. The driver must then give the report and status 255 although no
  // step asked for an error.
  const DriverRun result = runRedirected({"o:/dev/full"}, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(endsWithReport(result.output, kDiskFull));
}

TEST(RedirectedConsoleTest, ManyDotsFillWholeRows) {
  // 20000 dots: 250 rows of 80 with CR LF between them.
  const DriverRun result = runRedirected({"d:20000", "l:"}, "");
  EXPECT_EQ(result.exitCode, 0);
  std::string expected;
  // 249 of these line ends come from the dots themselves, as the first dot of a new row writes
  // one; the last comes from the "l:" step.
  for (int row = 0; row < 250; ++row) expected += std::string(80, '.') + "\r\n";
  EXPECT_EQ(result.output, expected);
}

// ------------------------------------------------------------ at a terminal

// The closing wait forgets keys typed during its short pause; a key meant to
// end it is typed once the wait reads the keyboard.
void typeAfterThePause(Program& run, std::string_view key) {
  // ASSERT_TRUE returns from this helper alone, so a caller goes on to its next line even when the
  // key was not typed. It also needs the helper to return void.
  ASSERT_TRUE(waitUntilReading(run));
  type(run, key);
}

// One driver run on a pseudo terminal of 24 rows by 80 columns, ended and
// cleaned up in any case.
struct Session {
  // Declared before run because members are destroyed in reverse order: the program goes first,
  // then the directory it was started in.
  Scratch scratch;
  Program run;
  explicit Session(const std::vector<std::string>& steps, Keyboard keyboard = Keyboard::terminal,
                   Console console = Console::terminal, std::string keyboardFile = {}) {
    // The constructor does not wait for any output. A test has to wait for the prompt or for the
    // program to read before it types or looks at the screen.
    start(run, scratch,
          {.binary = consoleDriverBinary(),
           .arguments = steps,
           .keyboard = keyboard,
           .keys = std::move(keyboardFile),
           .console = console,
           .rows = 24});
  }
  // What the terminal shows, on a screen of `width` columns.
  Screen screen(int width = 80) const { return screenOf(run.atTerminal, 24, width); }
  // Blocks until the program has ended, so the key that ends it must be typed before. A screen
  // taken afterwards holds the complete output.
  int exitCode() { return shellStatus(waitForEnd(run)); }
};

struct TerminalEditCase {
  const char* name;
  std::vector<std::string> keys;  // each sent once the program has taken the one before
  std::string shown;              // the answer as it stands behind the prompt
  std::string answer;             // the answer the program received
};

TEST(TerminalConsoleTest, EditingKeys) {
  // The lone Escape is cut into two chunks because ESC with x right behind it would be decoded as
  // Alt+x. "Ctrl+arrows", traced: from the end of "ab cd" the cursor goes to 3, X replaces c and
  // moves it to 4, the rxvt key goes back to 3 and Y replaces the X, which leaves "ab Yd".
  const TerminalEditCase cases[] = {
      {"typing", {"abc"}, "abc", "abc"},
      {"overwrite at the start", {"abc\x1b[HX"}, "Xbc", "Xbc"},
      {"insert", {"abc\x1b[H\x1b[2~XY"}, "XYabc", "XYabc"},
      {"arrows", {"abc\x1b[D\x1b[DX"}, "aXc", "aXc"},
      {"Home and End", {"abc\x1b[HX\x1b[FY"}, "XbcY", "XbcY"},
      {"Ctrl+arrows, xterm and rxvt", {"ab cd\x1b[1;5DX\x1bOdY"}, "ab Yd", "ab Yd"},
      {"Ctrl+End blanks the rest", {"abcdef\x1b[H\x1b[C\x1b[C\x1b[1;5F"}, "ab", "ab"},
      {"a lone Escape erases the answer", {"abc\x1b", "x"}, "x", "x"},
      {"Tab", {"ab\tc"}, "ab      c", "ab      c"},
      {"Backspace as DEL and as BS", {"abcd\x7f\x08"}, "ab", "ab"},
      {"Backspace at 0", {"abc\x1b[H\x7f"}, "bc", "bc"},
      {"Delete", {"abc\x1b[H\x1b[3~"}, "bc", "bc"},
      {"Right at the end appends a blank", {"ab\x1b[C\x1b[Cc"}, "ab  c", "ab  c"},
      {"German letters typed in UTF-8",
       {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\x9c"},
       "äöüßÜ",
       "äöüßÜ"},
      {"control characters show as symbols", {"a\x01\x1a"}, "a☺→", "a☺→"},
  };
  for (const TerminalEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session session({"t:Name"});
    ASSERT_TRUE(waitForText(session.run, "Name? "));
    for (const std::string& chunk : c.keys) {
      type(session.run, chunk);
      // Waits until the chunk has been taken in. Without this the next chunk could join the bytes
      // of this one and turn a lone ESC into the start of a sequence.
      ASSERT_TRUE(waitUntilReading(session.run));
    }
    type(session.run, "\r");
    EXPECT_EQ(session.exitCode(), 0);
    const Screen screen = session.screen();
    // Row 0 is what the editor drew, row 1 what the program received and printed. A drawing
    // mistake and an editing mistake therefore show up apart.
    EXPECT_EQ(rowText(screen, 0), "Name? " + c.shown);
    EXPECT_EQ(rowText(screen, 1), "[" + c.answer + "]");
    EXPECT_TRUE(screen.unknown.empty());
    // Checked after the end because the terminal is in raw mode while a question is open.
    EXPECT_TRUE(settingsAsBefore(session.run));
  }
}

// Counting digits instead of one repeated letter, so that a character lost, doubled or shifted at
// the edge of a row changes the text.
std::string digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST(TerminalConsoleTest, LongAnswerWrapsAndIsRedrawnAcrossRows) {
  const std::string typed = digits(200);
  const std::string edited = "ZZ" + typed;
  // The rows must look the same on a screen of 100 columns: the program has to break them at 80
  // itself and cannot leave that to the terminal's own wrapping.
  for (int width : {80, 100}) {
    SCOPED_TRACE(width);
    Session session({"t:Name"});
    ASSERT_TRUE(waitForText(session.run, "Name? "));
    type(session.run, typed);
    ASSERT_TRUE(waitUntilReading(session.run));
    Screen screen = session.screen(width);
    // "Name? " takes 6 columns, so row 0 holds 74 digits, row 1 the next 80 and row 2 the
    // remaining 46, with the cursor behind them in column 46.
    EXPECT_EQ(rowText(screen, 0), "Name? " + typed.substr(0, 74));
    EXPECT_EQ(rowText(screen, 1), typed.substr(74, 80));
    EXPECT_EQ(rowText(screen, 2), typed.substr(154));
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 46);

    // Inserting at the front shifts all three rows. Afterwards the cursor has to be back in row 0,
    // column 6 + 2 = 8, although the redrawing went on down to row 2.
    type(session.run, "\x1b[H\x1b[2~ZZ");
    ASSERT_TRUE(waitUntilReading(session.run));
    screen = session.screen(width);
    EXPECT_EQ(rowText(screen, 0), "Name? " + edited.substr(0, 74));
    EXPECT_EQ(rowText(screen, 1), edited.substr(74, 80));
    EXPECT_EQ(rowText(screen, 2), edited.substr(154));
    EXPECT_EQ(screen.row, 0);
    EXPECT_EQ(screen.column, 8);

    type(session.run, "\x1b[F\r");
    EXPECT_EQ(session.exitCode(), 0);
    screen = session.screen(width);
    // 202 characters and two brackets make 204, which fill rows 3 and 4 and leave 44 for row 5.
    const std::string printed = "[" + edited + "]";
    EXPECT_EQ(rowText(screen, 3), printed.substr(0, 80));
    EXPECT_EQ(rowText(screen, 4), printed.substr(80, 80));
    EXPECT_EQ(rowText(screen, 5), printed.substr(160));
    EXPECT_TRUE(screen.unknown.empty());
  }
}

TEST(TerminalConsoleTest, ErasingALongAnswerBlanksItsRows) {
  const std::string typed = digits(200);
  Session session({"t:Name"});
  ASSERT_TRUE(waitForText(session.run, "Name? "));
  type(session.run, typed + "\x1b[H" + std::string(10, '\x06') + "\x1b[1;5F");
  ASSERT_TRUE(waitUntilReading(session.run));
  // Ctrl+F ten times: one word, so the cursor went to the end; nothing erased.
  Screen screen = session.screen();
  EXPECT_EQ(rowText(screen, 2), typed.substr(154));
  // Keeps the first two characters and deletes 198, so the rest of row 0 and the whole of rows 1
  // and 2 must be blanked.
  type(session.run, "\x1b[H\x1b[C\x1b[C\x1b[1;5F");
  ASSERT_TRUE(waitUntilReading(session.run));
  screen = session.screen();
  EXPECT_EQ(rowText(screen, 0), "Name? 01");
  EXPECT_EQ(rowText(screen, 1), "");
  EXPECT_EQ(rowText(screen, 2), "");
  EXPECT_EQ(screen.column, 8);
  type(session.run, "\r");
  EXPECT_EQ(session.exitCode(), 0);
  // The answer is printed on row 1, right below the prompt: the rows that the erased text had used
  // do not count any more.
  EXPECT_EQ(rowText(session.screen(), 1), "[01]");
}

TEST(TerminalConsoleTest, AnswerEndingInColumn80) {
  // 74 digits behind the 6 columns of "Name? " end exactly at column 80.
  const std::string typed = digits(74);
  Session session({"t:Name", "l:next"});
  ASSERT_TRUE(waitForText(session.run, "Name? "));
  type(session.run, typed);
  ASSERT_TRUE(waitUntilReading(session.run));
  Screen screen = session.screen();
  EXPECT_EQ(rowText(screen, 0), "Name? " + typed);
  EXPECT_EQ(screen.row, 1);  // the cursor behind the answer, on the next row
  EXPECT_EQ(screen.column, 0);
  // Deletes the last digit across the edge of the row: the cursor must return from row 1, column 0
  // to row 0, column 79. The deleted digit is a 3, as 73 % 10 is 3, and is typed again below to
  // restore the text.
  type(session.run, "\x7f");
  ASSERT_TRUE(waitUntilReading(session.run));
  screen = session.screen();
  EXPECT_EQ(rowText(screen, 0), "Name? " + typed.substr(0, 73));
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 79);
  type(session.run, "3\r");
  EXPECT_EQ(session.exitCode(), 0);
  screen = session.screen();
  EXPECT_EQ(rowText(screen, 1), "[" + typed + "]");  // no empty row between
  EXPECT_EQ(rowText(screen, 2), "next");
}

TEST(TerminalConsoleTest, PromptFillingTheRow) {
  // With the "? " added the prompt fills all 80 columns, so the answer has to begin in row 1.
  const std::string prompt(78, 'P');
  Session session({"t:" + prompt});
  ASSERT_TRUE(waitForText(session.run, "? "));
  type(session.run, "ab\r");
  EXPECT_EQ(session.exitCode(), 0);
  // On 100 columns an answer left to the terminal's wrapping would go on in row 0 behind column
  // 80. The expected row 0 has no blank behind the question mark because rowText leaves off blanks
  // at the end.
  const Screen screen = session.screen(100);
  EXPECT_EQ(rowText(screen, 0), prompt + "?");
  EXPECT_EQ(rowText(screen, 1), "ab");
  EXPECT_EQ(rowText(screen, 2), "[ab]");
}

TEST(TerminalConsoleTest, The256thCharacterRingsTheBell) {
  Session session({"t:Name"});
  ASSERT_TRUE(waitForText(session.run, "Name? "));
  type(session.run, std::string(256, 'x') + "\r");
  EXPECT_EQ(session.exitCode(), 0);
  const Screen screen = session.screen();
  EXPECT_EQ(screen.bells, 1);
  // The prompt and the answer take rows 0 to 3, the answer printed back 4 to 7.
  const std::string printed = "[" + std::string(255, 'x') + "]";
  // 6 + 255 = 261 characters are three full rows and 21 more.
  EXPECT_EQ(rowText(screen, 3), std::string(21, 'x'));
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(rowText(screen, 4 + row), printed.substr(static_cast<std::size_t>(row) * 80, 80));
}

TEST(TerminalConsoleTest, PrintingOnTheScreen) {
  struct PrintCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> rows;
  };
  const PrintCase cases[] = {
      {"80 dots and a line end", {"d:80", "l:", "l:x"}, {std::string(80, '.'), "x"}},
      {"the 81st dot", {"d:81", "l:x"}, {std::string(80, '.'), ".x"}},
      {"an item that does not fit",
       {"p:" + std::string(70, 'a'), "l:" + std::string(11, 'b')},
       {std::string(70, 'a'), std::string(11, 'b')}},
      {"a long item wraps at 80",
       {"l:" + std::string(100, 'x')},
       {std::string(80, 'x'), std::string(20, 'x')}},
      {"clearScreen", {"l:a", "c", "l:b"}, {"b"}},
      {"German letters in UTF-8", {"g"}, {"Grüße: ä ö ü ß Ä Ö Ü"}},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(c.steps);
    EXPECT_EQ(session.exitCode(), 0);
    // The same output is laid out on both widths, so a row of 80 must end by what the program sent
    // and not by the edge of the screen.
    for (int width : {80, 100}) {
      const Screen screen = session.screen(width);
      std::string expected;
      // The line break is left out while expected is still empty. A case whose first row is empty
      // would lose that break, so the tables' first rows all hold text.
      for (const std::string& row : c.rows) expected += (expected.empty() ? "" : "\n") + row;
      EXPECT_EQ(screenText(screen), expected) << "width " << width;
      EXPECT_TRUE(screen.unknown.empty());
    }
    EXPECT_TRUE(settingsAsBefore(session.run));
  }
}

TEST(TerminalConsoleTest, BreakKeyPrintsInterruptedAndWaitsForAKey) {
  Session session({"t:Name", "l:never"});
  ASSERT_TRUE(waitForText(session.run, "Name? "));
  // Keys typed after the break are discarded: they do not end the closing wait.
  type(session.run, "ab\x1b[H\x03xyz");
  ASSERT_TRUE(waitForText(session.run, kAnyKey));
  // Reading again means that the closing wait has begun and xyz has already been dropped; q typed
  // earlier could be dropped with them.
  ASSERT_TRUE(waitUntilReading(session.run));
  const Screen screen = session.screen();
  EXPECT_EQ(rowText(screen, 0), "Name? ab*Unterbrochen*");
  EXPECT_EQ(rowText(screen, 1), kAnyKey);
  EXPECT_FALSE(session.run.ending) << "the closing wait ends only with a key";
  type(session.run, "q");
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(rowText(session.screen(), 2), "");
  EXPECT_EQ(session.run.shown.find("never"), std::string::npos);
  EXPECT_TRUE(settingsAsBefore(session.run));
}

TEST(TerminalConsoleTest, BreakKeyTypedWhileBusyWaitsForTheQuestion) {
  Session session({"l:bereit", "s", "t:Name"});
  ASSERT_TRUE(waitForText(session.run, "bereit"));
  // The key comes while the driver is busy, before the question is asked.
  const auto busy = [&] {
    // The result may be empty when the program is not blocked in a system call, so it is tested
    // before its number is read. sigwait shows up in Linux as rt_sigtimedwait.
    const auto blocked = blockedIn(session.run.program);
    return blocked && blocked->number == SYS_rt_sigtimedwait;
  };
  // The word "bereit" on the screen is not enough: the driver blocks SIGUSR2 only after printing
  // it, and a signal sent before that would kill the driver by its default action.
  ASSERT_TRUE(waitFor(session.run, busy));
  // Typed before the signal is sent, so the key already lies in the queue when the question is
  // asked. It takes effect there, behind the prompt.
  type(session.run, "\x03");
  ::kill(session.run.program, SIGUSR2);
  ASSERT_TRUE(waitForText(session.run, kAnyKey));
  EXPECT_EQ(rowText(session.screen(), 1), "Name? *Unterbrochen*");
  typeAfterThePause(session.run, "\x1b[A");  // any key, even one sent as a sequence
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_TRUE(settingsAsBefore(session.run));
}

TEST(TerminalConsoleTest, ErrorEndShowsTheReportAndWaits) {
  Session session({"p:abc", "e:53"});
  ASSERT_TRUE(waitForText(session.run, kAnyKey));
  const Screen screen = session.screen();
  EXPECT_EQ(rowText(screen, 0), "abc");
  EXPECT_TRUE(isReport(rowText(screen, 1), kFileNotFound)) << rowText(screen, 1);
  // The report starts on a row of its own although abc left the cursor in column 3, and one empty
  // row separates it from the closing wait.
  EXPECT_EQ(rowText(screen, 2), "");
  EXPECT_EQ(rowText(screen, 3), kAnyKey);
  typeAfterThePause(session.run, "\r");
  // The key that ends the wait does not change the status of the error.
  EXPECT_EQ(session.exitCode(), 255);
  EXPECT_TRUE(settingsAsBefore(session.run));
}

TEST(TerminalConsoleTest, SignalsWhileAQuestionWaits) {
  // A new session and a new file for each signal, since the signal ends the program. The expected
  // status is 128 plus the number, for example 143 for SIGTERM, which is 15.
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    Scratch files;
    const fs::path file = files.file("signal");
    Session session({"o:" + file.string(), "t:Name"});
    ASSERT_TRUE(waitForText(session.run, "Name? "));
    type(session.run, "ab");
    // Makes sure that ab has been taken and the question is waiting, so the signal arrives in the
    // middle of an answer.
    ASSERT_TRUE(waitUntilReading(session.run));
    ::kill(session.run.program, signalNumber);
    EXPECT_EQ(session.exitCode(), 128 + signalNumber);
    // The terminal does not undo raw mode by itself when a program dies, so the settings have to
    // be put back on the way out.
    EXPECT_TRUE(settingsAsBefore(session.run));
    EXPECT_EQ(readBytes(file), "Zeile\r\n");  // what was written is kept
  }
}

TEST(TerminalConsoleTest, KeyboardRedirectedScreenAtTerminal) {
  // The typed characters are shown; no closing wait without a keyboard.
  Session session({"t:Name", "e:53"}, Keyboard::file, Console::terminal, "ab\x1b[Dc\r");
  EXPECT_EQ(session.exitCode(), 255);
  const Screen screen = session.screen();
  // A keyboard file has no key sequences even with the screen at a terminal: ESC erases ab, then
  // [, D and c are typed as characters.
  EXPECT_EQ(rowText(screen, 0), "Name? [Dc");
  EXPECT_EQ(rowText(screen, 1), "[[Dc]");
  EXPECT_EQ(session.run.shown.find("Beliebige"), std::string::npos);
  EXPECT_TRUE(settingsAsBefore(session.run));
}

TEST(TerminalConsoleTest, KeyboardFileEndingInsideAnAnswer) {
  // The report follows the answer as far as it was typed, without a wait.
  Session session({"t:Name"}, Keyboard::file, Console::terminal, "abc\x1b[D");
  EXPECT_EQ(session.exitCode(), 255);
  const Screen screen = session.screen();
  // ESC has erased abc and [D has been typed when the file runs out, so the report begins on the
  // row below.
  EXPECT_EQ(rowText(screen, 0), "Name? [D");
  // The report row is 89 characters long: it goes on in the next row, the
  // 80th character being the blank after "Adresse".
  const std::string report = rowText(screen, 1) + " " + rowText(screen, 2);
  EXPECT_TRUE(isReport(report, "Eingabe über das Ende der Datei hinaus")) << report;
  EXPECT_EQ(screenText(screen).find("Beliebige"), std::string::npos);
}

TEST(TerminalConsoleTest, KeyboardAtTerminalScreenRedirected) {
  struct MixedCase {
    const char* name;
    std::vector<std::string> steps;
    std::string keys;
    int exitCode;
    std::string file;
  };
  // The keyboard decides about sequences, the screen about bytes. Left is a real arrow here, so c
  // replaces b and ä follows, while the file receives ä as the single code-page byte 0x84.
  const MixedCase cases[] = {
      {"the answer is edited but not shown",
       {"t:Name"},
       "ab\x1b[Dc\xc3\xa4\r",
       0,
       "Name? \r\n[ac\x84]\r\n"},
      {"the break ends without a closing wait", {"t:Name"}, "ab\x03", 0, "Name? *Unterbrochen*"},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(c.steps, Keyboard::terminal, Console::file);
    // The terminal shows nothing to wait for, so raw mode is the sign that keys can be typed. In
    // the ordinary mode the terminal would hold them back until Enter and turn Ctrl+C into SIGINT.
    ASSERT_TRUE(waitFor(session.run, [&] { return inRawMode(session.run); }));
    type(session.run, c.keys);
    EXPECT_EQ(session.exitCode(), c.exitCode);
    // Not one byte may reach the terminal, neither an echo of the keys nor a control sequence.
    EXPECT_EQ(session.run.atTerminal, "");
    EXPECT_EQ(session.run.shown, c.file);
    EXPECT_TRUE(settingsAsBefore(session.run));
  }
}

}  // namespace
}  // namespace tavrin::harness
