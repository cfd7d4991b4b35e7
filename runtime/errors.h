// Run-time errors, their German messages, the error trap and the error
// report's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrin {

// A run-time error: its number (1 to 255) and where it was raised, which the
// error report shows as two groups of four hexadecimal digits.
struct RunTimeError {
  int number = 0;
  std::uint16_t fileCode = 0;  // a code of the source file that raised it
  std::uint16_t line = 0;      // the line in that file
  bool trapped = false;        // taken by the armed error trap
};

// Where in the program a call was made: taken from the caller through the
// default arguments, so an error names the place that raised it.
struct CallSite {
  const char* file = "";
  unsigned line = 0;
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

// The error numbers the program raises, named as their messages in the
// message table are.
inline constexpr int kIllegalFunctionCall = 5;   // Funktionsaufruf unzulässig
inline constexpr int kOverflow = 6;              // Überlauf
inline constexpr int kOutOfMemory = 7;           // Speicher erschöpft
inline constexpr int kDivisionByZero = 11;       // Division durch Null
inline constexpr int kTypeMismatch = 13;         // Datentypen unverträglich
inline constexpr int kOutOfStringSpace = 14;     // Speicher für Zeichenfolge nicht ausreichend
inline constexpr int kBadFileNameOrNumber = 52;  // Dateiname oder -nummer falsch
inline constexpr int kFileNotFound = 53;         // Datei nicht gefunden
inline constexpr int kBadFileMode = 54;          // Dateimodus falsch
inline constexpr int kFileAlreadyOpen = 55;      // Datei bereits geöffnet
inline constexpr int kDeviceIoError = 57;        // Geräte-E/A-Fehler
inline constexpr int kFileAlreadyExists = 58;    // Datei existiert bereits
inline constexpr int kDiskFull = 61;             // Diskette/Festplatte voll
inline constexpr int kInputPastEnd = 62;         // Eingabe über das Ende der Datei hinaus
inline constexpr int kBadFileName = 64;          // Dateiname falsch
inline constexpr int kTooManyFiles = 67;         // Zu viele Dateien
inline constexpr int kDeviceUnavailable = 68;    // Gerät nicht verfügbar
inline constexpr int kPermissionDenied = 70;     // Zugriff verweigert
inline constexpr int kRenameAcrossDisks = 74;    // Umbenennen über Laufwerke hinweg
inline constexpr int kPathFileAccessError = 75;  // Pfad/Datei-Zugriffsfehler
inline constexpr int kPathNotFound = 76;         // Pfad nicht gefunden
inline constexpr int kUnprintableError = 255;    // Fehler kann nicht ausgegeben werden

// Raises error `number`: throws a RunTimeError. When the trap is armed (and
// not already handling) the error is marked trapped and the trap goes to
// handling.
[[noreturn]] void raiseError(int number, CallSite where = CallSite::current());

// Gives an error the place of the call that started the failing operation.
void placeAt(RunTimeError& error, CallSite where);

// Runs an operation so that an error raised anywhere inside it is reported
// at `where`, the place that called the operation, not somewhere in the
// run-time code beneath it.
template <typename Operation>
decltype(auto) calledFrom(CallSite where, Operation&& operation) {
  try {
    return operation();
  } catch (RunTimeError& error) {
    placeAt(error, where);
    throw;
  }
}

// The message of an error number (code page 850), from the MessageTable;
// numbers without a text of their own get the text of 255. Raises nothing.
std::string_view messageText(int number);

// The console's and the report's own words.
std::string_view correctInputWord();  // "Eingabe korrigieren"
std::string_view interruptedWord();   // "*Unterbrochen*"
std::string_view anyKeyWord();        // "Beliebige Taste zum Fortfahren drücken"

// The error trap: disarmed -> armed -> handling -> armed (resumeAt) -> disarmed.
// Armed only while the output name is probed; an error raised while it is
// armed is marked trapped.
enum class TrapState { disarmed, armed, handling };
// Arms the trap (from any state).
void armErrorTrap();
// Disarms the trap (from any state).
void disarmErrorTrap();
// Clears the trapped error; the trap stays armed. The caller continues at
// its own continuation point.
void resumeAt();
// The trap's state (for tests).
TrapState errorTrapState();

// The error report as it is written to the console, without the closing wait:
// CR LF, message, " in Zeile 0 von Modul TAVRIN   an Adresse XXXX:XXXX", CR LF.
// Made without allocating, so that it can be shown when memory is exhausted.
struct ErrorReportText {
  char bytes[160];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};
ErrorReportText errorReportText(const RunTimeError& error);

}  // namespace tavrin
