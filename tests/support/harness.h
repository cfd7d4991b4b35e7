// Running a built program in a test, as a script or a person runs it: in a
// scratch directory, with the keyboard a file, a pipe or a pseudo terminal,
// the console a file, a pipe or that terminal, under resource limits, with
// signals ignored or blocked from the start, as another user, under job
// control at the terminal. Every wait is bounded and watches something: the
// console, the screen, the program's state or its end; a program that
// outlives its limit is killed and reported as hung. Also the one screen
// model (screen.h), the one matcher of the error report, and the directory
// snapshot that shows nothing was lost.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen.h"

namespace tavrin::harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a wait may take unless a test says otherwise. Generous: the
// sanitizer builds run several times slower, and a wait that holds returns
// at once.
inline constexpr std::chrono::milliseconds kLimit{120000};

// ---- the programs ----------------------------------------------------------

// The paths of the built binaries, fixed when the harness is built.
fs::path tavrinBinary();
fs::path consoleDriverBinary();
fs::path diskDriverBinary();
// The program with the allocation hook of tests/support/failing_new.cpp:
// TAVRIN_FAIL_ALLOCATION_FROM=N in its environment fails every operator new
// from call N on.
fs::path failingAllocationBinary();
fs::path makeCorpusBinary();

// ---- files -----------------------------------------------------------------

// The whole file; throws std::runtime_error when it cannot be read.
std::string readBytes(const fs::path& path);
// Creates or replaces the file with exactly `bytes`; throws when it cannot.
void writeBytes(const fs::path& path, std::string_view bytes);
// The file's size, or -1 when there is no such file.
long long sizeOf(const fs::path& path);

// A fresh directory under the system's temporary directory, removed with
// everything in it (whatever rights a test left on its entries) when the
// record goes. Programs run in `work`; what the harness keeps for a run (the
// keyboard and console files, a copy of a binary for another user) lies in
// `root`, beside `work`, never inside it.
struct Scratch {
  fs::path root;
  fs::path work;

  Scratch();  // throws std::runtime_error when no directory can be made
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path file(std::string_view name) const { return work / name; }
};

// Every entry of a directory: plain files with their bytes, other entries
// (directories, links, FIFOs, devices) by name alone; nothing is opened but
// the plain files.
struct DirectorySnapshot {
  std::map<std::string, std::string> files;
  std::set<std::string> others;
};
DirectorySnapshot snapshotOf(const fs::path& directory);
// The names of a directory's entries.
std::set<std::string> namesIn(const fs::path& directory);
// Every entry of `before` is still there, a plain file with the same bytes,
// and the only new entries are among `mayAppear`; the failure names the
// first that is not.
::testing::AssertionResult keptIntact(const DirectorySnapshot& before, const fs::path& directory,
                                      const std::set<std::string>& mayAppear);

// Runs the corpus generator: about `size` bytes ("64K", "1M", "100M") into
// `path`; throws when it fails.
void makeCorpus(const fs::path& path, std::string_view size);

// ---- the error report --------------------------------------------------------

// The report of an error as the program writes it: CR LF, the message,
// " in Zeile 0 von Modul TAVRIN   an Adresse ", the address masked as
// "####:####", CR LF.
std::string reportText(std::string_view message);
// The text with the digits of every report's address ("an Adresse " and
// four upper-case hexadecimal digits, ":", four more) replaced by '#', so a
// report compares as a whole; an address of another form stays and fails
// the comparison.
std::string maskAddresses(std::string_view text);
// `text` is exactly one report of `message`: as written redirected (with
// its CR LF before and after) or as a screen row shows it (without them).
::testing::AssertionResult isReport(std::string_view text, std::string_view message);
// The console's last bytes are the report of `message`.
::testing::AssertionResult endsWithReport(std::string_view console, std::string_view message);

// Control bytes and bytes from 0x80 up escaped, a line break after each LF,
// for readable failure messages.
std::string visible(std::string_view bytes);

// ---- starting a program ---------------------------------------------------------

enum class Keyboard {
  file,      // a file holding Launch::keys; its end is the keyboard's end
  pipe,      // a pipe the test writes to (type) and may close (closeKeys)
  terminal,  // the pseudo terminal
};

enum class Console {
  file,      // a file in the scratch root, read as it grows
  pipe,      // a pipe the test reads, and may close (closeConsole)
  terminal,  // the pseudo terminal, shown on the screen model
};

// A resource limit set in the child before it starts the program.
struct Limit {
  int resource;  // RLIMIT_FSIZE (bytes), RLIMIT_AS (bytes), RLIMIT_CPU (seconds), ...
  rlim_t value;  // soft and hard limit alike
};

// How a program is started. A pseudo terminal of rows × columns is made
// when the keyboard or the console is the terminal; it is then the program's
// controlling terminal.
struct Launch {
  fs::path binary = tavrinBinary();
  std::vector<std::string> arguments = {};  // after the program's name
  fs::path directory = {};                  // where it runs; empty: the scratch's work
  Keyboard keyboard = Keyboard::file;
  // What the keyboard holds when the program starts: the file's bytes, the
  // pipe's first bytes, or keys typed ahead at the terminal before the
  // program has set it up (in the terminal's normal mode).
  std::string keys = {};
  Console console = Console::pipe;
  int rows = 25;
  int columns = 80;
  // The program runs as a shell runs a job, in a process group of its own,
  // under a small stand-in for the shell in the same session: at the
  // terminal, the terminal's session, the job its foreground group
  // (toBackground, toForeground); redirected, a session of their own. Only
  // under job control does a stop signal stop it for sure: the kernel
  // drops a stop by default action in a group with no parent in another
  // group of its session, which a program started otherwise may be.
  bool jobControl = false;
  std::vector<Limit> limits = {};  // besides these, no core files
  // Every signal starts at its default action and unblocked, then these are
  // ignored or blocked, as nohup or a script's background job leaves them.
  std::vector<int> ignoredSignals = {};
  std::vector<int> blockedSignals = {};
  // As uid and gid 65534 with no supplementary groups when the tests run as
  // root (root may read any file); the binary is run from a copy in the
  // scratch root, and the work directory opened to everyone.
  bool asNobody = false;
  std::vector<std::string> environment = {};  // "NAME=value", added to the test's own
};

// How a program ended.
struct Ending {
  int exitCode = -1;   // from exit(), or -1
  int killedBy = 0;    // the signal that ended it, or 0
  bool hung = false;   // it outlived its limit and was killed by the harness
  long peakRssKb = 0;  // ru_maxrss of the started child, from wait4
  double seconds = 0;  // from the start to the end
};
std::ostream& operator<<(std::ostream& out, const Ending& ending);
// The status a shell shows: the exit code, or 128 + the signal's number.
int shellStatus(const Ending& ending);

// A program started by `start`. Killed (with what it started) and collected
// when the record goes while it still runs.
struct Program {
  pid_t pid = -1;      // the child the harness started (under job control the shell's stand-in)
  pid_t program = -1;  // the program itself
  Keyboard keyboard = Keyboard::file;
  Console console = Console::pipe;
  int keysFd = -1;     // where type() writes: the pipe, or the terminal's master side
  int consoleFd = -1;  // where the console is read: the pipe, the file, or the master side
  int master = -1;     // the pseudo terminal's master side, or -1
  int slave = -1;      // its slave side, kept open to read the settings and the typed-ahead keys
  int pidFd = -1;      // wakes a wait when the child ends
  int shellCommands = -1;  // job control: to the shell's stand-in, and its answers
  int shellAnswers = -1;
  std::string shown;         // every console byte read so far
  std::string atTerminal;    // every byte read from the terminal's master side
  Screen screen;             // atTerminal applied, at the terminal's size
  struct termios before {};  // the terminal's settings before the program started
  Clock::time_point started;
  std::optional<Ending> ending;
  unsigned long long readsBeforeKeys = 0;  // the program's read calls when keys were last typed

  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();
};

// Starts `launch.binary` for `scratch`. Throws std::runtime_error when the
// harness cannot set it up; a child that fails to start ends with exit code
// 120 to 127 before the program runs. Under job control it returns once the
// program has been exec'd, so a signal sent then meets the program's own
// handling.
void start(Program& program, const Scratch& scratch, const Launch& launch);

// What a whole run left: how it ended and every byte of its console.
struct RunResult {
  Ending ending;
  std::string console;
};
// Starts the program, reads its console and waits for its end (see
// waitForEnd).
RunResult runToEnd(const Scratch& scratch, const Launch& launch,
                   std::chrono::milliseconds limit = kLimit);

// ---- the keyboard and the console -------------------------------------------------

// Writes keys to the keyboard pipe or the terminal, reading the console
// meanwhile so neither side can block the other; keys for a program that
// has ended are dropped. Not for a keyboard file.
void type(Program& program, std::string_view keys);
// Closes the keyboard pipe: the program reads its end.
void closeKeys(Program& program);
// Closes the console pipe's reading side, as the end of a pipeline may.
void closeConsole(Program& program);

// ---- bounded waits -------------------------------------------------------------

// Reads the console and the terminal until `done` holds, the program ends or
// the limit passes; returns whether `done` holds. Wakes on every byte shown
// and on the end, and looks at `done` at least every few milliseconds.
bool waitFor(Program& program, const std::function<bool()>& done,
             std::chrono::milliseconds limit = kLimit);
// Until the console bytes hold `text`, counted from byte `from`.
bool waitForText(Program& program, std::string_view text, std::size_t from = 0,
                 std::chrono::milliseconds limit = kLimit);
// Until the screen model shows `text` in some row.
bool waitForScreen(Program& program, std::string_view text,
                   std::chrono::milliseconds limit = kLimit);
// Until row `row` (from 0) of the screen model reads `text` (its trailing
// blanks removed).
bool waitForRow(Program& program, int row, std::string_view text,
                std::chrono::milliseconds limit = kLimit);
// Until the program waits for a key: blocked reading its keyboard (a pipe
// or the terminal), every key typed so far taken, and everything it wrote
// before read into `shown` and the screen. The point to look at the screen
// after keys, and to type a key that must not be taken as typed ahead.
bool waitUntilReading(Program& program, std::chrono::milliseconds limit = kLimit);
// Until the program ends; one that outlives the limit is killed, with what
// it started, and its ending says hung. Reads the console to its end first.
Ending waitForEnd(Program& program, std::chrono::milliseconds limit = kLimit);
// waitForEnd for several programs at once, reading all their consoles.
void waitForEnds(std::span<Program> programs, std::chrono::milliseconds limit = kLimit);

// ---- the program's state -------------------------------------------------------

// The system call a process is blocked in: its number (SYS_read, ...) and
// first argument, or nothing while it runs or once it has gone. Throws
// std::runtime_error when the system does not let the test look.
struct Blocked {
  long number = -1;
  long firstArgument = 0;
};
std::optional<Blocked> blockedIn(pid_t pid);
// Whether the program is blocked reading its keyboard with nothing typed
// left unread (what waitUntilReading waits for).
bool isReading(const Program& program);
// Whether the process is stopped (by a signal or under a tracer).
bool isStopped(pid_t pid);
// The read calls the process has made so far, those a signal interrupted
// included (syscr of /proc/<pid>/io); 0 when unknown.
unsigned long long readCalls(pid_t pid);

// ---- the terminal --------------------------------------------------------------

// The terminal's settings as they are now, read on the slave side.
struct termios terminalSettings(const Program& program);
// Whether the keyboard is in raw mode (the terminal's normal mode off).
bool inRawMode(const Program& program);
// Every field of `now` equals `was`; the failure lists those that differ.
::testing::AssertionResult sameSettings(const struct termios& was, const struct termios& now);
// The terminal's settings are those found before the program started.
::testing::AssertionResult settingsAsBefore(const Program& program);
// A new terminal size: the kernel sends SIGWINCH to the terminal's
// foreground group; the screen model takes the size as well.
void resizeTerminal(Program& program, int rows, int columns);
// Job control: the shell's stand-in makes its own group the terminal's
// foreground group (the program is in the background, as after Ctrl+Z and
// bg), or the program's group again (fg without the continue). Returns when
// done; throws when the program was not started under job control at the
// terminal.
void toBackground(Program& program);
void toForeground(Program& program);

}  // namespace tavrin::harness
