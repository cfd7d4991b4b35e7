// The real console, driven through the console driver: with keyboard and
// screen redirected to files, and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cp850.h"
#include "tests/runtime/process_support.h"

namespace tavrin::testing {
namespace {

const std::string kReportTail = " in Zeile 0 von Modul TAVRIN   an Adresse ";

// Whether `text` is the report of an error: `lineEnd`, its message, the fixed
// words, an address of two groups of four upper-case hexadecimal digits,
// `lineEnd` again.
bool isReport(std::string_view text, std::string_view message, std::string_view lineEnd) {
  const std::string head = std::string(lineEnd) + std::string(message) + kReportTail;
  if (text.size() != head.size() + 9 + lineEnd.size() || text.substr(0, head.size()) != head ||
      text.substr(text.size() - lineEnd.size()) != lineEnd)
    return false;
  const std::string_view address = text.substr(head.size(), 9);
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return true;
}

// Whether the output ends with the report of an error written to a file.
bool endsWithReport(std::string_view output, std::string_view message) {
  const std::size_t length = 2 + message.size() + kReportTail.size() + 9 + 2;
  return output.size() >= length &&
         isReport(output.substr(output.size() - length), message, "\r\n");
}

// A file for the driver to write to, removed again by the test.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const char* name)
      : path("/tmp/tavrin_console_test_" + std::to_string(::getpid()) + "_" + name) {
    ::unlink(path.c_str());
  }
  ~ScratchFile() { ::unlink(path.c_str()); }
  std::string contents() const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// ---------------------------------------------------------------- redirected

struct RedirectedCase {
  const char* name;
  std::vector<std::string> steps;
  std::string input;
  std::string output;
};

TEST(RedirectedConsoleTest, AnswersAndPrinting) {
  const std::string row80(80, '.');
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
    const RunResult result = runRedirected(c.steps, c.input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(RedirectedConsoleTest, EndOfInputEndsWithError62) {
  const RunResult result = runRedirected({"t:Name", "l:never"}, "abc");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output.rfind("Name? \r\n", 0), 0u) << result.output;
  EXPECT_TRUE(endsWithReport(result.output, "Eingabe über das Ende der Datei hinaus"_cp))
      << result.output;
}

TEST(RedirectedConsoleTest, ErrorEndWritesTheReportAndNoWait) {
  const RunResult result = runRedirected({"p:abc", "e:53"}, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.output.substr(0, 3), "abc");
  EXPECT_TRUE(isReport(std::string_view(result.output).substr(3), "Datei nicht gefunden", "\r\n"))
      << result.output;
}

TEST(RedirectedConsoleTest, BreakKeyEndsWithoutWait) {
  const RunResult result = runRedirected({"t:Name", "l:never"},
                                         "ab\x03"
                                         "cd\r");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Name? *Unterbrochen*");
}

TEST(RedirectedConsoleTest, EveryEndClosesTheFiles) {
  struct EndCase {
    const char* name;
    std::vector<std::string> steps;
    std::string input;
    int exitCode;
  };
  const EndCase cases[] = {
      {"normal end", {"t:Name"}, "x\r", 0},
      {"break", {"t:Name"}, "\x03", 0},
      {"end of the keyboard input", {"t:Name"}, "x", 255},
      {"run-time error", {"e:5"}, "", 255},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile file("ends");
    std::vector<std::string> steps = {"o:" + file.path};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const RunResult result = runRedirected(steps, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(file.contents(), "Zeile\r\n");
  }
}

TEST(RedirectedConsoleTest, FailureWhileClosingAtTheNormalEndIsReported) {
  const RunResult result = runRedirected({"o:/dev/full"}, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(endsWithReport(result.output, "Diskette/Festplatte voll")) << result.output;
}

TEST(RedirectedConsoleTest, ManyDotsFillWholeRows) {
  // 20000 dots: 250 rows of 80 with CR LF between them.
  const RunResult result = runRedirected({"d:20000", "l:"}, "");
  EXPECT_EQ(result.exitCode, 0);
  std::string expected;
  for (int row = 0; row < 250; ++row) expected += std::string(80, '.') + "\r\n";
  EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace tavrin::testing

namespace tavrin::testing {
namespace {

// ------------------------------------------------------------ at a terminal

const std::string kAnyKey = "Beliebige Taste zum Fortfahren drücken";

// The closing wait forgets keys typed during its short pause; a key meant to
// end it is typed after that.
void typeAfterThePause(PtyRun& run, std::string_view key) {
  waitForQuiet(run, 700);
  typeKeys(run, key);
}

// One program run on a pseudo-terminal, ended and cleaned up in any case.
struct Session {
  PtyRun run;
  explicit Session(const std::vector<std::string>& steps, Side keyboard = Side::terminal,
                   Side screen = Side::terminal, std::string_view keyboardFile = {})
      : run(startOnPty(steps, keyboard, screen, keyboardFile)) {}
  ~Session() { closeRun(run); }
  Screen screen(int width = 80) const {
    Screen s = makeScreen(width);
    feedScreen(s, run.shown);
    return s;
  }
  bool settingsRestored() const { return sameSettings(run.before, currentSettings(run)); }
};

struct TerminalEditCase {
  const char* name;
  std::vector<std::string> keys;  // sent one after the other, with a pause between
  std::string shown;              // the answer as it stands behind the prompt
  std::string answer;             // the answer the program received
};

TEST(TerminalConsoleTest, EditingKeys) {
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
    ASSERT_TRUE(waitForShown(session.run, "Name? "));
    for (const std::string& chunk : c.keys) {
      typeKeys(session.run, chunk);
      waitForQuiet(session.run, 120);
    }
    typeKeys(session.run, "\r");
    EXPECT_EQ(waitForExit(session.run), 0);
    const Screen screen = session.screen();
    EXPECT_EQ(screenRow(screen, 0), "Name? " + c.shown);
    EXPECT_EQ(screenRow(screen, 1), "[" + c.answer + "]");
    EXPECT_TRUE(screen.unknown.empty());
    EXPECT_TRUE(session.settingsRestored());
  }
}

std::string digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST(TerminalConsoleTest, LongAnswerWrapsAndIsRedrawnAcrossRows) {
  const std::string typed = digits(200);
  const std::string edited = "ZZ" + typed;
  for (int width : {80, 100}) {
    SCOPED_TRACE(width);
    Session session({"t:Name"});
    ASSERT_TRUE(waitForShown(session.run, "Name? "));
    typeKeys(session.run, typed);
    waitForQuiet(session.run);
    Screen screen = session.screen(width);
    EXPECT_EQ(screenRow(screen, 0), "Name? " + typed.substr(0, 74));
    EXPECT_EQ(screenRow(screen, 1), typed.substr(74, 80));
    EXPECT_EQ(screenRow(screen, 2), typed.substr(154));
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 46);

    typeKeys(session.run, "\x1b[H\x1b[2~ZZ");
    waitForQuiet(session.run);
    screen = session.screen(width);
    EXPECT_EQ(screenRow(screen, 0), "Name? " + edited.substr(0, 74));
    EXPECT_EQ(screenRow(screen, 1), edited.substr(74, 80));
    EXPECT_EQ(screenRow(screen, 2), edited.substr(154));
    EXPECT_EQ(screen.row, 0);
    EXPECT_EQ(screen.column, 8);

    typeKeys(session.run, "\x1b[F\r");
    EXPECT_EQ(waitForExit(session.run), 0);
    screen = session.screen(width);
    const std::string printed = "[" + edited + "]";
    EXPECT_EQ(screenRow(screen, 3), printed.substr(0, 80));
    EXPECT_EQ(screenRow(screen, 4), printed.substr(80, 80));
    EXPECT_EQ(screenRow(screen, 5), printed.substr(160));
    EXPECT_TRUE(screen.unknown.empty());
  }
}

TEST(TerminalConsoleTest, ErasingALongAnswerBlanksItsRows) {
  const std::string typed = digits(200);
  Session session({"t:Name"});
  ASSERT_TRUE(waitForShown(session.run, "Name? "));
  typeKeys(session.run, typed + "\x1b[H" + std::string(10, '\x06') + "\x1b[1;5F");
  waitForQuiet(session.run);
  // Ctrl+F ten times: one word, so the cursor went to the end; nothing erased.
  Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 2), typed.substr(154));
  typeKeys(session.run, "\x1b[H\x1b[C\x1b[C\x1b[1;5F");
  waitForQuiet(session.run);
  screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? 01");
  EXPECT_EQ(screenRow(screen, 1), "");
  EXPECT_EQ(screenRow(screen, 2), "");
  EXPECT_EQ(screen.column, 8);
  typeKeys(session.run, "\r");
  EXPECT_EQ(waitForExit(session.run), 0);
  EXPECT_EQ(screenRow(session.screen(), 1), "[01]");
}

TEST(TerminalConsoleTest, AnswerEndingInColumn80) {
  const std::string typed = digits(74);
  Session session({"t:Name", "l:next"});
  ASSERT_TRUE(waitForShown(session.run, "Name? "));
  typeKeys(session.run, typed);
  waitForQuiet(session.run);
  Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? " + typed);
  EXPECT_EQ(screen.row, 1);  // the cursor behind the answer, on the next row
  EXPECT_EQ(screen.column, 0);
  typeKeys(session.run, "\x7f");
  waitForQuiet(session.run);
  screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? " + typed.substr(0, 73));
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 79);
  typeKeys(session.run, "3\r");
  EXPECT_EQ(waitForExit(session.run), 0);
  screen = session.screen();
  EXPECT_EQ(screenRow(screen, 1), "[" + typed + "]");  // no empty row between
  EXPECT_EQ(screenRow(screen, 2), "next");
}

TEST(TerminalConsoleTest, PromptFillingTheRow) {
  const std::string prompt(78, 'P');
  Session session({"t:" + prompt});
  ASSERT_TRUE(waitForShown(session.run, "? "));
  typeKeys(session.run, "ab\r");
  EXPECT_EQ(waitForExit(session.run), 0);
  const Screen screen = session.screen(100);
  EXPECT_EQ(screenRow(screen, 0), prompt + "?");
  EXPECT_EQ(screenRow(screen, 1), "ab");
  EXPECT_EQ(screenRow(screen, 2), "[ab]");
}

TEST(TerminalConsoleTest, The256thCharacterRingsTheBell) {
  Session session({"t:Name"});
  ASSERT_TRUE(waitForShown(session.run, "Name? "));
  typeKeys(session.run, std::string(256, 'x') + "\r");
  EXPECT_EQ(waitForExit(session.run), 0);
  const Screen screen = session.screen();
  EXPECT_EQ(screen.bells, 1);
  // The prompt and the answer take rows 0 to 3, the answer printed back 4 to 7.
  const std::string printed = "[" + std::string(255, 'x') + "]";
  EXPECT_EQ(screenRow(screen, 3), std::string(21, 'x'));
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(screenRow(screen, 4 + row), printed.substr(static_cast<std::size_t>(row) * 80, 80));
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
    EXPECT_EQ(waitForExit(session.run), 0);
    for (int width : {80, 100}) {
      const Screen screen = session.screen(width);
      std::string expected;
      for (const std::string& row : c.rows) expected += (expected.empty() ? "" : "\n") + row;
      EXPECT_EQ(screenText(screen), expected) << "width " << width;
      EXPECT_TRUE(screen.unknown.empty());
    }
    EXPECT_TRUE(session.settingsRestored());
  }
}

TEST(TerminalConsoleTest, BreakKeyPrintsInterruptedAndWaitsForAKey) {
  Session session({"t:Name", "l:never"});
  ASSERT_TRUE(waitForShown(session.run, "Name? "));
  // Keys typed after the break are discarded: they do not end the closing wait.
  typeKeys(session.run, "ab\x1b[H\x03xyz");
  ASSERT_TRUE(waitForShown(session.run, kAnyKey));
  waitForQuiet(session.run, 700);
  const Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? ab*Unterbrochen*");
  EXPECT_EQ(screenRow(screen, 1), kAnyKey);
  EXPECT_TRUE(session.run.pid > 0 && ::waitpid(session.run.pid, nullptr, WNOHANG) == 0);
  typeKeys(session.run, "q");
  EXPECT_EQ(waitForExit(session.run), 0);
  EXPECT_EQ(screenRow(session.screen(), 2), "");
  EXPECT_EQ(session.run.shown.find("never"), std::string::npos);
  EXPECT_TRUE(session.settingsRestored());
}

TEST(TerminalConsoleTest, BreakKeyTypedWhileBusyWaitsForTheQuestion) {
  Session session({"l:bereit", "s", "t:Name"});
  ASSERT_TRUE(waitForShown(session.run, "bereit"));
  typeKeys(session.run, "\x03");
  ASSERT_TRUE(waitForShown(session.run, kAnyKey));
  EXPECT_EQ(screenRow(session.screen(), 1), "Name? *Unterbrochen*");
  typeAfterThePause(session.run, "\x1b[A");  // any key, even one sent as a sequence
  EXPECT_EQ(waitForExit(session.run), 0);
  EXPECT_TRUE(session.settingsRestored());
}

TEST(TerminalConsoleTest, ErrorEndShowsTheReportAndWaits) {
  Session session({"p:abc", "e:53"});
  ASSERT_TRUE(waitForShown(session.run, kAnyKey));
  const Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "abc");
  EXPECT_TRUE(isReport(screenRow(screen, 1), "Datei nicht gefunden", "")) << screenRow(screen, 1);
  EXPECT_EQ(screenRow(screen, 2), "");
  EXPECT_EQ(screenRow(screen, 3), kAnyKey);
  typeAfterThePause(session.run, "\r");
  EXPECT_EQ(waitForExit(session.run), 255);
  EXPECT_TRUE(session.settingsRestored());
}

TEST(TerminalConsoleTest, SignalsWhileAQuestionWaits) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    ScratchFile file("signal");
    Session session({"o:" + file.path, "t:Name"});
    ASSERT_TRUE(waitForShown(session.run, "Name? "));
    typeKeys(session.run, "ab");
    waitForQuiet(session.run, 100);
    ::kill(session.run.pid, signalNumber);
    EXPECT_EQ(waitForExit(session.run), 128 + signalNumber);
    EXPECT_TRUE(session.settingsRestored());
    EXPECT_EQ(file.contents(), "Zeile\r\n");  // what was written is kept
  }
}

TEST(TerminalConsoleTest, KeyboardRedirectedScreenAtTerminal) {
  // The typed characters are shown; no closing wait without a keyboard.
  Session session({"t:Name", "e:53"}, Side::file, Side::terminal, "ab\x1b[Dc\r");
  EXPECT_EQ(waitForExit(session.run), 255);
  const Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? [Dc");
  EXPECT_EQ(screenRow(screen, 1), "[[Dc]");
  EXPECT_EQ(session.run.shown.find("Beliebige"), std::string::npos);
  EXPECT_TRUE(session.settingsRestored());
}

TEST(TerminalConsoleTest, KeyboardFileEndingInsideAnAnswer) {
  // The report follows the answer as far as it was typed, without a wait.
  Session session({"t:Name"}, Side::file, Side::terminal, "abc\x1b[D");
  EXPECT_EQ(waitForExit(session.run), 255);
  const Screen screen = session.screen();
  EXPECT_EQ(screenRow(screen, 0), "Name? [D");
  // The report row is 89 characters long: it goes on in the next row, the
  // 80th character being the blank after "Adresse".
  const std::string report = screenRow(screen, 1) + " " + screenRow(screen, 2);
  EXPECT_TRUE(isReport(report, "Eingabe über das Ende der Datei hinaus", "")) << report;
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
    Session session(c.steps, Side::terminal, Side::file);
    ASSERT_TRUE(waitForRawMode(session.run));
    typeKeys(session.run, c.keys);
    EXPECT_EQ(waitForExit(session.run), c.exitCode);
    EXPECT_EQ(session.run.shown, "");
    std::ifstream in(session.run.outputPath, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, c.file);
    EXPECT_TRUE(session.settingsRestored());
  }
}

}  // namespace
}  // namespace tavrin::testing
