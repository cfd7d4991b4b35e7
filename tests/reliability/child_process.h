// The built program run as a child under the conditions a script or a
// person can put it in: the keyboard a file or a pipe that stays open, the
// console a pipe, a file-size limit, SIGXFSZ standard, ignored or blocked,
// an unprivileged user, a pseudo terminal. Every wait is bounded; a child
// that outlives its limit is killed and reported as hung.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavrin::reliability {

namespace fs = std::filesystem;

// Generous: the sanitizer builds run the same tests several times slower.
inline constexpr std::chrono::seconds kRunLimit{120};

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end: the program runs in `work`; the test's own
// files (a copy of the binary, the corpus of an unlimited run) lie in `root`.
struct Scratch {
  fs::path root;
  fs::path work;
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Every entry of a directory: plain files with their bytes, other entries
// by name alone.
struct DirectorySnapshot {
  std::map<std::string, std::string> files;
  std::set<std::string> others;
};
DirectorySnapshot snapshotOf(const fs::path& directory);

// Every entry of `before` is still there, a plain file with the same bytes,
// and the only new entries are among `mayAppear`.
::testing::AssertionResult keptIntact(const DirectorySnapshot& before, const fs::path& directory,
                                      const std::set<std::string>& mayAppear);

enum class FileSizeSignal { standard, ignored, blocked };

struct ChildOptions {
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE, in bytes
  FileSizeSignal fileSizeSignal = FileSizeSignal::standard;
  bool asNobody = false;  // uid and gid 65534, when the tests run as root
  // The keyboard: a file holding these bytes, or (when empty) a pipe that
  // stays open until the test closes it.
  std::optional<std::string> keysFile;
};

// How a child ended.
struct Ending {
  int exitCode = -1;   // from exit(), or -1
  int killedBy = 0;    // the signal that killed it, or 0
  bool hung = false;   // outlived its limit and was killed
  long peakRssKb = 0;  // ru_maxrss from wait4
  double seconds = 0;  // wall-clock time from start to end
};
std::ostream& operator<<(std::ostream& out, const Ending& ending);

// A running program with a redirected keyboard and console.
struct Child {
  pid_t pid = -1;
  int keys = -1;      // write end of the keyboard pipe, or -1
  int console = -1;   // read end of the console pipe
  std::string shown;  // the console bytes read so far
  std::chrono::steady_clock::time_point started;
  std::optional<Ending> ending;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // kills a child still running
};

// Starts the built program in `workDirectory`. A copy of the binary is put in
// `scratch` when it must run as another user.
void startProgram(Child& child, const fs::path& workDirectory, const fs::path& scratch,
                  const ChildOptions& options);
void typeKeys(Child& child, std::string_view keys);
void closeKeys(Child& child);
// The console's reader goes away, as the end of a pipeline may.
void closeConsole(Child& child);
// Reads the console until `done` holds or the child ends or the limit passes;
// returns whether `done` held.
bool waitUntil(Child& child, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kRunLimit);
// Reads the console until it holds `text` counted from `from`.
bool waitForShown(Child& child, std::string_view text, std::size_t from = 0);
// Reads the console to its end and waits for the child.
Ending waitForEnd(Child& child, std::chrono::milliseconds limit = kRunLimit);

// The program on a pseudo terminal of 25 rows by 80 columns, started only
// after the test has read the terminal's settings.
struct PtyChild {
  int master = -1;
  int slave = -1;  // kept open by the test, to read the settings afterwards
  pid_t pid = -1;
  // The program itself: the same as pid, or under job control the child of
  // a small stand-in for a shell that runs it as its foreground job.
  pid_t program = -1;
  struct termios before {};
  std::string shown;
  std::chrono::steady_clock::time_point started;
  std::optional<Ending> ending;

  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild();
};

// With job control the program runs in a process group of its own, the
// terminal's foreground group, under a parent in the same session, as a
// shell runs it: only there does a stop signal stop it. The stand-in exits
// with the program's exit code (128 + n when signal n killed it).
void startOnTerminal(PtyChild& child, const fs::path& workDirectory, bool jobControl = false);
// Whether the program is stopped now.
bool isStopped(pid_t pid);
void typeKeys(PtyChild& child, std::string_view keys);
bool waitUntil(PtyChild& child, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kRunLimit);
bool waitForShown(PtyChild& child, std::string_view text, std::size_t from = 0);
// Whether the program has put the keyboard into raw mode.
bool inRawMode(const PtyChild& child);
Ending waitForEnd(PtyChild& child, std::chrono::milliseconds limit = kRunLimit);
// Every field of the terminal's settings as they are now equals those found
// before the program started.
::testing::AssertionResult settingsAsBefore(const PtyChild& child);

// The console's last row is the error report of `message`, whatever the
// address it names: CR LF, the message, " in Zeile 0 von Modul TAVRIN   an
// Adresse ", four hexadecimal digits, ":", four more, CR LF.
::testing::AssertionResult endsWithReport(std::string_view console, std::string_view message);

// Runs the corpus generator: about `size` bytes ("1M", "100M") into `path`.
void makeCorpus(const fs::path& path, std::string_view size);

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, std::string_view bytes);
long long sizeOf(const fs::path& path);  // -1 when there is no such file

}  // namespace tavrin::reliability
