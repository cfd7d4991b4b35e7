// The harness itself: the screen model at several widths, the report
// matcher, the snapshot, and the ways of starting a program that the tests
// of the program rely on, shown with small system tools (cat, sh, stty,
// sleep, env) as the started program.
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace tavrin::harness {
namespace {

// ---- the screen model --------------------------------------------------------

TEST(ScreenModel, AppliesWhatAConsoleSends) {
  // Rows and columns count from 0. The expected text joins rows with LF and leaves out trailing
  // blanks and the empty rows at the bottom, so a cleared screen reads as an empty string.
  struct Case {
    const char* name;
    int rows;
    int columns;
    std::string bytes;
    std::string text;  // screenText
    int row;
    int column;
    // How many bytes or sequences the model recorded as not applied; 0 also proves that nothing in
    // the case was passed over silently.
    std::size_t unknown;
  };
  const std::string a45(45, 'a');
  // A full row leaves the cursor on its last column until the next character comes: 60 characters
  // at width 60 end at column 59, and CR LF then moves down one row, not two. For the same reason
  // BS after 40 characters at width 40 goes from 39 to 38, Z lands there and the last 'a' stays.
  // In the case with the invalid byte the literals are split because a hexadecimal escape would
  // otherwise swallow the 'b' that follows.
  const Case cases[] = {
      {"wraps at 40 columns", 5, 40, a45, std::string(40, 'a') + "\n" + std::string(5, 'a'), 1, 5,
       0},
      {"a full row of 60 waits to wrap", 5, 60, std::string(60, 'x'), std::string(60, 'x'), 0, 59,
       0},
      {"CR LF after a full row makes no empty row", 5, 60, std::string(60, 'x') + "\r\ny",
       std::string(60, 'x') + "\ny", 1, 1, 0},
      {"200 columns hold a long row", 5, 200, std::string(150, 'z'), std::string(150, 'z'), 0, 150,
       0},
      {"left by sequence and by BS", 5, 80, "abcd\x1b[3DX\bY", "aYcd", 0, 2, 0},
      {"BS after a full row goes back from the last column", 3, 40, std::string(40, 'a') + "\bZ",
       std::string(38, 'a') + "Za", 0, 39, 0},
      {"up and right across rows", 5, 80, "a\r\nb\x1b[A\x1b[2CX", "a  X\nb", 0, 4, 0},
      {"home and clear", 5, 80, "abc\r\ndef\x1b[H\x1b[2J", "", 0, 0, 0},
      {"erase to the row's end", 5, 80, "abcdef\x1b[3D\x1b[K", "abc", 0, 3, 0},
      {"tab stops every 8", 5, 80, "a\tb", "a       b", 0, 9, 0},
      {"scrolls at the bottom", 3, 80, "1\r\n2\r\n3\r\n4", "2\n3\n4", 2, 1, 0},
      {"UTF-8 characters take one cell", 5, 40, "Grüße ☺→", "Grüße ☺→", 0, 8, 0},
      {"an invalid byte shows U+FFFD", 5, 80,
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b",
       0, 3, 1},
      {"colours are unknown", 5, 80, "\x1b[31mred", "red", 0, 3, 1},
      {"a control byte is unknown", 5, 80, "a\x01", "a", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen screen = screenOf(c.bytes, c.rows, c.columns);
    EXPECT_EQ(screenText(screen), c.text) << screenDump(screen);
    EXPECT_EQ(screen.row, c.row);
    EXPECT_EQ(screen.column, c.column);
    EXPECT_EQ(screen.unknown.size(), c.unknown);
  }
}

// Both ends of the cut range are included, so one piece may be empty, and some cuts fall inside an
// escape sequence or between the two bytes of the umlaut. The result must be the same for each:
// "ab", two to the left, the umlaut over the 'a', then the star at row 5, column 5 counted from 1,
// which is four empty-looking rows down and four blanks in.
TEST(ScreenModel, ASequenceOrCharacterCutBetweenPiecesIsCompleted) {
  const std::string bytes = "ab\x1b[2Dä\x1b[5;5H*";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    Screen screen = makeScreen(10, 40);
    feedScreen(screen, std::string_view(bytes).substr(0, cut));
    feedScreen(screen, std::string_view(bytes).substr(cut));
    EXPECT_EQ(screenText(screen), "äb\n\n\n\n    *");
    EXPECT_TRUE(screen.unknown.empty());
  }
}

TEST(ScreenModel, ResizesWithoutReflow) {
  // The cursor ends on row 2, column 5, behind "third". Two rows can keep it only if the row of 70
  // characters goes, which makes its row 1 and leaves the column alone.
  Screen screen = screenOf(std::string(70, 'r') + "\r\nsecond\r\nthird", 3, 80);
  resizeScreen(screen, 2, 40);
  // The top row goes so that the cursor's row stays; rows are cut at 40.
  EXPECT_EQ(screenText(screen), "second\nthird");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 5);
  // Growing must widen the existing rows as well: 5 + 150 = 155 characters fit in 200 columns, but
  // would wrap if the row had stayed at 40 or 80.
  resizeScreen(screen, 4, 200);
  feedScreen(screen, std::string(150, '+'));
  EXPECT_EQ(rowText(screen, 1), "third" + std::string(150, '+'));
  EXPECT_EQ(screen.columns, 200);
}

// ---- the report matcher and the snapshot ---------------------------------------

TEST(ReportMatcher, TakesAnyAddressOfTheReportsForm) {
  const std::string report =
      "\r\nDatei nicht gefunden in Zeile 0 von Modul TAVRIN   an Adresse 0012:0A0B\r\n";
  EXPECT_EQ(maskAddresses(report), reportText("Datei nicht gefunden"));
  EXPECT_TRUE(isReport(report, "Datei nicht gefunden"));
  // Dropping two bytes at the front and two at the back removes both CR LF pairs, which leaves the
  // form a screen row shows.
  EXPECT_TRUE(isReport(report.substr(2, report.size() - 4), "Datei nicht gefunden"));
  EXPECT_TRUE(endsWithReport("Name? " + report, "Datei nicht gefunden"));

  EXPECT_FALSE(isReport(report, "Datei existiert bereits"));
  // One byte before the report is enough to fail here, while endsWithReport accepted a prompt in
  // front of the same report above.
  EXPECT_FALSE(isReport("x" + report, "Datei nicht gefunden"));
  std::string lowerCase = report;
  // The last two bytes are CR LF, so the third from the end is the address's last digit: 0A0B
  // becomes 0A0b, which is not masked and so cannot match.
  lowerCase[lowerCase.size() - 3] = 'b';
  EXPECT_FALSE(isReport(lowerCase, "Datei nicht gefunden"));
  EXPECT_FALSE(endsWithReport(report + "x", "Datei nicht gefunden"));
  // The closing CR LF belongs to the report; a console that stops before it does not end with a
  // report.
  EXPECT_FALSE(endsWithReport(report.substr(0, report.size() - 2), "Datei nicht gefunden"));
}

TEST(Snapshot, KeptIntactNamesWhatChanged) {
  Scratch scratch;
  writeBytes(scratch.file("A.SCA"), "kept\r\n");
  fs::create_directory(scratch.file("DIR"));
  ASSERT_EQ(mkfifo(scratch.file("FIFO").c_str(), 0644), 0);
  const DirectorySnapshot before = snapshotOf(scratch.work);  // never opens the FIFO
  EXPECT_EQ(before.files.size(), 1u);
  EXPECT_EQ(before.others, (std::set<std::string>{"DIR", "FIFO"}));
  EXPECT_TRUE(keptIntact(before, scratch.work, {}));

  // Even an empty file counts as a new entry, and passes only once its name is in the permitted
  // set.
  writeBytes(scratch.file("NEW.SCA"), "");
  EXPECT_FALSE(keptIntact(before, scratch.work, {}));
  EXPECT_TRUE(keptIntact(before, scratch.work, {"NEW.SCA"}));
  // The permitted set covers new entries alone; a file from the snapshot with other bytes fails
  // whatever the set holds.
  writeBytes(scratch.file("A.SCA"), "changed\r\n");
  EXPECT_FALSE(keptIntact(before, scratch.work, {"NEW.SCA"}));
  // The old bytes are put back first, so that the missing directory is the one difference left for
  // the last check to find.
  writeBytes(scratch.file("A.SCA"), "kept\r\n");
  fs::remove(scratch.file("DIR"));
  EXPECT_FALSE(keptIntact(before, scratch.work, {"NEW.SCA"}));
}

// ---- starting programs -----------------------------------------------------------

// The value of a "Name:\tvalue" line of /proc/<pid>/status as cat shows it.
std::string statusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  // The 2 skips the colon and the tab after the name. Matching the name with its colon keeps a
  // longer field name that starts alike from being taken.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + ":")) return line.substr(name.size() + 2);
  // A missing field gives an empty string: a comparison with a value then fails, and a conversion
  // to a number throws.
  return "";
}

TEST(Start, SetsSignalsLimitsEnvironmentAndUser) {
  Scratch scratch;
  // cat reads its own status, so the masks are those the program has after exec, which keeps both
  // ignored and blocked signals.
  const RunResult status = runToEnd(scratch, {.binary = "/bin/cat",
                                              .arguments = {"/proc/self/status"},
                                              .ignoredSignals = {SIGHUP},
                                              .blockedSignals = {SIGXFSZ},
                                              .asNobody = true});
  EXPECT_EQ(status.ending.exitCode, 0) << status.ending;
  // Exactly the launch's: the test's own ignored SIGPIPE is not passed on.
  EXPECT_EQ(statusField(status.console, "SigIgn"), "0000000000000001");
  // Signal n is bit n - 1 of the mask: SIGHUP is 1 and gives 0x1 above, SIGXFSZ is 25 and gives 1
  // << 24 = 0x1000000.
  EXPECT_EQ(statusField(status.console, "SigBlk"), "0000000001000000");
  // Only root can change to another user, so without it the uid stays the test's own and is not
  // checked. The tab in the expected text makes the whole number match.
  if (geteuid() == 0) {
    EXPECT_TRUE(statusField(status.console, "Uid").starts_with("65534\t"));
  }

  // The two columns of each line are the soft and the hard limit. The address space needs 1LL,
  // since shifting an int by 32 is undefined; the result is 4294967296.
  const RunResult limits = runToEnd(
      scratch, {.binary = "/bin/cat",
                .arguments = {"/proc/self/limits"},
                .limits = {{RLIMIT_FSIZE, 4096}, {RLIMIT_CPU, 7}, {RLIMIT_AS, 1LL << 32}}});
  EXPECT_NE(limits.console.find("Max file size             4096                 4096"),
            std::string::npos)
      << limits.console;
  EXPECT_NE(limits.console.find("Max cpu time              7                    7"),
            std::string::npos);
  EXPECT_NE(limits.console.find("Max address space         4294967296           4294967296"),
            std::string::npos);
  // No core limit is in the launch's list; the harness sets this one for every program.
  EXPECT_NE(limits.console.find("Max core file size        0                    0"),
            std::string::npos);

  const RunResult environment =
      runToEnd(scratch, {.binary = "/usr/bin/env", .environment = {"HARNESS_PROBE=one"}});
  // The line breaks on both sides demand a whole line with another before it, so the variable
  // stands beside inherited ones and does not replace them.
  EXPECT_NE(environment.console.find("\nHARNESS_PROBE=one\n"), std::string::npos);
}

TEST(Start, KeyboardAndConsoleEachWay) {
  Scratch scratch;
  // A keyboard file and a console file.
  const RunResult copied =
      runToEnd(scratch, {.binary = "/bin/cat", .keys = "from a file\n", .console = Console::file});
  EXPECT_EQ(copied.console, "from a file\n");

  // A pipe: what was typed is answered before the program reads again.
  Program program;
  start(program, scratch, {.binary = "/bin/cat", .keyboard = Keyboard::pipe});
  for (const std::string line : {"abc\n", "def\n"}) {
    type(program, line);
    // Waiting after each line means that cat has taken it, written it and gone back to reading, so
    // the second line is a separate round and `shown` is complete when it is compared.
    ASSERT_TRUE(waitUntilReading(program));
  }
  EXPECT_EQ(program.shown, "abc\ndef\n");
  EXPECT_FALSE(program.ending);
  // cat ends only at the end of its input. With the pipe left open, waitForEnd would run to its
  // limit and report the program as hung.
  closeKeys(program);
  EXPECT_EQ(waitForEnd(program).exitCode, 0);

  // Keys typed at the terminal before the program starts wait for it.
  const RunResult typedAhead =
      runToEnd(scratch, {.binary = "/bin/sh",
                         .arguments = {"-c", "read answer; echo \"[$answer]\""},
                         .keyboard = Keyboard::terminal,
                         .keys = "early\r",
                         .console = Console::terminal});
  EXPECT_EQ(typedAhead.ending.exitCode, 0);
  // The text is searched for, not compared as a whole, because the terminal's echo of the typed
  // keys may be on the console too. The terminal turns the typed CR into LF for `read`, and the LF
  // of echo into CR LF.
  EXPECT_NE(typedAhead.console.find("[early]\r\n"), std::string::npos)
      << visible(typedAhead.console);
}

// Field `n` (from 1) of /proc/<pid>/stat as cat shows it.
long statField(const std::string& stat, int n) {
  // The second field is the program's name in parentheses and may itself hold blanks or
  // parentheses, so counting starts behind the last one, at field 3. For n = 5 the loop reads the
  // state, the parent and then the process group. Field 3 is a letter, so only n from 4 on gives a
  // number.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= n; ++i) fields >> field;
  return std::stol(field);
}

TEST(Start, TheTerminalItsSizeAndJobControl) {
  Scratch scratch;
  const RunResult size = runToEnd(scratch, {.binary = "/bin/stty",
                                            .arguments = {"size"},
                                            .keyboard = Keyboard::terminal,
                                            .console = Console::terminal,
                                            .rows = 30,
                                            .columns = 200});
  EXPECT_EQ(size.console, "30 200\r\n");

  for (bool jobControl : {false, true}) {
    SCOPED_TRACE(jobControl ? "job control" : "the session's leader");
    Program program;
    start(program, scratch,
          {.binary = "/bin/cat",
           .arguments = {"/proc/self/stat"},
           .keyboard = Keyboard::terminal,
           .console = Console::terminal,
           .jobControl = jobControl});
    EXPECT_EQ(waitForEnd(program).exitCode, 0);
    const std::string& stat = program.shown;
    EXPECT_EQ(statField(stat, 5), program.program) << "a process group of its own";
    EXPECT_EQ(statField(stat, 8), program.program) << "the terminal's foreground group";
    EXPECT_EQ(statField(stat, 6), program.pid) << "the session of the started child";
    EXPECT_EQ(statField(stat, 4) == program.pid, jobControl) << "the shell's stand-in as parent";
  }
}

// Redirected under job control: a session and a group of its own below the
// shell's stand-in, so that a stop by default action stops the program for
// real; no terminal to move between the groups.
TEST(Start, JobControlWithoutATerminal) {
  Scratch scratch;
  Program stat;
  start(stat, scratch,
        {.binary = "/bin/cat", .arguments = {"/proc/self/stat"}, .jobControl = true});
  EXPECT_EQ(waitForEnd(stat).exitCode, 0);
  EXPECT_EQ(statField(stat.shown, 5), stat.program) << "a process group of its own";
  EXPECT_EQ(statField(stat.shown, 6), stat.pid) << "the session of the started child";
  EXPECT_EQ(statField(stat.shown, 4), stat.pid) << "the shell's stand-in as parent";

  Program sleeping;
  start(sleeping, scratch, {.binary = "/bin/sleep", .arguments = {"60"}, .jobControl = true});
  // Under job control start returns after the exec, so the signal meets sleep's default action and
  // not the setup code of the child.
  kill(sleeping.program, SIGTSTP);
  // Signals take effect some time after kill returns, so the state is awaited, not checked once;
  // the same holds for the continue below.
  EXPECT_TRUE(waitFor(sleeping, [&] { return isStopped(sleeping.program); }));
  kill(sleeping.program, SIGCONT);
  EXPECT_TRUE(waitFor(sleeping, [&] { return !isStopped(sleeping.program); }));
  EXPECT_THROW(toBackground(sleeping), std::logic_error);
  kill(sleeping.program, SIGTERM);
  EXPECT_EQ(waitForEnd(sleeping).killedBy, SIGTERM);
}

TEST(Start, ResizeBackgroundAndForeground) {
  Scratch scratch;
  Program program;
  // SIGWINCH is ignored by default, so an unblocked one would vanish without a trace in cat.
  // Blocking it keeps it pending, where the test can see it.
  start(program, scratch,
        {.binary = "/bin/cat",
         .keyboard = Keyboard::terminal,
         .console = Console::terminal,
         .jobControl = true,
         .blockedSignals = {SIGWINCH}});
  ASSERT_TRUE(waitUntilReading(program));
  EXPECT_EQ(tcgetpgrp(program.master), program.program);

  resizeTerminal(program, 12, 60);
  winsize size{};
  ASSERT_EQ(ioctl(program.slave, TIOCGWINSZ, &size), 0);
  EXPECT_EQ(size.ws_row, 12);
  EXPECT_EQ(size.ws_col, 60);
  EXPECT_EQ(program.screen.columns, 60);
  // SIGWINCH reached the foreground group; blocked, it stays pending.
  const auto pending = [&] {
    const std::string status = readBytes("/proc/" + std::to_string(program.program) + "/status");
    const unsigned long long shared = std::stoull(statusField(status, "ShdPnd"), nullptr, 16);
    // Signal n is bit n - 1 here too: SIGWINCH is 28 on common Linux systems, so bit 27 is tested.
    // The shift binds tighter than the &.
    return (shared >> (SIGWINCH - 1) & 1) != 0;
  };
  EXPECT_TRUE(waitFor(program, pending));

  const struct termios before = terminalSettings(program);
  toBackground(program);
  EXPECT_EQ(tcgetpgrp(program.master), getpgid(program.pid));
  EXPECT_TRUE(sameSettings(before, terminalSettings(program)));
  // The program must be back in the foreground before keys are typed: reading the terminal from a
  // background group draws SIGTTIN, which stops cat by default.
  toForeground(program);
  EXPECT_EQ(tcgetpgrp(program.master), program.program);

  type(program, "line\r");
  ASSERT_TRUE(waitUntilReading(program));
  EXPECT_EQ(program.shown, "line\r\nline\r\n");  // the echo, then cat's copy
  EXPECT_EQ(rowText(program.screen, 1), "line");
  // This counts as the end of input only at the start of a line, where the read returns 0 bytes;
  // after a partial line it would merely hand that part over.
  type(program, "\x04");  // the end of the input in the terminal's normal mode
  EXPECT_EQ(waitForEnd(program).exitCode, 0);
  EXPECT_TRUE(settingsAsBefore(program));
}

TEST(Start, ManyAtOnceInOneDirectory) {
  Scratch scratch;
  // Program can be neither copied nor moved, so the vector gets its final size at once and must
  // not grow.
  std::vector<Program> programs(20);
  // Every program gets different keys in the same scratch, so a keyboard file shared or
  // overwritten between runs would show up as a wrong number in the output.
  for (std::size_t i = 0; i < programs.size(); ++i)
    start(programs[i], scratch, {.binary = "/bin/cat", .keys = "run " + std::to_string(i) + "\n"});
  waitForEnds(programs);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_EQ(programs[i].ending->exitCode, 0) << *programs[i].ending;
    EXPECT_EQ(programs[i].shown, "run " + std::to_string(i) + "\n");
  }
}

TEST(Start, EndsBySignalHungAndLeftRunning) {
  Scratch scratch;
  for (bool jobControl : {false, true}) {
    SCOPED_TRACE(jobControl ? "job control" : "no job control");
    const RunResult killed = runToEnd(scratch, {.binary = "/bin/sh",
                                                .arguments = {"-c", "kill -TERM $$"},
                                                .keyboard = Keyboard::terminal,
                                                .console = Console::terminal,
                                                .jobControl = jobControl});
    EXPECT_EQ(killed.ending.killedBy, SIGTERM) << killed.ending;
    EXPECT_EQ(shellStatus(killed.ending), 128 + SIGTERM);
  }

  Program sleeping;
  start(sleeping, scratch, {.binary = "/bin/sleep", .arguments = {"60"}});
  const Ending hung = waitForEnd(sleeping, std::chrono::milliseconds(100));
  EXPECT_TRUE(hung.hung);
  EXPECT_EQ(hung.killedBy, SIGKILL);
  // Well under the 60 seconds sleep would take, so it was the kill that ended it, with ample room
  // for a slow machine.
  EXPECT_LT(hung.seconds, 30);

  // Kept outside the block because the record that holds the pid is gone when it is checked.
  pid_t left = -1;
  {
    Program running;
    start(running, scratch, {.binary = "/bin/sleep", .arguments = {"60"}});
    left = running.pid;
  }
  // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
  // collected would still exist as a zombie, so -1 shows that it was also waited for.
  EXPECT_EQ(kill(left, 0), -1) << "the record's end kills and collects the program";
}

}  // namespace
}  // namespace tavrin::harness
