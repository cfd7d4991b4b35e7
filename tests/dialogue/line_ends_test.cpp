// Whole runs on scenery files and answer streams with the line ends of DOS,
// of Linux and of both mixed: a lone LF ends a line or an answer as a CR
// does, CR LF is one line end, LF CR a line end and then a CR that ends the
// next line. The keyboard and the console are redirected; the output file,
// the console bytes and the exit code are compared with those of the CR LF
// (or CR) original.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace tavrin::harness {
namespace {

// The lines of a text whose every line ends with CR LF, without their ends.
std::vector<std::string> linesOf(std::string_view crlfText) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = crlfText.find("\r\n", start)) != std::string_view::npos;
       start = end + 2)
    lines.emplace_back(crlfText.substr(start, end - start));
  EXPECT_EQ(start, crlfText.size()) << "a text of whole CR LF lines";
  return lines;
}

// The lines joined again, line `i` ended by `ending(i)`.
std::string withEnds(const std::vector<std::string>& lines,
                     const std::function<std::string(std::size_t)>& ending) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ending(i);
  return text;
}

// Line ends taken in turn: line `i` gets `ends[i % ends.size()]`.
std::function<std::string(std::size_t)> inTurn(std::vector<std::string> ends) {
  return [ends](std::size_t i) { return ends[i % ends.size()]; };
}

// An empty line inserted behind line `after` of a CR LF text.
std::string withEmptyLineBehind(std::string_view crlfText, std::size_t after) {
  std::vector<std::string> lines = linesOf(crlfText);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, "");
  return withEnds(lines, [](std::size_t) { return "\r\n"; });
}

// The console of a whole run of the airfield that asks nothing on the way.
std::string airfieldConsole() {
  return opening() + shiftQuestions() + kReferenceWait + "......" + summary("6", "OUTPUT.SCA");
}

// A run with the console a file and the keyboard a file holding `keys`, or
// a pipe that gives `keys` and then its end, as `printf ... | tavrin` does.
RunResult runRedirected(const Scratch& ws, std::string keys, Keyboard keyboard = Keyboard::file) {
  if (keyboard == Keyboard::file)
    return runToEnd(ws, {.keys = std::move(keys), .console = Console::file});
  Program run;
  start(run, ws, {.keyboard = Keyboard::pipe, .console = Console::file});
  type(run, keys);
  closeKeys(run);
  RunResult result;
  result.ending = waitForEnd(run);
  result.console = run.shown;
  return result;
}

// The output file's bytes, or a note that there is none.
std::string outputOf(const Scratch& ws) {
  return sizeOf(ws.file("OUTPUT.SCA")) < 0 ? "(no OUTPUT.SCA)" : readBytes(ws.file("OUTPUT.SCA"));
}

#define EXPECT_CONSOLE(result, expected)                             \
  EXPECT_EQ(maskAddresses((result).console), (expected))             \
      << "console:\n"                                                \
      << visible(maskAddresses((result).console)) << "\nexpected:\n" \
      << visible(expected)

// ---- scenery files -------------------------------------------------------------

TEST(LineEndsOfTheFile, EveryFormGivesTheOutputOfItsCrLfOriginal) {
  const std::vector<std::string> lines = linesOf(kAirfield);
  // Where the LF CR stands: behind the RefPoint line and behind Area B.
  const std::size_t refPoint = 5;
  const std::size_t areaB = 16;
  ASSERT_TRUE(lines[refPoint].starts_with("RefPoint(")) << lines[refPoint];
  ASSERT_TRUE(lines[areaB].starts_with("Area( B")) << lines[areaB];
  const std::string lfOnly = withEnds(lines, [](std::size_t) { return "\n"; });
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  } cases[] = {
      {"CR LF, as written on DOS", kAirfield, kAirfieldMovedNorthWest},
      {"CR only", withEnds(lines, [](std::size_t) { return "\r"; }), kAirfieldMovedNorthWest},
      {"LF only", lfOnly, kAirfieldMovedNorthWest},
      {"LF only, the last line without an end", lfOnly.substr(0, lfOnly.size() - 1),
       kAirfieldMovedNorthWest},
      {"CR LF and LF taking turns", withEnds(lines, inTurn({"\r\n", "\n"})),
       kAirfieldMovedNorthWest},
      // No CR here stands before an empty line ended by LF: that would be CR LF.
      {"LF, CR LF and CR taking turns", withEnds(lines, inTurn({"\n", "\r\n", "\r"})),
       kAirfieldMovedNorthWest},
      {"LF CR behind the RefPoint: an empty line there",
       withEnds(lines, [&](std::size_t i) { return i == refPoint ? "\n\r" : "\r\n"; }),
       withEmptyLineBehind(kAirfieldMovedNorthWest, refPoint)},
      {"LF CR LF behind Area B in an LF file: an empty line there",
       withEnds(lines, [&](std::size_t i) { return i == areaB ? "\n\r\n" : "\n"; }),
       withEmptyLineBehind(kAirfieldMovedNorthWest, areaB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), c.input);
    const RunResult result = runRedirected(ws, dialogueKeys("EDDM.SCA", "3600", "-1800"));

    EXPECT_EQ(result.ending.exitCode, 0) << result.ending;
    EXPECT_CONSOLE(result, airfieldConsole());
    EXPECT_EQ(outputOf(ws), c.output) << visible(outputOf(ws));
    EXPECT_EQ(readBytes(ws.file("EDDM.SCA")), c.input);
  }
}

TEST(LineEndsOfTheFile, ALargeSceneryReadsAlikeWithCrLfLfAndCrLineEnds) {
  Scratch made;
  makeCorpus(made.root / "corpus", "1M");
  const std::string crlf = readBytes(made.root / "corpus");
  ASSERT_FALSE(crlf.empty());
  // The corpus ends every line with CR LF and holds no other CR or LF.
  std::string lf, cr;
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r') {
      ASSERT_EQ(crlf[i + 1], '\n') << "a lone CR at byte " << i;
      ++lineEnds;
      lf += '\n';
      cr += '\r';
      ++i;
    } else {
      ASSERT_NE(crlf[i], '\n') << "a lone LF at byte " << i;
      lf += crlf[i];
      cr += crlf[i];
    }
  }

  RunResult original;
  std::string originalOutput;
  {
    Scratch ws;
    writeBytes(ws.file("CORPUS.SCA"), crlf);
    original = runRedirected(ws, dialogueKeys("CORPUS.SCA", "3600", "-1800"));
    ASSERT_EQ(original.ending.exitCode, 0) << original.ending;
    originalOutput = outputOf(ws);
  }
  // As many CR LF lines out as lines in.
  std::size_t outputLineEnds = 0;
  for (std::size_t at = 0; (at = originalOutput.find("\r\n", at)) != std::string::npos; at += 2)
    ++outputLineEnds;
  EXPECT_EQ(outputLineEnds, lineEnds);
  EXPECT_NE(originalOutput, crlf) << "the corpus's statements are moved";

  struct Case {
    const char* what;
    const std::string& input;
  } cases[] = {{"LF", lf}, {"CR", cr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch ws;
    writeBytes(ws.file("CORPUS.SCA"), c.input);
    const RunResult result = runRedirected(ws, dialogueKeys("CORPUS.SCA", "3600", "-1800"));
    EXPECT_EQ(result.ending.exitCode, 0) << result.ending;
    EXPECT_EQ(result.console, original.console);
    // Not EXPECT_EQ: a difference would print megabytes.
    const std::string output = outputOf(ws);
    EXPECT_TRUE(output == originalOutput)
        << output.size() << " bytes, the CR LF original's " << originalOutput.size();
  }
}

// ---- answer streams -------------------------------------------------------------

// The answers of a whole dialogue, as dialogueKeys gives them, each ended
// by the line end `ending(i)` of answer `i`.
std::string answersEndedBy(const std::function<std::string(std::size_t)>& ending) {
  const std::vector<std::string> answers = {"", "EDDM.SCA", "", "3600", "-1800", "", ""};
  std::string keys;
  for (std::size_t i = 0; i < answers.size(); ++i) keys += answers[i] + ending(i);
  return keys;
}

TEST(LineEndsOfTheAnswers, CrCrLfAndLfStreamsAnswerAlike) {
  struct Case {
    const char* what;
    std::string keys;
    Keyboard keyboard = Keyboard::file;
  } cases[] = {
      {"CR, as a DOS keyboard sends Enter", answersEndedBy(inTurn({"\r"}))},
      {"CR LF", answersEndedBy(inTurn({"\r\n"}))},
      {"LF, as a here-document writes them", answersEndedBy(inTurn({"\n"}))},
      {"LF through a pipe that then ends, as from printf '...\\n' |",
       answersEndedBy(inTurn({"\n"})), Keyboard::pipe},
      {"LF with spare empty lines at the end",
       answersEndedBy(inTurn({"\n"})) + std::string(20, '\n')},
      {"CR, LF and CR LF taking turns", answersEndedBy(inTurn({"\r", "\n", "\r\n"}))},
      {"a CR LF cut between two blocks of the keyboard",
       // The banner's answer (any text; beyond 255 characters it is dropped)
       // puts the CR at the keyboard's 4096th byte, its LF the next block's first.
       std::string(4095, 'x') + "\r\nEDDM.SCA\r\n\r\n3600\r\n-1800\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch ws;
    writeBytes(ws.file("EDDM.SCA"), kAirfield);
    const RunResult result = runRedirected(ws, c.keys, c.keyboard);

    EXPECT_EQ(result.ending.exitCode, 0) << result.ending;
    EXPECT_CONSOLE(result, airfieldConsole());
    EXPECT_EQ(outputOf(ws), kAirfieldMovedNorthWest);
  }
}

TEST(LineEndsOfTheAnswers, TheLfOfACrLfComingLaterStillBelongsToTheCr) {
  // Each CR and its LF reach the pipe apart, the LF once the program waits
  // for the next answer: it ends no answer.
  Scratch ws;
  writeBytes(ws.file("EDDM.SCA"), kAirfield);
  Program run;
  start(run, ws, {.keyboard = Keyboard::pipe, .console = Console::pipe});
  for (std::string_view answer : {"", "EDDM.SCA", "", "3600", "-1800", "", ""}) {
    type(run, std::string(answer) + "\r");
    ASSERT_TRUE(waitUntilReading(run) || run.ending) << visible(run.shown);
    type(run, "\n");
  }
  const Ending ending = waitForEnd(run);
  EXPECT_EQ(ending.exitCode, 0) << ending;
  EXPECT_EQ(maskAddresses(run.shown), airfieldConsole()) << visible(run.shown);
  EXPECT_EQ(outputOf(ws), kAirfieldMovedNorthWest);
}

TEST(LineEndsOfTheAnswers, LfAnswersAlsoAnswerTheWaitsOfStatementsWithoutAPair) {
  // The form for a file that asks on the way: the answers, then an Enter
  // for every wait, the spare ones harmless.
  Scratch ws;
  writeBytes(ws.file("ASK.SCA"), kAirfieldAsking);
  const RunResult result = runRedirected(ws, "\nASK.SCA\n\n0\n0\n" + std::string(10, '\n'));

  EXPECT_EQ(result.ending.exitCode, 0) << result.ending;
  EXPECT_CONSOLE(result, opening() + shiftQuestions() + kReferenceWait + ".." +
                             row("!!!  Achtung!    Fehler aufgetreten!!!!") + question("") + ".." +
                             summary("4", "OUTPUT.SCA"));
  EXPECT_EQ(outputOf(ws),
            crlfLines({"; before", "RefPoint( rel :apt 1.0 N48:14:17.0937  E011:33:9.8320 ) ",
                       "Area( no pair here ) ",
                       "Macro( hangar.api N48:14:5.25  E011:33:41.75 0 0 10 ) ", "; after"}));
}

}  // namespace
}  // namespace tavrin::harness
