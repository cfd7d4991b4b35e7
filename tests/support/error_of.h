// Runs an action in a test and gives the number of the run-time error it
// raised, or 0 when it raised none.
#pragma once

#include "runtime/errors.h"

namespace tavrin::testing {

template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace tavrin::testing
