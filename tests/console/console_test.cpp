// The real console, driven through the console driver: with keyboard and
// screen redirected to files, and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "runtime/cp850.h"
#include "tests/console/process_support.h"

namespace tavrin::testing {
namespace {

// Becomes part of a regular expression as it stands, so it must stay free of characters with a
// meaning there.
const std::string kReportTail = " in Zeile 0 von Modul TAVRIN   an Adresse ";

// The report row of an error: its message, the fixed words and an address.
std::string reportPattern(std::string_view message) {
  // The message goes in unescaped, under the same rule. The address is matched by its form alone,
  // two groups of four upper-case hex digits, so the tests do not depend on its value.
  return "\r\n" + std::string(message) + kReportTail + "[0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// The brackets tie the $ to the whole pattern. The search may begin anywhere, so whatever precedes
// the report is left unchecked.
bool matchesAtEnd(const std::string& output, const std::string& pattern) {
  return std::regex_search(output, std::regex("(" + pattern + ")$"));
}

// ---------------------------------------------------------------- redirected

struct RedirectedCase {
  const char* name;
  // What the driver does, in order. The part before the colon picks the action: t asks for a text
  // and shows it in square brackets, n asks for a number and prints it, w waits for Enter, p
  // prints, l prints with a line end, d prints that many dots, # prints a number, c clears the
  // screen and e ends with that error.
  std::vector<std::string> steps;
  // The keyboard file byte for byte, with CR as Enter.
  std::string input;
  // All that the screen file must hold. Typed characters do not appear in it: after a prompt comes
  // just the line end.
  std::string output;
};

TEST(RedirectedConsoleTest, AnswersAndPrinting) {
  // A full row, the measure for the fitting cases below: 70 + 11 characters make 81 and open a new
  // row, 70 + 10 make 80 and stay. A number counts with its blanks, so 78 + 3 for " 6 " breaks and
  // 75 + 5 for "-2.5 " fits.
  const std::string row80(80, '.');
  // In the case of the editing keys, \x1b discards abc and \x08 takes back the y, so xy and z
  // leave xz. A refused answer costs a line end, the message row and the whole prompt again, which
  // is why the prompt shows up twice or more in those outputs.
  const RedirectedCase cases[] = {
      {"a text answer", {"t:Name"}, "abc\r", "Name? \r\n[abc]\r\n"},
      {"LF is ignored, CR is Enter", {"t:Name"}, "\na\nb\r\n", "Name? \r\n[ab]\r\n"},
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
    // Names the case in a failure message; as the checks do not stop the test, the remaining cases
    // still run.
    SCOPED_TRACE(c.name);
    const RunResult result = runRedirected(c.steps, c.input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(RedirectedConsoleTest, EndOfInputEndsWithError62) {
  // The input stops after abc without a CR, so the question is never answered and the step after
  // it must not run.
  const RunResult result = runRedirected({"t:Name", "l:never"}, "abc");
  EXPECT_EQ(result.exitCode, 255);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(result.output.rfind("Name? \r\n", 0), 0u) << result.output;
  EXPECT_TRUE(
      matchesAtEnd(result.output, reportPattern("Eingabe über das Ende der Datei hinaus"_cp)))
      << result.output;
}

TEST(RedirectedConsoleTest, ErrorEndWritesTheReportAndNoWait) {
  // Unlike the test above, the match must cover the whole output, so anything written after the
  // report, such as a prompt to press a key, would fail. The report starts with a line end because
  // abc left the row open.
  const RunResult result = runRedirected({"p:abc", "e:53"}, "");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(
      std::regex_match(result.output, std::regex("abc" + reportPattern("Datei nicht gefunden"))))
      << result.output;
}

TEST(RedirectedConsoleTest, BreakKeyEndsWithoutWait) {
  // \x03 is the break key in the middle of an answer. The literal is split after it since c and d
  // are hex digits and would otherwise join the escape.
  const RunResult result = runRedirected({"t:Name", "l:never"},
                                         "ab\x03"
                                         "cd\r");
  // A break counts as a normal end, so the exit code is 0 where an error gives 255.
  EXPECT_EQ(result.exitCode, 0);
  // The notice follows the prompt on the same row, and neither the ab typed so far nor the next
  // step leaves a trace.
  EXPECT_EQ(result.output, "Name? *Unterbrochen*");
}

TEST(RedirectedConsoleTest, ManyDotsFillWholeRows) {
  // 20000 dots: 250 rows of 80 with CR LF between them.
  const RunResult result = runRedirected({"d:20000", "l:"}, "");
  EXPECT_EQ(result.exitCode, 0);
  std::string expected;
  // The line end of row 250 comes from the l: step and not from a full row. Were the row closed as
  // soon as its 80th dot is printed, an empty row would follow at the end.
  for (int row = 0; row < 250; ++row) expected += std::string(80, '.') + "\r\n";
  EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace tavrin::testing
