/*
 * Throws run-time errors and turns a caught one into the text shown for it. raiseError builds the
 * error, placeAt stamps it with a file code and a line, and the throw carries it up through any
 * calledFrom, which stamps it again. One trap state is shared by raiseError, which moves it from
 * armed to handling, and by the functions that arm, disarm and resume. errorReportText needs only
 * the error itself: it looks up the message by number and writes the place as hexadecimal digits
 * into a fixed buffer.
 */
#include "runtime/errors.h"

#include <array>
#include <string>

#include "runtime/cp850.h"

namespace tavrin {

namespace {

struct MessageEntry {
  int number;
  std::string_view text;
};

// MessageTable: the texts of the error numbers. The numbers from 1 to 4, 7 to
// 10 and so on that this program cannot raise carry their usual meaning.
constexpr std::array<MessageEntry, 45> kMessageTable = {{
    {1, "NEXT ohne FOR"_cp},
    {2, "Syntaxfehler"_cp},
    {3, "RETURN ohne GOSUB"_cp},
    {4, "Keine DATA mehr"_cp},
    {kIllegalFunctionCall, "Funktionsaufruf unzulässig"_cp},
    {kOverflow, "Überlauf"_cp},
    {kOutOfMemory, "Speicher erschöpft"_cp},
    {9, "Index außerhalb des Bereichs"_cp},
    {10, "Doppelte Definition"_cp},
    {kDivisionByZero, "Division durch Null"_cp},
    {kTypeMismatch, "Datentypen unverträglich"_cp},
    {kOutOfStringSpace, "Speicher für Zeichenfolge nicht ausreichend"_cp},
    {16, "Zeichenfolgenformel zu komplex"_cp},
    {19, "Kein RESUME"_cp},
    {20, "RESUME ohne Fehler"_cp},
    {24, "Zeitüberschreitung bei Gerät"_cp},
    {25, "Gerätefehler"_cp},
    {27, "Kein Papier"_cp},
    {39, "CASE ELSE erwartet"_cp},
    {40, "Variable erforderlich"_cp},
    {50, "FIELD-Überlauf"_cp},
    {51, "Interner Fehler"_cp},
    {kBadFileNameOrNumber, "Dateiname oder -nummer falsch"_cp},
    {kFileNotFound, "Datei nicht gefunden"_cp},
    {kBadFileMode, "Dateimodus falsch"_cp},
    {kFileAlreadyOpen, "Datei bereits geöffnet"_cp},
    {56, "FIELD-Anweisung aktiv"_cp},
    {kDeviceIoError, "Geräte-E/A-Fehler"_cp},
    {kFileAlreadyExists, "Datei existiert bereits"_cp},
    {59, "Satzlänge falsch"_cp},
    {kDiskFull, "Diskette/Festplatte voll"_cp},
    {kInputPastEnd, "Eingabe über das Ende der Datei hinaus"_cp},
    {63, "Satznummer falsch"_cp},
    {kBadFileName, "Dateiname falsch"_cp},
    {kTooManyFiles, "Zu viele Dateien"_cp},
    {kDeviceUnavailable, "Gerät nicht verfügbar"_cp},
    {69, "Pufferüberlauf bei Datenübertragung"_cp},
    {kPermissionDenied, "Zugriff verweigert"_cp},
    {71, "Diskette nicht bereit"_cp},
    {72, "Datenträgerfehler"_cp},
    {73, "Funktion nicht verfügbar"_cp},
    {kRenameAcrossDisks, "Umbenennen über Laufwerke hinweg"_cp},
    {kPathFileAccessError, "Pfad/Datei-Zugriffsfehler"_cp},
    {kPathNotFound, "Pfad nicht gefunden"_cp},
    {kUnprintableError, "Fehler kann nicht ausgegeben werden"_cp},
}};

TrapState gTrap = TrapState::disarmed;

// A stable 16-bit code of a source file's base name.
std::uint16_t fileCodeOf(const char* path) {
  const char* base = path;
  // Only the part behind the last slash counts, so a/errors.cpp and b/errors.cpp give the same
  // code.
  for (const char* p = path; *p; ++p)
    if (*p == '/') base = p + 1;
  std::uint32_t hash = 2166136261u;
  for (const char* p = base; *p; ++p) {
    // Without the cast a byte of 0x80 or more would be sign-extended where char is signed, and the
    // code would differ between platforms.
    hash ^= static_cast<unsigned char>(*p);
    hash *= 16777619u;
  }
  // Folds the halves together so that all 32 bits count: 0x12345678 gives 0x1234 ^ 0x5678 =
  // 0x444C.
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

void placeAt(RunTimeError& error, CallSite where) {
  // Number and trapped mark stay as they are, so calledFrom can move a caught error; with nested
  // calls the outermost place wins.
  error.fileCode = fileCodeOf(where.file);
  error.line = static_cast<std::uint16_t>(where.line);
}

void raiseError(int number, CallSite where) {
  RunTimeError error;
  error.number = number;
  placeAt(error, where);
  // An error raised before resumeAt finds the trap in handling and leaves unmarked.
  if (gTrap == TrapState::armed) {
    gTrap = TrapState::handling;
    error.trapped = true;
  }
  throw error;
}

std::string_view messageText(int number) {
  for (const MessageEntry& entry : kMessageTable)
    if (entry.number == number) return entry.text;
  // The entry of 255 must stay last in the table, as the fallback goes by position: 8 has no entry
  // and gets that text.
  return kMessageTable.back().text;
}

std::string_view correctInputWord() { return "Eingabe korrigieren"_cp; }
std::string_view interruptedWord() { return "*Unterbrochen*"_cp; }
std::string_view anyKeyWord() { return "Beliebige Taste zum Fortfahren drücken"_cp; }

void armErrorTrap() { gTrap = TrapState::armed; }
void disarmErrorTrap() { gTrap = TrapState::disarmed; }
// Does nothing unless an error is being handled, so it cannot arm a disarmed trap.
void resumeAt() {
  if (gTrap == TrapState::handling) gTrap = TrapState::armed;
}
TrapState errorTrapState() { return gTrap; }

ErrorReportText errorReportText(const RunTimeError& error) {
  ErrorReportText report;
  auto put = [&report](std::string_view part) {
    // Bytes beyond the buffer are dropped. The fixed parts take 55 of the 160 bytes, which leaves
    // 105 for the message.
    for (char c : part)
      if (report.length < sizeof report.bytes) report.bytes[report.length++] = c;
  };
  auto putHex = [&put](unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char digits[4] = {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF],
                            kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
    put(std::string_view(digits, 4));
  };
  put("\r\n");
  put(messageText(error.number));
  put(" in Zeile 0 von Modul ");
  put("TAVRIN  ");  // the module name padded to 8 characters
  put(" an Adresse ");
  putHex(error.fileCode);
  put(":");
  putHex(error.line);
  put("\r\n");
  return report;
}

}  // namespace tavrin
