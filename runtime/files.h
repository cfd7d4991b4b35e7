// Numbered file channels with 512-byte buffers (or large ones, where a
// program asks for them): lines in, lines out. An
// error of an operation is reported at the place that called it (CallSite).
// Nothing here shows anything on the console; every failure is raised as a
// RunTimeError. The channels' state (mode, buffer, flags) is the layer's
// own; no record of the caller is read or written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace tavrin {

// The program's two channels: the source file, and the output file (also
// the output name's probe).
inline constexpr int kInputChannel = 1;
inline constexpr int kOutputChannel = 2;

// How names reach the file system. While set, names come in code page 850
// from a terminal keyboard and are handed to the file system in UTF-8;
// while clear (the default), their bytes are the name as they are.
void setNamesTypedAtTerminal(bool typedAtTerminal);

// The errors every open can raise, in this order: 52 for a channel outside
// 1 to 255 or an empty name; then the name's, 64 for a name the file system
// cannot take (wildcards, control characters, " + , ; < = > [ ] |, too
// long), 68 for a drive letter, 14 when the memory for it runs out; then 55
// for a channel already open, or a file that another channel is writing
// (or, for the writing opens, has open at all); last the failures of the
// open itself, listed with each. A failed open leaves the channel free.

// The name test of every open, alone: raises 64 for a name the file system
// cannot take, 68 for a drive letter, 14 when the memory for it runs out, as
// an open of the name would; opens nothing.
void checkFileName(std::string_view name, CallSite where = CallSite::current());

// Opens an existing file for reading on a channel (1 to 255). Raises the
// errors above, and 53 for a missing file, 76 for a missing directory of the
// path, 67 when no more files can be opened, 75 for access refused or a
// directory, 70 for a file held by another program, 57 for a device error.
void openForReading(std::string_view name, int channel, CallSite where = CallSite::current());
// The same without ever waiting: for the output name's probe, which only
// asks whether a name opens for reading. A FIFO opens at once (and counts as
// taken); nothing is read from what was opened. Raises what openForReading
// raises.
void openForProbing(std::string_view name, int channel, CallSite where = CallSite::current());
// Opens a file for writing: created when missing, emptied when it exists
// (the emptying happens at the first block written or at the close). Raises
// the errors above, and 76 for a missing directory, 67 when no more files
// can be opened or the directory takes no new entry (and for any failure
// not named here), 75 for a read-only file or a directory, 70 for a file
// held by another program or a write-protected medium, 57 for a device
// error.
void openForWriting(std::string_view name, int channel, CallSite where = CallSite::current());
// Creates a new file for writing in one step; an existing file of that name
// is never touched: error 58 for a file (a dangling link included), 75 for a
// directory. Otherwise the errors of openForWriting.
void openNewForWriting(std::string_view name, int channel, CallSite where = CallSite::current());

// Creates a new file for writing, as openNewForWriting, as the program's
// one temporary file: until keepTemporaryAs or removeTemporary, an end by a
// signal (closeAllFilesFromSignal) removes it, so that no half-written file
// is left behind. Raises what openNewForWriting raises, and 55 while another
// temporary file is kept.
void openTemporaryForWriting(std::string_view name, int channel,
                             CallSite where = CallSite::current());
// The temporary file is held under an exclusive advisory lock (flock) until
// its channel is closed, so that removeLeftoverTemporaries never takes it.

// Removes from `directory` every leftover temporary file: a regular file
// whose name starts with "." and ends in `marker` followed by digits (and
// "-" and digits), that nobody holds locked, as a writer that was killed
// leaves it. Gives the names removed (as in the directory). Raises nothing:
// a directory that cannot be read, or an entry that cannot be removed, is
// passed over.
std::vector<std::string> removeLeftoverTemporaries(std::string_view directory,
                                                   std::string_view marker);

// Gives the temporary file, its channel closed, its final name in one step;
// an existing file of that name is never replaced: error 58 for a file, 75
// for a directory (the temporary file is then kept, still to be removed),
// 74 across file systems. Ends its removal at a signal.
void keepTemporaryAs(std::string_view finalName, CallSite where = CallSite::current());
// Removes the temporary file, if one is kept; close its channel first.
// Raises nothing.
void removeTemporary();

// The bytes of one read or write of a channel given large blocks.
inline constexpr int kLargeBlockSize = 64 * 1024;
// Gives a free channel blocks of kLargeBlockSize bytes instead of 512 for
// every open from now on: a program that copies large files whole reads and
// writes them in fewer, larger transfers. The lines read and written, and
// what a failure or a signal leaves, are those of 512-byte blocks but for
// the size of a block. Raises 52 for a channel outside 1 to 255, 55 for
// one that is open, 7 when the memory for the blocks runs out.
void useLargeBlocks(int channel, CallSite where = CallSite::current());

// Whether the file open on a channel is a regular file (not a FIFO, a
// device or a socket). False for a channel that is not open.
bool holdsRegularFile(int channel);

// The next line of a channel open for reading, without its line end. A line
// ends at CR, at CR LF, at an LF that follows no CR, at the end of the file
// and at a Ctrl-Z (which, with all behind it, is never read); NUL bytes are
// dropped; every other byte is kept. Raises 52 for a channel not open, 54
// for one open for writing, 62 when nothing is left to read, 5 for a line
// beyond 32767 characters, 14 when the memory for it runs out; a read the
// file system refuses closes the file, frees the channel and raises 57 (70
// or 75 for a refusal of access).
Text readLine(int channel, CallSite where = CallSite::current());
// The same into a text kept by the caller, whose store is reused.
void readLine(int channel, Text& line, CallSite where = CallSite::current());
// The same line without a copy where it can be had: a line that holds no
// NUL and ends inside the channel's current block, or inside the next one
// when the block's end cut it off, is given where it lies in the channel's
// buffer, valid until the next operation on the channel; any other is read
// into `spill` and given from there. Raises what readLine raises.
std::string_view readLineView(int channel, Text& spill, CallSite where = CallSite::current());
// !atEndOfFile(channel), and when so the next line by readLineView into
// `line`: the loop of a file run in one call. Raises what both raise.
bool readNextLine(int channel, Text& spill, std::string_view& line,
                  CallSite where = CallSite::current());
// True when no further line can be read: the end of the file or a Ctrl-Z is
// next, or was reached. Reads a block when the buffer is used up. Raises
// 52, 54 and the read errors of readLine.
bool atEndOfFile(int channel, CallSite where = CallSite::current());
// Appends the line's bytes as they are (control bytes and Ctrl-Z included),
// then CR LF, to a channel open for writing; every full 512-byte block goes
// to the file. Raises 52 for a channel not open, 54 for one open for
// reading; a block the file system takes only in part or not at all closes
// the file, frees the channel and raises 61 (a full medium, the file-size
// limit), 57 (a device error), 70 or 75; the file then holds exactly the
// whole blocks written before.
void writeLine(int channel, std::string_view line, CallSite where = CallSite::current());

// Writes what waits in a writing channel's buffer (emptying the file first
// when nothing was written to it), closes the file and frees the channel. A
// channel that is not open, or no channel, is passed over. The channel is
// freed even when it fails: 61, 57, 70 or 75 as for writeLine, also when the
// file system reports a full medium only at the close.
void closeChannel(int channel, CallSite where = CallSite::current());
// closeChannel for every open channel; all are closed even when one fails,
// and the first failure is raised then.
void closeAllFiles(CallSite where = CallSite::current());
// Whether a name is taken at `path` (as the file system spells it): a file,
// a directory or a link, a dangling one included. Raises nothing.
bool nameTaken(std::string_view path);
// The size in bytes of the file at `path` (as the file system spells it),
// or -1 when the file system cannot tell it. Raises nothing.
long long fileSize(std::string_view path);
// Makes the directory `path` (as the file system spells it) and every
// missing directory above it; a directory that is there already is taken.
// Raises 75 for a name that is taken by something else or access refused,
// 76 for a path that cannot be made, 70 for a write-protected medium, 61 for
// a full medium, 57 for anything else.
void makeDirectories(std::string_view path, CallSite where = CallSite::current());
// Closes every channel from a signal handler, using only calls that are safe
// there: a writing channel's file keeps exactly the whole lines handed to
// writeLine, nothing of a line cut short. Raises nothing; errno is left as
// it was.
void closeAllFilesFromSignal();

}  // namespace tavrin
