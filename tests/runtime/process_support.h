// Running the console driver for the console's tests: with its input and
// output redirected to files, or on a pseudo-terminal; and a small model of
// a terminal screen to read what the console showed there.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::testing {

struct RunResult {
  std::string output;  // the bytes the program wrote to its standard output
  int exitCode = -1;   // -1 when it did not end by itself in time
};

// Runs the driver with its standard input read from a file holding `input`
// and its standard output written to a file.
RunResult runRedirected(const std::vector<std::string>& steps, std::string_view input);

// Where the driver's standard input and output go on a pseudo-terminal run.
enum class Side { terminal, file };

// One run of the driver on a pseudo-terminal of the given width. The test
// keeps the terminal's slave side open so it can read its settings after
// the program has ended.
struct PtyRun {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  std::string shown;         // everything the program wrote to the terminal
  std::string outputPath;    // the file standing for the screen, Side::file
  struct termios before {};  // the terminal's settings when the program started
};

PtyRun startOnPty(const std::vector<std::string>& steps, Side keyboard = Side::terminal,
                  Side screen = Side::terminal, std::string_view keyboardFile = {});
// Waits until the program has switched the terminal's keyboard to raw mode.
bool waitForRawMode(PtyRun& run, int timeoutMs = 5000);
// Types bytes at the terminal.
void typeKeys(PtyRun& run, std::string_view bytes);
// Reads what the program shows until `text` has appeared in it (counted
// from `from`), or the time is up; returns whether it appeared.
bool waitForShown(PtyRun& run, std::string_view text, std::size_t from = 0, int timeoutMs = 5000);
// Reads what the program shows until it has been quiet for `quietMs`.
void waitForQuiet(PtyRun& run, int quietMs = 150);
// Waits for the program's end, reading what it still shows; the exit code,
// 128 + n for signal n, or -1 when the time is up (the program is killed).
int waitForExit(PtyRun& run, int timeoutMs = 5000);
// The terminal's settings now.
struct termios currentSettings(const PtyRun& run);
void closeRun(PtyRun& run);

bool sameSettings(const struct termios& a, const struct termios& b);

// A terminal screen that understands what the console sends: printable
// UTF-8, CR, LF, BS, BEL, ESC [ n A / C / D, ESC [ H, ESC [ 2 J, with the
// deferred wrap of xterm at its right margin.
struct Screen {
  int width = 80;
  int height = 24;
  std::vector<std::u32string> rows;
  int row = 0;
  int column = 0;  // 0-based
  bool pendingWrap = false;
  int bells = 0;
  std::vector<std::string> unknown;  // sequences the model does not know
};

Screen makeScreen(int width = 80, int height = 24);
void feedScreen(Screen& screen, std::string_view bytes);
// Row r as UTF-8, trailing blanks removed.
std::string screenRow(const Screen& screen, int r);
// The non-empty rows, trailing blanks removed, joined by "\n".
std::string screenText(const Screen& screen);

}  // namespace tavrin::testing
