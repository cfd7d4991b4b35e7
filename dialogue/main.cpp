// The program's entry: attach the console, run the dialogue; an error that
// nothing trapped ends the program with the error report.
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
  }
}
