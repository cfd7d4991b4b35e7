// The two things the screen's output buffer asks of the platform's terminal
// file (runtime/terminal.cpp, runtime/terminal_windows.cpp); the buffer
// itself and every byte it sends are the same on every platform
// (runtime/terminal_screen.cpp).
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

}  // namespace tavrin
