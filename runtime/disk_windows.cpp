// The real file system of Windows: each function is its call of the Win32
// interface on the handle behind a C runtime descriptor (so that the
// standard streams 0, 1 and 2 are files like any other), and diskFailureOf
// reads the reason GetLastError gives for every one that fails. Every file
// is binary: the bytes go through ReadFile and WriteFile as they are.
//
// Names are taken as UTF-8 (the spelling of names typed at a terminal), and
// where they are no UTF-8 as code page 850, the program's own. The names of
// the devices (CON, NUL, AUX, PRN, COM1..9, LPT1..9, with any extension,
// in any letter case, as any part of a path) are refused as names the file
// system cannot take: they would open a device instead of a file.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "runtime/disk.h"
#include "runtime/disk_failures.h"

namespace tavrin {

const bool kDiskTakesDriveLetters = true;

namespace {

constexpr UINT kProgramCodePage = 850;

// A path as the Win32 calls take it, in a buffer of its own (no allocation).
struct WidePath {
  wchar_t text[kDiskPathLimit + 1];
};

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// Whether the part [begin, end) of a path is a device's name: the name
// before the first dot, trailing blanks left aside, is one of the devices.
bool isDeviceName(const wchar_t* begin, const wchar_t* end) {
  const wchar_t* stem = begin;
  while (stem < end && *stem != L'.') ++stem;
  while (stem > begin && (stem[-1] == L' ')) --stem;
  const long length = stem - begin;
  auto is = [&](const wchar_t* name) {
    for (long i = 0; i < length; ++i)
      if (name[i] == 0 || upper(begin[i]) != name[i]) return false;
    return name[length] == 0;
  };
  if (is(L"CON") || is(L"NUL") || is(L"AUX") || is(L"PRN") || is(L"CONIN$") || is(L"CONOUT$"))
    return true;
  if (length == 4) {
    const wchar_t first = upper(begin[0]), second = upper(begin[1]), third = upper(begin[2]);
    const bool com = first == L'C' && second == L'O' && third == L'M';
    const bool lpt = first == L'L' && second == L'P' && third == L'T';
    return (com || lpt) && begin[3] >= L'1' && begin[3] <= L'9';
  }
  return false;
}

bool namesADevice(const wchar_t* path) {
  const wchar_t* part = path;
  if (part[0] != 0 && part[1] == L':') part += 2;  // the drive
  for (const wchar_t* at = part;; ++at) {
    if (*at == 0 || isSeparator(*at)) {
      if (isDeviceName(part, at)) return true;
      if (*at == 0) return false;
      part = at + 1;
    }
  }
}

// The path in UTF-16; false, with the failure, when it cannot be one.
bool widen(const char* path, WidePath& wide, DiskFailure& failure) {
  const int length = static_cast<int>(std::strlen(path));
  int got = 0;
  if (length > 0) {
    got = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, wide.text,
                                static_cast<int>(kDiskPathLimit));
    if (got == 0 && ::GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
      got = ::MultiByteToWideChar(kProgramCodePage, 0, path, length, wide.text,
                                  static_cast<int>(kDiskPathLimit));
    if (got == 0) {
      failure = DiskFailure::nameTooLong;
      return false;
    }
  }
  wide.text[got] = 0;
  if (namesADevice(wide.text)) {
    failure = DiskFailure::nameTooLong;
    return false;
  }
  return true;
}

HANDLE handleOf(int file) { return reinterpret_cast<HANDLE>(::_get_osfhandle(file)); }

bool failed(DiskFailure& failure) {
  failure = diskFailureOf(static_cast<int>(::GetLastError()));
  return false;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openHandle(const wchar_t* path, DiskOpening opening) {
  switch (opening) {
    case DiskOpening::reading:
    case DiskOpening::readingAtOnce:
      return ::CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    case DiskOpening::writing:
      // Not emptied: the channels empty the file only when they write to it.
      return ::CreateFileW(path, GENERIC_WRITE | GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    case DiskOpening::writingNew:
      return ::CreateFileW(path, GENERIC_WRITE | GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    case DiskOpening::directory:
      return ::CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  return INVALID_HANDLE_VALUE;
}

bool statusOfHandle(HANDLE handle, DiskStatus& status, DiskFailure& failure) {
  const DWORD type = ::GetFileType(handle);
  status = DiskStatus{};
  if (type != FILE_TYPE_DISK) {  // a pipe or a console: neither a file nor a directory
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return failed(failure);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return failed(failure);
  status.isDirectory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.isRegular = !status.isDirectory;
  status.device = information.dwVolumeSerialNumber;
  status.identity =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  status.size = static_cast<DiskOffset>(
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
  return true;
}

}  // namespace

int diskOpen(const char* path, DiskOpening opening, DiskFailure& failure) {
  WidePath wide;
  if (!widen(path, wide, failure)) return -1;
  const HANDLE handle = openHandle(wide.text, opening);
  if (handle == INVALID_HANDLE_VALUE) {
    failed(failure);
    return -1;
  }
  const int file = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (file < 0) {
    ::CloseHandle(handle);
    failure = DiskFailure::tooManyFiles;
  }
  return file;
}

bool diskStatus(const char* path, DiskStatus& status, DiskFailure& failure) {
  WidePath wide;
  if (!widen(path, wide, failure)) return false;
  const HANDLE handle = ::CreateFileW(wide.text, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(failure);
  const bool found = statusOfHandle(handle, status, failure);
  ::CloseHandle(handle);
  return found;
}

bool diskNameTaken(const char* path) {
  WidePath wide;
  DiskFailure failure;
  if (!widen(path, wide, failure)) return false;
  return ::GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES;
}

bool diskStatusOf(int file, DiskStatus& status, DiskFailure& failure) {
  const HANDLE handle = handleOf(file);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = DiskFailure::other;
    return false;
  }
  return statusOfHandle(handle, status, failure);
}

long diskRead(int file, void* buffer, std::size_t count, DiskFailure& failure) {
  DWORD got = 0;
  const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  if (::ReadFile(handleOf(file), buffer, asked, &got, nullptr)) return static_cast<long>(got);
  const DWORD error = ::GetLastError();
  // A pipe whose writer has gone is at its end, as on POSIX.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  failure = diskFailureOf(static_cast<int>(error));
  return -1;
}

long diskWrite(int file, const void* buffer, std::size_t count, DiskFailure& failure) {
  DWORD written = 0;
  const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  if (::WriteFile(handleOf(file), buffer, asked, &written, nullptr))
    return static_cast<long>(written);
  // Part of the bytes may be on the medium before it ran full.
  if (written > 0) return static_cast<long>(written);
  failed(failure);
  return -1;
}

bool diskTruncate(int file, DiskOffset length, DiskFailure& failure) {
  // The file's own offset stays where it was, as with ftruncate.
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER zero{}, here{}, to{};
  to.QuadPart = length;
  if (!::SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) return failed(failure);
  if (!::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) return failed(failure);
  const bool cut = ::SetEndOfFile(handle) != 0;
  if (!cut) failed(failure);
  ::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
  return cut;
}

DiskOffset diskOffset(int file, DiskFailure& failure) {
  LARGE_INTEGER zero{}, here{};
  if (!::SetFilePointerEx(handleOf(file), zero, &here, FILE_CURRENT)) {
    failed(failure);
    return -1;
  }
  return here.QuadPart;
}

bool diskClose(int file, DiskFailure& failure) {
  // The runtime closes the handle and keeps the system's reason.
  if (::_close(file) == 0) return true;
  failure = diskFailureOf(static_cast<int>(_doserrno));
  return false;
}

bool diskRenameNoReplace(const char* from, const char* to, DiskFailure& failure) {
  WidePath wideFrom, wideTo;
  if (!widen(from, wideFrom, failure) || !widen(to, wideTo, failure)) return false;
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails; without
  // MOVEFILE_COPY_ALLOWED another volume fails too.
  return ::MoveFileExW(wideFrom.text, wideTo.text, 0) != 0 || failed(failure);
}

bool diskLink(const char* from, const char* to, DiskFailure& failure) {
  WidePath wideFrom, wideTo;
  if (!widen(from, wideFrom, failure) || !widen(to, wideTo, failure)) return false;
  return ::CreateHardLinkW(wideTo.text, wideFrom.text, nullptr) != 0 || failed(failure);
}

bool diskUnlink(const char* path, DiskFailure& failure) {
  WidePath wide;
  if (!widen(path, wide, failure)) return false;
  return ::DeleteFileW(wide.text) != 0 || failed(failure);
}

bool diskMakeDirectory(const char* path, DiskFailure& failure) {
  WidePath wide;
  if (!widen(path, wide, failure)) return false;
  return ::CreateDirectoryW(wide.text, nullptr) != 0 || failed(failure);
}

bool diskLock(int file, bool wait, DiskFailure& failure) {
  // Windows locks are mandatory for the bytes they cover: the lock is taken
  // on the file's last possible byte, which no read or write ever reaches,
  // so that it only tells the programs which ask for it.
  OVERLAPPED place{};
  place.Offset = 0xFFFFFFFEu;
  place.OffsetHigh = 0x7FFFFFFFu;
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(handleOf(file), flags, 0, 1, 0, &place) != 0 || failed(failure);
}

long diskDirectoryNames(int file, char* buffer, std::size_t count, DiskFailure& failure) {
  // Each entry's record is 68 bytes and two per UTF-16 unit of its name, its
  // UTF-8 name with the NUL at most three bytes per unit and one: records
  // asked for in two thirds of the room always fit the room as names.
  alignas(8) unsigned char records[8192];
  std::size_t asked = count / 3 * 2;
  if (asked > sizeof records) asked = sizeof records;
  const HANDLE handle = handleOf(file);
  if (!::GetFileInformationByHandleEx(handle, FileFullDirectoryInfo, records,
                                      static_cast<DWORD>(asked))) {
    if (::GetLastError() == ERROR_NO_MORE_FILES) return 0;
    failed(failure);
    return -1;
  }
  long given = 0;
  for (std::size_t at = 0;;) {
    const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(records + at);
    const int units = static_cast<int>(entry->FileNameLength / sizeof(wchar_t));
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, entry->FileName, units, buffer + given,
                                            static_cast<int>(count - given - 1), nullptr, nullptr);
    if (bytes > 0 || units == 0) {
      given += bytes;
      buffer[given++] = 0;
    }
    if (entry->NextEntryOffset == 0) break;
    at += entry->NextEntryOffset;
  }
  return given;
}

bool diskCurrentDirectory(char* buffer, std::size_t count, DiskFailure& failure) {
  // The C runtime's spelling of the path, as the programs have always been
  // given it here (its reason is an errno, not a Windows error).
  const int room = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  if (::_getcwd(buffer, room) != nullptr) return true;
  failure = errno == ERANGE ? DiskFailure::nameTooLong : DiskFailure::other;
  return false;
}

long diskProcessNumber() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace tavrin
