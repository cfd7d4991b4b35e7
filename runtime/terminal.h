// The terminal layer under the console: raw keyboard mode, the buffered
// output with the few escape sequences the console sends, the screen's
// glyphs in UTF-8, and reading keys from a terminal or a redirected input.
#pragma once

#include <string_view>

#include "runtime/answer_editor.h"

namespace tavrin {

// Where keys come from and characters go to. Everything here shows only
// what its name says and raises nothing unless it says so.
void attachTerminal(int inputFd, int outputFd);
// Whether the descriptor is a terminal (the keyboard or the screen of a
// person) rather than a file or a pipe.
bool isTerminal(int fd);

// Raw keyboard input: no line editing, no echo, Ctrl+C and Ctrl+Z arrive as
// keys, no flow control, CR stays CR. The settings found are kept and put
// back by leaveRawMode. Output processing is left as it was. Raw mode is in
// force only while the program is the terminal's foreground group: it is
// checked again on every continue and before every read of the keyboard.
// Keys typed before raw mode keep their meaning (an LF among them is Enter).
void enterRawMode();
// The settings as found, raw mode no longer wanted. Async-signal-safe;
// harmless when raw mode is not on.
void leaveRawMode();
// For a stop of the program: the settings as found, raw mode still wanted.
// Async-signal-safe.
void suspendRawMode();
// After the program was continued: raw mode again if it is wanted and the
// program is in the foreground. Async-signal-safe.
void resumeRawMode();

// Output, collected and written in large pieces: bytes as they are, and the
// write of everything waiting.
void outputBytes(std::string_view bytes);
void flushOutput();
// Writes what waits when the last write is a while ago, so that progress
// shows at a terminal without a write per character.
void flushOutputIfStale();
// Writes what waits, unless a flush is under way; async-signal-safe.
void flushOutputFromSignal();
// The same, then CR LF straight to the device; async-signal-safe.
void outputLineEndFromSignal();
// A line end (LF) straight to standard error, for a row that a program
// without the console left open there; async-signal-safe, errno kept.
void errorLineEndFromSignal();

// One code-page byte as the terminal shows it: UTF-8, the control bytes as
// the symbols a DOS screen shows for them (so no byte typed or printed can
// act as a terminal command).
void outputScreenCharacter(unsigned char byte);
// The few controls the console sends (listed in terminal.cpp): CR LF, BEL,
// the clearing of the screen and the cursor moves by rows and columns.
void outputLineEnd();
void outputBell();
void outputClearScreen();
void outputCursorUp(int rows);
void outputCursorRight(int columns);
void outputCursorLeft(int columns);
// Clears from the cursor to the end of the screen.
void outputClearToEnd();

// The terminal's columns as it reports them, 0 when it reports none.
int screenColumns();
// For the signal of a resize: notes it. Async-signal-safe.
void noteScreenResizedFromSignal();
// Whether a resize was noted since the last call (and forgets it).
bool takeScreenResized();

// The next key from a terminal keyboard. The end of the input raises
// error 62.
Key readTerminalKey();
// The next key from a redirected keyboard: one byte, no sequences; an LF
// that does not follow a CR is Enter, as a CR is (CR LF is one Enter). The
// end of the input raises error 62.
Key readRedirectedKey();
// The next key from a terminal keyboard, or false at the end of the input.
// A resize of the terminal noted while waiting gives the key
// KeyKind::resized (and stays noted for takeScreenResized).
bool tryReadTerminalKey(Key& key);
// Forgets the keys typed ahead at a terminal keyboard.
void discardTypedAhead();
// A short pause, the output written first.
void pauseMilliseconds(int milliseconds);

}  // namespace tavrin
