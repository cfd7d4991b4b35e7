// Between the screen's shared half (runtime/terminal_screen.cpp) and the
// platform's terminal file (runtime/terminal.cpp, runtime/terminal_windows.cpp):
// the two things the output buffer asks of the platform, and the note of a
// resize that the platform's wait for a key looks at. The buffer, every byte
// it sends and the note are the same on every platform.
#pragma once

#include <cstddef>

namespace tavrin {

// Writes all of `bytes` to the screen, as far as the device takes it; an
// output that fails loses the bytes, there is nowhere to report it. Safe in
// a signal handler. Raises nothing; touches no record.
void writeScreenBytes(const char* bytes, std::size_t length);

// A clock in milliseconds that never goes back, for the output's age.
// Raises nothing.
long long screenClockMs();

// Whether a resize is noted and not yet taken (noteScreenResizedFromSignal,
// takeScreenResized), for the wait for a key: leaves it noted. Safe in a
// signal handler. Raises nothing.
bool screenResizeNoted();

}  // namespace tavrin
