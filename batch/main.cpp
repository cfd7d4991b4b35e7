// The entry of tavrin-batch: the ends by signal installed as in tavrin, the
// command line read (on Windows as the console typed it, its patterns of
// names expanded), the move carried out.
#include <cstdio>
#include <new>
#include <string>

#include "batch/batch.h"
#include "batch/run.h"
#include "runtime/arguments.h"
#include "runtime/errors.h"
#include "runtime/program_end.h"

int main(int argc, char** argv) {
  using namespace tavrin::batch;
  tavrin::installEndSignals();
  try {
    const BatchOptions options = parseOptions(tavrin::programArguments(argc, argv));
    if (options.action == BatchOptions::Action::help) {
      std::fputs(helpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.action == BatchOptions::Action::version) {
      std::fputs(versionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return runBatch(options);
  } catch (const UsageError& usage) {
    std::fprintf(stderr, "tavrin-batch: %s\n", usage.reason.c_str());
    std::fputs("tavrin-batch --help zeigt den Aufruf.\n", stderr);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fputs("tavrin-batch: Speicher erschöpft\n", stderr);
    return 1;
  } catch (const tavrin::RunTimeError& error) {
    // Only a shortage of memory comes so far (7, or 14 for texts).
    const ShownMessage text = messageOf(error.number);
    std::fprintf(stderr, "tavrin-batch: %.*s\n", static_cast<int>(text.length), text.bytes);
    return 1;
  }
}
