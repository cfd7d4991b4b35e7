// The dialogue from the banner to the summary: the questions, the reference
// run with its limit test, the file run and the normal end.
#include "dialogue/dialogue.h"

#include <string_view>

#include "rewrite/rewrite.h"
#include "runtime/console.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/program_end.h"

namespace tavrin {

namespace {

// The banner rows in the order they are shown; an empty entry is an empty row.
// The contact address and the bank details are placeholders that reach nobody.
constexpr std::string_view kBannerRows[] = {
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

// Asks for the shift until the shifted reference point passes the limits.
// Every pass runs the rewriter on the reference text and is counted.
void askShiftWithinLimits(ShiftJob& job) {
  for (;;) {
    printLine("");
    RewriteChain& chain = job.chain;
    chain.northShift = askNumber("Um wieviel Sekunden soll nach Norden verschoben werden");
    chain.eastShift = askNumber("Um wieviel Sekunden soll  nach Osten verschoben werden");
    printLine("");

    runReferenceRun(chain, job.referenceText);

    job.testLatitude = shiftedReferenceDegrees(chain.referenceLatitudeRead, chain.northShift);
    job.testLongitude = shiftedReferenceDegrees(chain.referenceLongitudeRead, chain.eastShift);
    const ReferenceLimit limit = brokenReferenceLimit(job.testLatitude, job.testLongitude);
    if (limit == ReferenceLimit::within) return;
    const std::string_view message = referenceLimitMessage(limit);
    printLine("");
    printLine(message);
    waitForEnter("");
  }
}

void printSummary(const ShiftJob& job) {
  printLine("");
  printLine("");
  printText("                       ");
  printNumber(job.chain.rewriteCount);
  printLine(" Anweisungen geändert"_cp);
  printLine("");
  printText("                        Ausgabedatei: ");
  printLine(job.outputFileName);
  printLine("");
  printLine("");
}

}  // namespace

void runDialogue(ShiftJob& job) {
  setUpEarthModel(job.chain.earth);
  clearScreen();
  for (std::string_view row : kBannerRows) printLine(row);
  waitForEnter("Continue ");
  clearScreen();

  job.inputFileName = askText("Welche Datei bearbeiten");
  printLine("");
  printLine("ReferenzPunkt angeben, z.B. Position der linken unteren Ecke");
  printLine("der RunWay in der Form:   N48:14:17.0900  E011:33:09.8316");
  printLine("");
  job.referenceText = askText("Referenzpunkt");
  if (job.referenceText.empty()) job.referenceText = kDefaultReference;

  askShiftWithinLimits(job);

  // A wrong file name shows only now, after every question: the open is not
  // guarded, its error ends the program with the report.
  openForReading(job.inputFileName, kInputChannel);
  chooseOutputName(job);
  FileRun run{.input = kInputChannel, .output = kOutputChannel};
  runFile(job.chain, run);

  printSummary(job);
  waitForEnter("");
  endProgram();
}

}  // namespace tavrin
