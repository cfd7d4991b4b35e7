// A small program on the real console for the console's tests. Each argument
// is one step:
//   t:PROMPT  askText, then the answer printed between brackets
//   n:PROMPT  askNumber, then the number printed by printNumber
//   w:PROMPT  waitForEnter
//   #:NUMBER  printNumber
//   p:TEXT    printText        l:TEXT  printLine       c  clearScreen
//   d:N       N progress dots, each printed as its own item
//   g         a line of the German letters
//   e:N       raises run-time error N (the program ends with the report)
//   s         busy until SIGUSR2 arrives (keys typed meanwhile wait in the
//             queue); the test sends it once it has typed them
//   o:PATH    opens PATH for writing on channel 2 and writes the line "Zeile"
//             (the ends close it)
// After the last step the program ends normally.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/console.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/program_end.h"

namespace {

void runStep(std::string_view step) {
  using namespace tavrin;
  const char kind = step.empty() ? '?' : step[0];
  const std::string_view rest = step.size() > 2 ? step.substr(2) : std::string_view();
  switch (kind) {
    case 't':
      printLine("[" + askText(rest) + "]");
      break;
    case 'n':
      printNumber(askNumber(rest));
      printLine("");
      break;
    case 'w':
      waitForEnter(rest);
      break;
    case '#':
      printNumber(std::strtof(std::string(rest).c_str(), nullptr));
      break;
    case 'p':
      printText(rest);
      break;
    case 'l':
      printLine(rest);
      break;
    case 'c':
      clearScreen();
      break;
    case 'd':
      // Dots as a file run shows them.
      for (int i = std::atoi(std::string(rest).c_str()); i > 0; --i) printCharacter('.');
      break;
    case 'g':
      printLine("Grüße: ä ö ü ß Ä Ö Ü"_cp);
      break;
    case 'e':
      raiseError(std::atoi(std::string(rest).c_str()));
    case 'o':
      openForWriting(rest, kOutputChannel);
      writeLine(kOutputChannel, "Zeile");
      break;
    case 's': {
      flushConsole();
      sigset_t wanted;
      sigemptyset(&wanted);
      sigaddset(&wanted, SIGUSR2);
      sigprocmask(SIG_BLOCK, &wanted, nullptr);
      int arrived = 0;
      sigwait(&wanted, &arrived);
      break;
    }
    default:
      std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  tavrin::installEndSignals();
  tavrin::startConsole();
  try {
    for (int i = 1; i < argc; ++i) runStep(argv[i]);
  } catch (const tavrin::RunTimeError& error) {
    tavrin::endWithErrorReport(error);
  } catch (const tavrin::BreakKeyPressed&) {
    tavrin::endAfterBreak();
  }
  tavrin::endProgram();
}
