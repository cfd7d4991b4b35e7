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

// Creates a new file for writing, as openNewForWriting, as the program's
// one temporary file: until keepTemporaryAs or removeTemporary, an end by a
// signal (closeAllFilesFromSignal) removes it, so that no half-written file
// is left behind. Raises what openNewForWriting raises, and 55 while another
// temporary file is kept.
void openTemporaryForWriting(std::string_view name, int channel,
                             CallSite where = CallSite::current());
// Gives the temporary file, its channel closed, its final name in one step;
// an existing file of that name is never replaced: error 58 for a file, 75
// for a directory (the temporary file is then kept, still to be removed),
// 74 across file systems. Ends its removal at a signal.
void keepTemporaryAs(std::string_view finalName, CallSite where = CallSite::current());
// Removes the temporary file, if one is kept; close its channel first.
// Raises nothing.
void removeTemporary();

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
