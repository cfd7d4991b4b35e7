// The program's entry: --help and --version answered, every other argument
// ignored; then the ends by signal installed, the console attached, the
// dialogue run; an error that nothing trapped ends the program with the
// error report, the break key with the closing wait.
#include <cstdio>
#include <new>
#include <string_view>

#include "dialogue/dialogue.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/program_end.h"

namespace {

// What --help shows: the program asks for everything itself. UTF-8, as a
// shell shows it, before any console is started.
constexpr std::string_view kUsage =
    "Aufruf: tavrin\n"
    "       tavrin < ANTWORTEN > PROTOKOLL\n"
    "       tavrin --help | --version\n"
    "\n"
    "Verschiebt SCASM-Szenerie: tavrin fragt nach der Datei (.SCA), dem\n"
    "Referenzpunkt und der Verschiebung in Bogensekunden nach Norden und Osten und\n"
    "schreibt die umgeschriebene Kopie nach OUTPUT.SCA (oder in die erste freie\n"
    "OUTPUTn.SCA) im aktuellen Verzeichnis. Alles Weitere fragt das Programm;\n"
    "mit umgeleiteter Eingabe liest es die Antworten von dort.\n"
    "\n"
    "      --help     diese Hilfe\n"
    "      --version  die Version\n"
    "\n"
    "Exit-Status: 0 nach dem normalen Ende, 255 nach einem Fehler.\n"
    "Viele Dateien auf einmal: tavrin-batch --help.\n";

constexpr std::string_view kVersion = "tavrin " TAVRIN_VERSION "\n";

// Writes a text to standard output; the exit status.
int show(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The only arguments read; the first of them counts.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return show(kUsage);
    if (argument == "--version") return show(kVersion);
  }
  tavrin::ShiftJob job;
  tavrin::installEndSignals();
  tavrin::startConsole();
  try {
    tavrin::runDialogue(job);
  } catch (const tavrin::RunTimeError& error) {
    tavrin::endWithErrorReport(error);
  } catch (const tavrin::BreakKeyPressed&) {
    tavrin::endAfterBreak();
  } catch (const std::bad_alloc&) {
    // Memory outside the texts ran out: report it like any other error
    // rather than dying with the terminal left raw and the output unflushed.
    tavrin::RunTimeError error;
    error.number = 7;
    tavrin::endWithErrorReport(error);
  }
}
