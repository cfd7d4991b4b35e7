// The program's entry: the ends by signal installed, the console attached,
// the dialogue run; an error that nothing trapped ends the program with the
// error report, the break key with the closing wait.
#include <new>

#include "dialogue/dialogue.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/program_end.h"

int main() {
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
