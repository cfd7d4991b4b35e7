// The whole program as a script drives it: keyboard and console redirected to
// files (CR is Enter there), run in a fresh directory; the output file, the
// console bytes and the exit code are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cp850.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// The run of a dialogue whose keyboard is a file holding `keys` and whose
// console is a file, in the scratch's work directory.
RunResult runScripted(const Scratch& ws, std::string_view keys, bool asNobody = false) {
  return runToEnd(ws, {.keys = std::string(keys), .console = Console::file, .asNobody = asNobody});
}

// The names and contents of the plain files among `names`, as one text.
std::string contentsOf(const Scratch& ws, const std::set<std::string>& names) {
  std::string all;
  for (const std::string& name : names) {
    if (fs::is_regular_file(ws.file(name))) all += name + ":" + readBytes(ws.file(name));
  }
  return all;
}

#define EXPECT_CONSOLE(result, expected)                             \
  EXPECT_EQ(maskAddresses((result).console), (expected))             \
      << "console:\n"                                                \
      << visible(maskAddresses((result).console)) << "\nexpected:\n" \
      << visible(expected)

// ---- runs --------------------------------------------------------------------

// A file of tests/support/statement_lines.txt: its answers, what the summary
// counts, and each line with the line written for it.
struct LineTable {
  std::string reference, north, east, count;
  int messages = 0;
  std::vector<std::string> lines, written;
};

std::string withTabs(std::string text) {
  for (std::size_t at; (at = text.find("\\t")) != std::string::npos;) text.replace(at, 2, "\t");
  return text;
}

std::vector<LineTable> statementLineTables() {
  std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/tests/support/statement_lines.txt");
  std::vector<LineTable> tables;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@ ", 0) == 0) {
      LineTable table;
      std::vector<std::string> fields;
      for (std::size_t from = 2;;) {
        const std::size_t bar = line.find('|', from);
        fields.push_back(line.substr(from, bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      table.reference = fields.at(0);
      table.north = fields.at(1);
      table.east = fields.at(2);
      table.count = fields.at(3);
      table.messages = std::stoi(fields.at(4));
      tables.push_back(table);
    } else if (line.rfind("< ", 0) == 0) {
      tables.back().lines.push_back(withTabs(line.substr(2)));
    } else if (line.rfind("> ", 0) == 0) {
      tables.back().written.push_back(withTabs(line.substr(2, line.rfind('|') - 2)));
    }
  }
  return tables;
}

// The table of statement lines: each line written as the table says, one
// dot per statement, one message and wait per statement without a pair, and
// the reference run's wait, whole degree or not. Exactly the Enters these
// take are given.
TEST(ScriptedRun, StatementLinesAreWrittenAsTheTableSays) {
  const std::vector<LineTable> tables = statementLineTables();
  ASSERT_FALSE(tables.empty());
  for (const LineTable& table : tables) {
    SCOPED_TRACE(table.reference);
    ASSERT_EQ(table.lines.size(), table.written.size());
    Scratch ws;
    std::string input, want;
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
      input += table.lines[i] + "\r\n";
      want += table.written[i] + "\r\n";
    }
    writeBytes(ws.file("T.SCA"), input);
    const RunResult result = runScripted(
        ws, "\rT.SCA\r" + table.reference + "\r" + table.north + "\r" + table.east + "\r\r" +
                std::string(static_cast<std::size_t>(table.messages), '\r') + "\r");
    EXPECT_EQ(result.ending.exitCode, 0) << visible(result.console);
    const std::string output = readBytes(ws.file("OUTPUT.SCA"));
    for (std::size_t i = 0, from = 0; i < table.lines.size(); ++i) {
      const std::size_t end = output.find("\r\n", from);
      EXPECT_EQ(output.substr(from, end - from), table.written[i]) << table.lines[i];
      from = end == std::string::npos ? output.size() : end + 2;
    }
    EXPECT_EQ(output, want);
    const std::string console = maskAddresses(result.console);
    EXPECT_NE(console.find(shiftQuestions() + kReferenceWait), std::string::npos)
        << visible(console);
    std::size_t messages = 0;
    for (std::size_t at = 0; (at = console.find("Achtung!", at)) != std::string::npos; ++at)
      ++messages;
    EXPECT_EQ(messages, static_cast<std::size_t>(table.messages));
    const std::string end = summary(table.count, "OUTPUT.SCA");
    EXPECT_EQ(console.substr(console.size() - std::min(console.size(), end.size())), end)
        << visible(console);
  }
}

TEST(ScriptedRun, MovesTheAirfieldByNothing) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  const RunResult result = runScripted(ws, dialogueKeys("EDDM.SCA", "0", "0"));

  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMoved0)
      << visible(readBytes(ws.file("OUTPUT.SCA")));
  // One dot for the reference run and one per statement run.
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "......" +
                             summary("6", "OUTPUT.SCA"));
  EXPECT_EQ(readBytes(ws.file("EDDM.SCA")), kAirfield);
}

TEST(ScriptedRun, MovesTheAirfieldNorthAndWest) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  const RunResult result = runScripted(ws, dialogueKeys("EDDM.SCA", "3600", "-1800"));

  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMovedNorthWest)
      << visible(readBytes(ws.file("OUTPUT.SCA")));
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "......" +
                             summary("6", "OUTPUT.SCA"));
  // The summary row exactly: 24 blanks, the count, two blanks, the words.
  const std::string countRow =
      std::string(24, ' ') + "6  " + std::string("Anweisungen geändert"_cp);
  EXPECT_NE(result.console.find("\r\n" + countRow + "\r\n"), std::string::npos);
  EXPECT_NE(result.console.find("\r\n                        Ausgabedatei: OUTPUT.SCA\r\n"),
            std::string::npos);
}

TEST(ScriptedRun, RefusesAShiftBeyondTheNorthLimitAndAsksAgain) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  // 147900" north takes the reference to 89.32 degrees: refused, Enter, the
  // two shift questions again; 146000" (88.79 degrees) passes. Each pass
  // runs the reference through the rewriter, so the count is 2 + 5.
  const RunResult result = runScripted(ws, "\rEDDM.SCA\r\r147900\r0\r\r\r146000\r0\r\r\r");

  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "." + row("") +
                             row("So weit nach Norden gehts nicht !!") + question("") +
                             shiftQuestions() + kReferenceWait + "......" +
                             summary("7", "OUTPUT.SCA"));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), kAirfieldMovedFarNorth)
      << visible(readBytes(ws.file("OUTPUT.SCA")));
}

TEST(ScriptedRun, TheLimitsAreTestedOnTheStoredSingleAndAreThemselvesAllowed) {
  // About the default reference. 146742.921875" north gives 89.0000033
  // degrees, stored as the Single 89 exactly, which passes; 146742.9375"
  // gives 89.0000076 and is refused. Likewise -1333989.875" east gives
  // -359.000012, stored -359, and passes, while -1333990" is refused.
  struct Case {
    std::string_view refusedNorth, refusedEast, message, allowedNorth, allowedEast;
  } cases[] = {
      {"146742.9375", "0", "So weit nach Norden gehts nicht !!", "146742.921875", "0"},
      {"0", "-1333990", "So weit nach Westen ist es nicht so Sinnvoll !!", "0", "-1333989.875"},
      {"0", "1300000", "So weit nach Osten ist es nicht so Sinnvoll !!", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Scratch ws;
    writeBytes(ws.file("NOTE.SCA"), crlfLines({"; nothing to move here"}));
    const RunResult result =
        runScripted(ws, "\rNOTE.SCA\r\r" + std::string(c.refusedNorth) + "\r" +
                            std::string(c.refusedEast) + "\r\r\r" + std::string(c.allowedNorth) +
                            "\r" + std::string(c.allowedEast) + "\r\r\r");

    EXPECT_EQ(result.ending.exitCode, 0);
    EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "." + row("") +
                               row(c.message) + question("") + shiftQuestions() + kReferenceWait +
                               "." + summary("2", "OUTPUT.SCA"));
    EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), crlfLines({"; nothing to move here"}));
  }
}

// A reference point on a whole degree is a reference like any other: its
// wait at every pass, the limit test on it, and its run in the count.
TEST(ScriptedRun, AWholeDegreeReferenceWaitsAndIsLimitTested) {
  Scratch ws;
  writeBytes(ws.file("NOTE.SCA"), crlfLines({"; nothing to move here"}));
  // 147900" north takes N48:00:00 to 89.08 degrees: refused; 0 passes.
  const RunResult result =
      runScripted(ws, "\rNOTE.SCA\rN48:00:00  E011:00:00\r147900\r0\r\r\r0\r0\r\r\r");
  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "." + row("") +
                             row("So weit nach Norden gehts nicht !!") + question("") +
                             shiftQuestions() + kReferenceWait + "." + summary("2", "OUTPUT.SCA"));
}

TEST(ScriptedRun, AReferenceWithoutAPairKeepsTheOldReference) {
  Scratch ws;
  writeBytes(ws.file("ONE.SCA"), crlfLines({"Area( 5 N48:14:17.0900 E011:33:58.4316 22 )"}));
  // No pair in the reference text: the message and its wait, and the limit
  // test runs on 0, 0, 0. So 330000" south (-91.67 degrees) is refused,
  // though the default reference would have allowed it (-43.4 degrees).
  // Then 3600" north passes, and the file point is re-projected about the
  // meridian 0: 857.553 km east on the circle at 48.238 degrees (radius
  // interpolated from latitude 0: 4248.072 km) is 11.80960 degrees on the
  // circle at 49.238 degrees (4160.528 km): 11 degrees 48 minutes 34.566".
  const RunResult result =
      runScripted(ws, "\rONE.SCA\rFlughafen Riem\r-330000\r0\r\r\r3600\r0\r\r\r");

  const std::string noPair = row("!!!  Achtung!    Fehler aufgetreten!!!!") + question("");
  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + noPair + "." + row("") +
                             row("So weit nach Süden  gehts nicht !!"_cp) + question("") +
                             shiftQuestions() + noPair + ".." + summary("3", "OUTPUT.SCA"));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")),
            crlfLines({"Area( 5 N49:14:17.0937  E011:48:34.5664 22 ) "}));
}

TEST(ScriptedRun, AWrongFileNameShowsAfterAllQuestions) {
  struct Case {
    std::string_view typedName;
    std::string_view message;
  } cases[] = {
      {"", kBadFileName},
      {"EDDM.SAC", kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typedName);
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), kAirfield);
    const RunResult result = runScripted(ws, "\r" + std::string(c.typedName) + "\r\r0\r0\r\r\r");

    EXPECT_EQ(result.ending.exitCode, 255);
    EXPECT_CONSOLE(result,
                   opening() + shiftQuestions() + kReferenceWait + "." + reportText(c.message));
    EXPECT_EQ(namesIn(ws.work), std::set<std::string>{"EDDM.SCA"});
  }
}

TEST(ScriptedRun, EarlierResultsAreKept) {
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  writeBytes(ws.file("OUTPUT.SCA"), "first result\r\n");
  writeBytes(ws.file("OUTPUT1.SCA"), "second result\r\n");
  const RunResult result = runScripted(ws, dialogueKeys("EDDM.SCA", "0", "0"));

  EXPECT_EQ(result.ending.exitCode, 0);
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + "......" +
                             summary("6", "OUTPUT2.SCA"));
  EXPECT_EQ(readBytes(ws.file("OUTPUT2.SCA")), kAirfieldMoved0);
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")), "first result\r\n");
  EXPECT_EQ(readBytes(ws.file("OUTPUT1.SCA")), "second result\r\n");
}

TEST(ScriptedRun, NoExistingFileIsEverReplaced) {
  struct Case {
    std::string_view what;
    void (*prepare)(const Scratch&);
    std::string_view message;
    bool asNobody;
  } cases[] = {
      {"a directory named OUTPUT.SCA",
       [](const Scratch& ws) { fs::create_directory(ws.file("OUTPUT.SCA")); }, kAccessError, false},
      {"all 99 names taken",
       [](const Scratch& ws) {
         writeBytes(ws.file("OUTPUT.SCA"), "result 0\r\n");
         for (int n = 1; n <= 98; ++n)
           writeBytes(ws.file("OUTPUT" + std::to_string(n) + ".SCA"),
                      "result " + std::to_string(n) + "\r\n");
       },
       kFileExists, false},
      {"a write-only OUTPUT.SCA",
       [](const Scratch& ws) {
         writeBytes(ws.file("OUTPUT.SCA"), "kept\r\n");
         fs::permissions(ws.file("OUTPUT.SCA"), fs::perms(0222));
       },
       kFileExists, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), kAirfield);
    c.prepare(ws);
    const auto before = namesIn(ws.work);
    const std::string contentsBefore = contentsOf(ws, before);

    const RunResult result = runScripted(ws, dialogueKeys("EDDM.SCA", "0", "0"), c.asNobody);

    EXPECT_EQ(result.ending.exitCode, 255);
    EXPECT_CONSOLE(result,
                   opening() + shiftQuestions() + kReferenceWait + "." + reportText(c.message));
    EXPECT_EQ(namesIn(ws.work), before);
    EXPECT_EQ(contentsOf(ws, before), contentsBefore);
  }
}

TEST(ScriptedRun, AStatementThatCannotBeCutEndsTheRunAfterTheLinesBeforeIt) {
  Scratch ws;
  writeBytes(ws.file("BAD.SCA"), crlfLines({
                                     "; error in the middle",
                                     "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
                                     "; area at 12:30:45",
                                     "Area( 5 N48:14:17.0900 E011:33:58.4316 22 )",
                                 }));
  // The comment mentions an area and holds two colons close together, but
  // no longitude follows them.
  const RunResult result = runScripted(ws, dialogueKeys("BAD.SCA", "0", "0"));

  EXPECT_EQ(result.ending.exitCode, 255);
  EXPECT_CONSOLE(result,
                 opening() + shiftQuestions() + kReferenceWait + ".." + reportText(kIllegalCall));
  EXPECT_EQ(readBytes(ws.file("OUTPUT.SCA")),
            crlfLines({"; error in the middle",
                       "RefPoint( rel :apt 1.0 N48:14:17.0937  E011:33:9.8320 ) "}));
}

TEST(ScriptedRun, KeyboardInputEndingEarlyEndsTheRun) {
  struct Case {
    std::string_view keys;
    std::string expectedStart;  // the console up to the report
  } cases[] = {
      {"", banner() + "Continue ? "},
      {"\rEDDM.SCA\r\r36",
       opening() + row("") + "Um wieviel Sekunden soll nach Norden verschoben werden? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.keys));
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), kAirfield);
    const RunResult result = runScripted(ws, c.keys);

    EXPECT_EQ(result.ending.exitCode, 255);
    EXPECT_CONSOLE(result, c.expectedStart + reportText(kEndOfInput));
    EXPECT_EQ(namesIn(ws.work), std::set<std::string>{"EDDM.SCA"});
  }
}

}  // namespace
}  // namespace tavrin::harness
