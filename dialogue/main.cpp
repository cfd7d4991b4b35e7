// The program's entry: attach the console, run the dialogue; an error that
// nothing trapped ends the program with the error report.
#include <new>

#include "dialogue/dialogue.h"
#include "runtime/console.h"
#include "runtime/errors.h"

int main() {
  tavrin::ShiftJob job;
  tavrin::startConsole();
  try {
    tavrin::runDialogue(job);
  } catch (const tavrin::RunTimeError& error) {
    tavrin::endWithErrorReport(error);
  } catch (const std::bad_alloc&) {
    // Memory outside the texts ran out: report it like any other error
    // rather than dying with the terminal left raw and the output unflushed.
    tavrin::RunTimeError error;
    error.number = 7;
    tavrin::endWithErrorReport(error);
  }
}
