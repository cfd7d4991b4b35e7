// A small program that copies a file as the file run does, on a disk whose
// faults are planned by its arguments, for the tests of what a failing disk
// makes of the whole program: its report, its exit code, its output.
//
//   disk_driver IN OUT [FAULT...]
//
// opens IN for reading on channel 1 and the new file OUT on channel 2,
// copies the lines until the end of IN, and ends as the program does: with
// exit code 0, or with the error report and exit code 255. A FAULT is
// CALL:N:WHAT: CALL is open, stat, fstat, read, write, truncate, seek or
// close, N the number of the call that fails (from 1), WHAT one of ENOSPC,
// EIO, EINTR, or short=K for a read or write that moves only K bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/program_end.h"
#include "runtime/text.h"
#include "tests/support/disk_double.h"

namespace {

using tavrin::testing::DiskCall;
using tavrin::testing::DiskFault;

[[noreturn]] void refuse(std::string_view fault) {
  std::fprintf(stderr, "disk_driver: no fault '%.*s'\n", static_cast<int>(fault.size()),
               fault.data());
  std::exit(2);
}

DiskFault parseFault(std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) refuse(text);
  const std::string_view call = text.substr(0, first);
  const std::string_view what = text.substr(second + 1);

  DiskFault fault;
  constexpr std::string_view kCalls[] = {"open",  "stat",     "fstat", "read",
                                         "write", "truncate", "seek",  "close"};
  int kind = 0;
  while (kind < tavrin::testing::kDiskCallKinds && kCalls[kind] != call) ++kind;
  if (kind == tavrin::testing::kDiskCallKinds) refuse(text);
  fault.call = static_cast<DiskCall>(kind);
  fault.number = std::atol(std::string(text.substr(first + 1, second - first - 1)).c_str());
  if (fault.number < 1) refuse(text);
  if (what == "ENOSPC")
    fault.error = tavrin::DiskFailure::full;
  else if (what == "EIO")
    fault.error = tavrin::DiskFailure::deviceError;
  else if (what == "EINTR")
    fault.error = tavrin::DiskFailure::interrupted;
  else if (what.starts_with("short="))
    fault.partial = std::atol(std::string(what.substr(6)).c_str());
  else
    refuse(text);
  return fault;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: disk_driver IN OUT [CALL:N:WHAT...]\n");
    return 2;
  }
  tavrin::testing::DiskFaultPlan plan;
  for (int i = 3; i < argc; ++i) plan.faults.push_back(parseFault(argv[i]));

  tavrin::installEndSignals();
  tavrin::startConsole();
  tavrin::testing::planDiskFaults(plan);
  try {
    tavrin::openForReading(argv[1], tavrin::kInputChannel);
    tavrin::openNewForWriting(argv[2], tavrin::kOutputChannel);
    tavrin::Text line;
    while (!tavrin::atEndOfFile(tavrin::kInputChannel)) {
      tavrin::readLine(tavrin::kInputChannel, line);
      tavrin::writeLine(tavrin::kOutputChannel, line);
    }
    tavrin::closeAllFiles();
  } catch (const tavrin::RunTimeError& error) {
    tavrin::endWithErrorReport(error);
  }
  tavrin::endProgram();
}
