// The whole program at a terminal, typed as a person types it: a pseudo
// terminal of 25 rows by 80 columns, a small screen model that applies what
// the program writes, keys sent when their question shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/dialogue/airfield.h"
#include "tests/dialogue/tavrin_run.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::kAirfield;
using testing::kAirfieldMovedNorthWest;
using testing::readFile;
using testing::Workspace;
using testing::writeFile;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The screen as a terminal shows it: cells of one UTF-8 character each, a
// cursor with a pending wrap after the last column, and the control
// sequences a console program commonly sends.
struct Screen {
  std::array<std::array<std::string, kColumns>, kRows> cells;
  int row = 0;
  int column = 0;
  bool wrapPending = false;
  int savedRow = 0;
  int savedColumn = 0;
  int bells = 0;

  enum class State { text, escape, csi, osc } state = State::text;
  std::string sequence;
  std::string character;  // a UTF-8 character being collected
  std::size_t characterLength = 0;

  Screen() { clear(0, kRows * kColumns); }

  void clear(int from, int to) {  // cells [from, to) in reading order
    for (int i = from; i < to; ++i) cells[i / kColumns][i % kColumns] = " ";
  }

  void lineFeed() {
    wrapPending = false;
    if (row < kRows - 1) {
      ++row;
      return;
    }
    for (int r = 1; r < kRows; ++r) cells[r - 1] = cells[r];
    clear((kRows - 1) * kColumns, kRows * kColumns);
  }

  void put(const std::string& ch) {
    if (wrapPending) {
      column = 0;
      lineFeed();
    }
    cells[row][column] = ch;
    if (column == kColumns - 1)
      wrapPending = true;
    else
      ++column;
  }

  static int param(const std::vector<int>& p, std::size_t i, int fallback) {
    return i < p.size() && p[i] > 0 ? p[i] : fallback;
  }

  void control(const std::string& seq) {
    const char final = seq.back();
    std::string body = seq.substr(0, seq.size() - 1);
    const bool privateMode = !body.empty() && body[0] == '?';
    if (privateMode) body.erase(0, 1);
    std::vector<int> p;
    int value = -1;
    for (char c : body) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';') {
        p.push_back(value);
        value = -1;
      }
    }
    p.push_back(value);
    const int first = p.empty() ? -1 : p[0];
    wrapPending = false;
    switch (final) {
      case 'H':
      case 'f':
        row = std::min(param(p, 0, 1), kRows) - 1;
        column = std::min(param(p, 1, 1), kColumns) - 1;
        break;
      case 'A':
        row = std::max(0, row - param(p, 0, 1));
        break;
      case 'B':
        row = std::min(kRows - 1, row + param(p, 0, 1));
        break;
      case 'C':
        column = std::min(kColumns - 1, column + param(p, 0, 1));
        break;
      case 'D':
        column = std::max(0, column - param(p, 0, 1));
        break;
      case 'G':
        column = std::min(param(p, 0, 1), kColumns) - 1;
        break;
      case 'd':
        row = std::min(param(p, 0, 1), kRows) - 1;
        break;
      case 'J': {
        const int here = row * kColumns + column;
        if (first <= 0)
          clear(here, kRows * kColumns);
        else if (first == 1)
          clear(0, here + 1);
        else
          clear(0, kRows * kColumns);
        break;
      }
      case 'K': {
        const int start = row * kColumns;
        if (first <= 0)
          clear(start + column, start + kColumns);
        else if (first == 1)
          clear(start, start + column + 1);
        else
          clear(start, start + kColumns);
        break;
      }
      case 's':
        savedRow = row;
        savedColumn = column;
        break;
      case 'u':
        row = savedRow;
        column = savedColumn;
        break;
      default:
        break;  // colours, modes, cursor shape: nothing to show
    }
  }

  void feed(std::string_view bytes) {
    for (char raw : bytes) {
      const unsigned char c = static_cast<unsigned char>(raw);
      switch (state) {
        case State::escape:
          if (c == '[') {
            state = State::csi;
            sequence.clear();
          } else if (c == ']') {
            state = State::osc;
          } else {
            if (c == '7') savedRow = row, savedColumn = column;
            if (c == '8') row = savedRow, column = savedColumn;
            if (c == 'c') *this = Screen();
            state = State::text;
          }
          continue;
        case State::csi:
          sequence += static_cast<char>(c);
          if (c >= 0x40 && c <= 0x7E) {
            control(sequence);
            state = State::text;
          }
          continue;
        case State::osc:
          if (c == 0x07 || c == '\\') state = State::text;
          continue;
        case State::text:
          break;
      }
      if (characterLength > 0) {
        character += static_cast<char>(c);
        if (character.size() == characterLength) {
          put(character);
          characterLength = 0;
        }
        continue;
      }
      if (c == 0x1B) {
        state = State::escape;
      } else if (c == '\r') {
        column = 0;
        wrapPending = false;
      } else if (c == '\n') {
        lineFeed();
      } else if (c == '\b') {
        wrapPending = false;
        if (column > 0) --column;
      } else if (c == 0x07) {
        ++bells;
      } else if (c == '\t') {
        column = std::min(kColumns - 1, (column / 8 + 1) * 8);
      } else if (c >= 0x20 && c < 0x7F) {
        put(std::string(1, static_cast<char>(c)));
      } else if (c >= 0xC0) {
        character = std::string(1, static_cast<char>(c));
        characterLength = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      }
    }
  }

  // Row r (1-based) as it stands, all 80 columns.
  std::string fullText(int r) const {
    std::string s;
    for (const std::string& cell : cells[r - 1]) s += cell;
    return s;
  }

  // Row r (1-based) as text, its trailing blanks removed.
  std::string text(int r) const {
    std::string s = fullText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  bool shows(std::string_view needle) const {
    for (int r = 1; r <= kRows; ++r)
      if (fullText(r).find(needle) != std::string::npos) return true;
    return false;
  }

  std::string dump() const {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += std::to_string(r) + "|" + text(r) + "\n";
    return s;
  }
};

// One run of the program on a pseudo terminal.
struct TerminalRun {
  int master = -1;
  int slave = -1;  // kept open here, to read the terminal's settings at the end
  pid_t pid = -1;
  termios before{};
  Screen screen;
  int exitCode = -2;  // -2 while running

  explicit TerminalRun(const Workspace& ws) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave, &before);
    pid = fork();
    if (pid == 0) {
      close(master);
      const int own = dup(slave);
      if (own < 0 || login_tty(own) != 0 || chdir(ws.work.c_str()) != 0) _exit(121);
      execl(TAVRIN_BINARY, "tavrin", static_cast<char*>(nullptr));
      _exit(123);
    }
  }

  ~TerminalRun() {
    if (pid > 0 && exitCode == -2) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  bool started() const { return pid > 0; }

  // Applies what the program wrote within `wait` to the screen.
  void pump(std::chrono::milliseconds wait) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }

  bool ended() {
    if (exitCode != -2) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int i = 0; i < 20; ++i) pump(10ms);  // what was written last
    return true;
  }

  // Reads until the screen shows `needle`; false after the time limit.
  bool waitFor(std::string_view needle, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!screen.shows(needle)) {
      if (std::chrono::steady_clock::now() > deadline || ended()) return screen.shows(needle);
      pump(20ms);
    }
    return true;
  }

  // Reads until row r (1-based) reads `expected`; false after the time limit.
  bool waitForRow(int r, std::string_view expected, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (screen.text(r) != expected) {
      if (std::chrono::steady_clock::now() > deadline || ended()) return screen.text(r) == expected;
      pump(20ms);
    }
    return true;
  }

  void type(std::string_view keys) {
    for (char key : keys) {
      ASSERT_EQ(write(master, &key, 1), 1);
      pump(5ms);
    }
  }

  // Presses a key now and then until the program ends (the closing wait
  // throws away keys typed during its pause).
  void pressKeysUntilEnd(std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
      type("x");
      for (int i = 0; i < 10 && !ended(); ++i) pump(20ms);
    }
  }

  void waitForEnd(std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended() && std::chrono::steady_clock::now() < deadline) pump(20ms);
  }

  // Whether the terminal's settings are back to those before the run.
  bool terminalRestored() const {
    termios after{};
    if (tcgetattr(slave, &after) != 0) return false;
    return after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
           after.c_lflag == before.c_lflag && after.c_cflag == before.c_cflag &&
           after.c_cc[VMIN] == before.c_cc[VMIN] && after.c_cc[VTIME] == before.c_cc[VTIME];
  }
};

#define WAIT_FOR(run, needle)                                                  \
  ASSERT_TRUE((run).waitFor(needle)) << "waiting for \"" << (needle) << "\"\n" \
                                     << (run).screen.dump()

// Types the answers up to the reference run's wait.
void answerTheQuestions(TerminalRun& run, std::string_view fileName) {
  WAIT_FOR(run, "Continue ? ");
  run.type("\r");
  WAIT_FOR(run, "Welche Datei bearbeiten? ");
  run.type(std::string(fileName) + "\r");
  WAIT_FOR(run, "Referenzpunkt? ");
  run.type("\r");
  WAIT_FOR(run, "nach Norden verschoben werden? ");
  run.type("3600\r");
  WAIT_FOR(run, "nach Osten verschoben werden? ");
  run.type("-1800\r");
}

TEST(TerminalRun, APersonMovesTheAirfield) {
  Workspace ws;
  writeFile(ws.file("EDDM.SCA"), kAirfield);
  TerminalRun run(ws);
  ASSERT_TRUE(run.started());

  WAIT_FOR(run, "Continue ? ");
  const char* bannerRows[] = {
      "",
      "     Programm     TAVRIN     von Dr. B. Quenfeld",
      "              Version vom 15.3.2001",
      "",
      "    Aendert Koordinaten in SCASM -Assembler - Dateien",
      "   in Area- RefPoint- Macro- und Runwaydata-Anweisungen",
      "           Beta-Version nur N0-N70 E0-E90",
      "    Koordinaten in der Form N46:34:11.2345 E11:22:33.4567",
      "",
      "   Ausgabe erfolgt in die Datei OUTPUT.SCA oder OUTPUTx.SCA",
      "   =======                      ==========",
      "",
      "     Anregungen    an:  tavrin@example.org",
      "   Aufmunterungen auf:  KTN  0123456789    BLZ 99999999",
      "",
      "",
      "Continue ?",
  };
  for (int r = 1; r <= 17; ++r) EXPECT_EQ(run.screen.text(r), bannerRows[r - 1]) << "row " << r;

  answerTheQuestions(run, "EDDM.SCA");
  // The reference run waits once for Enter, behind the shift questions.
  ASSERT_TRUE(run.waitForRow(11, "?")) << run.screen.dump();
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
  for (int r = 1; r <= 11; ++r)
    EXPECT_EQ(run.screen.text(r), questionRows[r - 1]) << "row " << r << "\n" << run.screen.dump();
  run.type("\r");

  ASSERT_TRUE(run.waitForRow(19, "?")) << run.screen.dump();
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
  for (int r = 12; r <= 19; ++r)
    EXPECT_EQ(run.screen.text(r), summaryRows[r - 12]) << "row " << r << "\n" << run.screen.dump();
  EXPECT_FALSE(run.ended()) << "the summary waits for Enter";

  run.type("\r");
  run.waitForEnd();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.terminalRestored());
  EXPECT_EQ(readFile(ws.file("OUTPUT.SCA")), kAirfieldMovedNorthWest);
}

TEST(TerminalRun, AnErrorWaitsForAKeyBeforeTheEnd) {
  Workspace ws;
  writeFile(ws.file("EDDM.SCA"), kAirfield);
  TerminalRun run(ws);
  ASSERT_TRUE(run.started());

  answerTheQuestions(run, "EDMM.SCA");
  ASSERT_TRUE(run.waitForRow(11, "?")) << run.screen.dump();
  run.type("\r");
  WAIT_FOR(run, "Beliebige Taste zum Fortfahren drücken");
  EXPECT_TRUE(run.screen.shows("Datei nicht gefunden in Zeile 0 von Modul TAVRIN   an Adresse "))
      << run.screen.dump();
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(run.ended()) << "the closing wait ends only with a key";

  run.pressKeysUntilEnd();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_TRUE(run.terminalRestored());
  EXPECT_FALSE(std::filesystem::exists(ws.file("OUTPUT.SCA")));
}

TEST(TerminalRun, TheBreakKeyEndsTheRunWithoutAnOutputFile) {
  Workspace ws;
  writeFile(ws.file("EDDM.SCA"), kAirfield);
  TerminalRun run(ws);
  ASSERT_TRUE(run.started());

  WAIT_FOR(run, "Continue ? ");
  run.type("\r");
  WAIT_FOR(run, "Welche Datei bearbeiten? ");
  run.type("EDDM.SCA\r");
  WAIT_FOR(run, "Referenzpunkt? ");
  run.type("N4\x03");
  WAIT_FOR(run, "Referenzpunkt? N4*Unterbrochen*");
  WAIT_FOR(run, "Beliebige Taste zum Fortfahren drücken");

  run.pressKeysUntilEnd();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.terminalRestored());
  EXPECT_FALSE(std::filesystem::exists(ws.file("OUTPUT.SCA")));
}

}  // namespace
}  // namespace tavrin
