// Numbered file channels with 512-byte buffers: lines in, lines out. An
// error of an operation is reported at the place that called it.
#pragma once

#include <string_view>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace tavrin {

inline constexpr int kInputChannel = 1;
inline constexpr int kOutputChannel = 2;

// Names come from a terminal keyboard in code page 850 and are handed to
// the file system in UTF-8 while this is set; otherwise as the bytes they
// are (the default). Set once by the console's start.
void setNamesTypedAtTerminal(bool typedAtTerminal);

// Opens an existing file for reading on a channel (1 to 255).
void openForReading(std::string_view name, int channel, CallSite where = CallSite::current());
// Opens a file for writing: created when missing, emptied when it exists
// (the emptying happens at the first block written or at the close).
void openForWriting(std::string_view name, int channel, CallSite where = CallSite::current());
// Creates a new file for writing; an existing file of that name is never
// touched: error 58 for a file, 75 for a directory.
void openNewForWriting(std::string_view name, int channel, CallSite where = CallSite::current());

// The next line, without its line end (CR, CR LF, end of file, Ctrl-Z).
Text readLine(int channel, CallSite where = CallSite::current());
// The same into a text kept by the caller, whose store is reused.
void readLine(int channel, Text& line, CallSite where = CallSite::current());
bool atEndOfFile(int channel, CallSite where = CallSite::current());
// The line's bytes as they are, then CR LF.
void writeLine(int channel, std::string_view line, CallSite where = CallSite::current());

void closeChannel(int channel, CallSite where = CallSite::current());
void closeAllFiles(CallSite where = CallSite::current());
// Writes what waits in the buffers and closes every file, using only calls
// that are safe inside a signal handler.
void closeAllFilesFromSignal();

}  // namespace tavrin
