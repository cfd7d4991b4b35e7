// Running the built program as a script or a person would: a fresh working
// directory, the keyboard and the console redirected to files or a terminal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the fixture goes. The program runs in `work`; the
// redirected keyboard and console files lie beside it, never inside.
struct Workspace {
  std::filesystem::path root;
  std::filesystem::path work;

  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::filesystem::path file(std::string_view name) const { return work / name; }
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// What one run left behind.
struct RunResult {
  int exitCode = -1;    // -1 when the program did not end by itself
  std::string console;  // every byte written to the console
};

struct RunOptions {
  // Run as an ordinary user when the tests run as root, for cases that
  // depend on access rights (root may read any file).
  bool asOrdinaryUser = false;
};

// Runs the program in ws.work with `keys` as the keyboard and the console
// written to a file; ends it after a generous time limit.
RunResult runRedirected(const Workspace& ws, std::string_view keys, RunOptions options = {});

// The console text with the hexadecimal digits of every report's address
// replaced by '#', so that a report can be compared as a whole; an address of
// another form is left as it is and makes the comparison fail.
std::string maskAddresses(std::string_view console);

// Escapes control bytes and bytes from 0x80 up, for readable failure output.
std::string visible(std::string_view bytes);

}  // namespace tavrin::testing
