# The Windows files beside the platform files of the POSIX build.
set(TAVRIN_DISK_SOURCES runtime/disk_windows.cpp runtime/disk_failures_windows.cpp)
set(TAVRIN_SIGNALS_SOURCES runtime/signals_windows.cpp)
set(TAVRIN_TERMINAL_SOURCES runtime/terminal_windows.cpp runtime/terminal_screen.cpp)
# The console's calls under the terminal, a library of their own so that a
# test can link the console double (tests/windows/console_double.cpp) instead.
set(TAVRIN_CONSOLE_DEVICE_SOURCES runtime/console_device_windows.cpp)
set(TAVRIN_ARGUMENTS_SOURCES runtime/arguments_windows.cpp)
