// A disk for the Windows tests, linked in place of runtime/disk_windows.cpp:
// every call is the real one, unless a fault is planned for it, in which
// case it fails with a Windows error read as the real disk reads it
// (diskFailureOf). Nothing here raises or shows anything.
#pragma once

namespace tavrin::testing {

// The calls a fault can be planned for.
enum class WindowsCall { open, write, makeDirectory, rename };

// The next call of the kind fails with `windowsError` (a GetLastError
// value); later ones are real again.
void failNextCall(WindowsCall call, unsigned long windowsError);

}  // namespace tavrin::testing
