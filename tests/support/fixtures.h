// What the tests of whole runs share: the airfields they move and what the
// moves make of them, the answers of a whole dialogue, the texts the
// dialogue shows (redirected and on the screen) and the messages of the
// reports they expect.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cp850.h"

namespace tavrin::harness {

// The lines, each ended by CR LF.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view line : lines) {
    s += line;
    s += "\r\n";
  }
  return s;
}

// A small airfield as a designer writes it: header, comments, blank lines, a
// labelled reference point, areas with their drawing commands, an AreaMX
// block, a runway and a macro call; five statements carry a coordinate pair
// that is to be moved.
inline const std::string kAirfield = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
    "; apron and taxiway",
    "Area( 5 N48:14:17.0900 E011:33:58.4316 22 )",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N48:14:30.5000 E011:34:12.2500 30 )",
    "RunwayData( N48:14:30.5000 E011:34:12.2500 A 1500 M 082.5 H 1200 W 30 )",
    "EndA",
    "Macro( hangar.api N48:14:05.2500 E011:33:41.7500 0 0 10 )",
});

// Moved 0 and 0 about the default reference point. The pairs are respelled
// in the program's number form and land on the Single grid of their total
// seconds (1/64" for these latitudes, 1/256" for these longitudes):
// - 17.0900" lies at 173657.09" in total, stored 173657.09375: "17.0937".
// - Area B: 48:14:30.5 is 173670.5" exactly, so "30.5". Its longitude is
//   62.4184" east of the reference meridian; the circle radius at the point
//   (interpolated from the reference latitude) and at the unchanged latitude
//   differ in the seventh digit only, the offset changes by some 4e-6", and
//   41652.25" stays 41652.25: "E011:34:12.25".
// - Area 5: 41638.43160" in total lies between the grid points .4296875 and
//   .43359375 and is stored as the nearer: "58.4296".
// The AreaMX statement and the lines without keywords are copied unchanged.
inline const std::string kAirfieldMoved0 = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N48:14:17.0937  E011:33:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N48:14:17.0937  E011:33:58.4296 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N48:14:30.5  E011:34:12.25 30 ) ",
    "RunwayData( N48:14:30.5  E011:34:12.25 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N48:14:5.25  E011:33:41.75 0 0 10 ) ",
});

// Moved 3600" north and 1800" west. By hand:
// - Area 5: 1.000018 km east of the reference meridian on the circle of
//   radius 4244.209 km; on the circle at 49.238 degrees (4160.528 km) that is
//   0.0137715 degrees, 49.577"; 41589.832" + 49.577" - 1800" = 39839.409",
//   stored 39839.41015625: 11 degrees, 3 minutes, "59.4101".
// - Area B: 1.284259 km east; at 49.242 degrees (4160.214 km) 0.0176872
//   degrees, 63.674"; 41589.832" + 63.674" - 1800" = 39853.506", stored
//   39853.50390625: 11 degrees, 4 minutes, "13.5039".
// The latitudes are one degree further north, on the same grid as before.
inline const std::string kAirfieldMovedNorthWest = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N49:14:17.0937  E011:3:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N49:14:17.0937  E011:3:59.4101 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N49:14:30.5  E011:4:13.5039 30 ) ",
    "RunwayData( N49:14:30.5  E011:4:13.5039 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N49:14:5.25  E011:3:42.3906 0 0 10 ) ",
});

// Moved 146000" north, to 88.79 degrees: the circles shrink to a
// thirtieth, and the east-west distances from the reference meridian grow
// to some 25 arc minutes. Area 5: 1.000018 km at 88.794 degrees is
// 0.42736 degrees, 1538.7": 41589.832" + 1538.664" = 43128.496", "48.4960".
inline const std::string kAirfieldMovedFarNorth = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N88:47:37.0937  E011:33:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N88:47:37.0937  E011:58:48.4960 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N88:47:50.5  E012:6:11.9609 30 ) ",
    "RunwayData( N88:47:50.5  E012:6:11.9609 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N88:47:25.25  E011:49:57.6796 0 0 10 ) ",
});

// An airfield whose file run asks in the middle: a statement without a pair
// stands between two that are moved, so the run waits there with the output
// file open and lines waiting in its buffer.
inline const std::string kAirfieldAsking = crlfLines({
    "; before",
    "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
    "Area( no pair here )",
    "Macro( hangar.api N48:14:05.2500 E011:33:41.7500 0 0 10 )",
    "; after",
});

// ---- the answers -------------------------------------------------------------

// The keys of a whole dialogue with CR as Enter: the banner's Enter, the
// file's name, the default reference point, the shifts to the north and to
// the east, the reference run's wait and the summary's wait.
inline std::string dialogueKeys(std::string_view file, std::string_view north,
                                std::string_view east) {
  return "\r" + std::string(file) + "\r\r" + std::string(north) + "\r" + std::string(east) +
         "\r\r\r";
}

// ---- what the dialogue shows ------------------------------------------------------

// The banner's rows as the program prints them, before its question
// "Continue ? "; the screen shows them without their trailing blanks.
inline const std::vector<std::string_view> kBannerRows = {
    "",
    "     Programm     TAVRIN     von Dr. B. Quenfeld",
    "              Version vom 15.3.2001",
    "",
    "    Aendert Koordinaten in SCASM -Assembler - Dateien",
    "   in Area- RefPoint- Macro- und Runwaydata-Anweisungen",
    "           Beta-Version nur N0-N70 E0-E90 ",
    "    Koordinaten in der Form N46:34:11.2345 E11:22:33.4567",
    "",
    "   Ausgabe erfolgt in die Datei OUTPUT.SCA oder OUTPUTx.SCA",
    "   =======                      ==========",
    "",
    "     Anregungen    an:  tavrin@example.org",
    "   Aufmunterungen auf:  KTN  0123456789    BLZ 99999999",
    "",
    "",
};

// The questions, as they end on the screen (each is followed by "? ").
inline constexpr std::string_view kContinueQuestion = "Continue ? ";
inline constexpr std::string_view kFileQuestion = "Welche Datei bearbeiten? ";
inline constexpr std::string_view kReferenceQuestion = "Referenzpunkt? ";
inline constexpr std::string_view kNorthQuestion = "nach Norden verschoben werden? ";
inline constexpr std::string_view kEastQuestion = "nach Osten verschoben werden? ";
// The closing wait's text at a terminal, in UTF-8 as the screen shows it.
inline constexpr std::string_view kAnyKey = "Beliebige Taste zum Fortfahren drücken";

// The redirected console, in the program's code page: what clearing the
// screen leaves there (nothing), a printed row, a question and its answer's
// line end.
inline const std::string kClear = "";
inline std::string row(std::string_view text) { return std::string(text) + "\r\n"; }
inline std::string question(std::string_view prompt) { return std::string(prompt) + "? \r\n"; }

// The first screen, up to its question.
inline std::string banner() {
  std::string s = kClear;
  for (std::string_view text : kBannerRows) s += row(text);
  return s;
}

// From the first clearing of the screen to the reference question.
inline std::string opening() {
  std::string s = banner();
  s += question("Continue ");
  s += kClear;
  s += question("Welche Datei bearbeiten");
  s += row("");
  s += row("ReferenzPunkt angeben, z.B. Position der linken unteren Ecke");
  s += row("der RunWay in der Form:   N48:14:17.0900  E011:33:09.8316");
  s += row("");
  s += question("Referenzpunkt");
  return s;
}

// The two shift questions and the row after them.
inline std::string shiftQuestions() {
  return row("") + question("Um wieviel Sekunden soll nach Norden verschoben werden") +
         question("Um wieviel Sekunden soll  nach Osten verschoben werden") + row("");
}

// The wait of a reference run whose point is recorded.
inline const std::string kReferenceWait = question("");

// The end of a run: the count of changed statements, the output's name and
// the last wait.
inline std::string summary(std::string_view count, std::string_view outputName) {
  return row("") + row("") + std::string(23, ' ') + " " + std::string(count) + " " +
         row(" Anweisungen geändert"_cp) + row("") + std::string(24, ' ') +
         "Ausgabedatei: " + row(outputName) + row("") + row("") + question("");
}

// ---- the messages of the reports ---------------------------------------------------

inline constexpr std::string_view kEndOfInput = "Eingabe über das Ende der Datei hinaus"_cp;
inline constexpr std::string_view kFileNotFound = "Datei nicht gefunden";
inline constexpr std::string_view kDiskFull = "Diskette/Festplatte voll";
inline constexpr std::string_view kAccessError = "Pfad/Datei-Zugriffsfehler";
inline constexpr std::string_view kIllegalCall = "Funktionsaufruf unzulässig"_cp;
inline constexpr std::string_view kFileExists = "Datei existiert bereits";
inline constexpr std::string_view kBadFileName = "Dateiname oder -nummer falsch";
inline constexpr std::string_view kOutOfMemory = "Speicher erschöpft"_cp;
inline constexpr std::string_view kOutOfStringSpace =
    "Speicher für Zeichenfolge nicht ausreichend"_cp;

}  // namespace tavrin::harness
