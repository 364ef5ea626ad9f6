// For tests of the steps that may end a run: the main sequence's answer to a
// step's outcome, so that a test sees the whole end of the run (the hold, the
// DIR entry, the closing log lines, the exit code) as the exit status of a
// forked child.
#pragma once

#include "run/finish.h"
#include "services/step_outcome.h"

namespace kelvorn_test {

// Finishes the run (never returns) when the step ended it, as the main
// sequence does; returns when it did not, so that an EXPECT_EXIT around it
// fails for a step that went on.
inline void FinishIfEnded(services::StepOutcome outcome) {
  if (outcome == services::StepOutcome::kEndRun) run::FinishRun();
}

}  // namespace kelvorn_test
