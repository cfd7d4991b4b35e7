// Beside the terminal of Windows: a key event of the console, in plain
// fields, as the answer editor's key, for the terminal and its table test.
#pragma once

#include "runtime/answer_editor.h"
#include "runtime/console_device_windows.h"

namespace tavrin {

// The editor's key for a console key event, or false for an event that is
// no key (a key let go, Shift, Ctrl or Alt alone): the arrows, Home, End,
// Insert, Delete, Backspace, Tab, Escape and Enter by their virtual keys,
// Ctrl+Left, Ctrl+Right and Ctrl+End as their words, the control letters as
// the same bytes of the keyboard do on POSIX (keyOfByte), a character as its
// byte of code page 850 (unknown, the bell, when the code page lacks it),
// the function keys and the other keys without a character ignored.
// Raises nothing.
bool keyOfConsoleEvent(const ConsoleKeyEvent& event, Key& key);

}  // namespace tavrin
