// The main sequence of a run: the fixed list of steps after start-up, each
// with the condition under which it runs.
#pragma once

#include <span>
#include <string_view>

#include "services/step_outcome.h"

namespace run {

// When a step runs. Most steps need KeepGoing; a few look only at their own
// switch, and two always run (the removal of the extraction work directory
// and the finish).
enum class RunsWhen { KeepGoing, UseNoScan, CallerOnLine, UseTrashCan, Always };

struct SequenceStep {
  std::string_view name;
  RunsWhen when;
  services::StepOutcome (*run)();
};

// The steps in their order: CheckUpload to FinishRun.
std::span<const SequenceStep> MainSequenceSteps();

// True when a step with this condition runs in the present run state.
bool StepRuns(RunsWhen when);

// Runs the steps in order, each when its condition holds at that moment.
// A step that ends the run (kEndRun) is followed by the last step alone, the
// finish. Before a step runs, its name is a fault-hook point
// (platform/fault_hook.h).
void RunSequence(std::span<const SequenceStep> steps);

// Holds the uploads that ended runs left unchecked (journal.h), then runs
// the main sequence; the program ends in its last step, FinishRun.
[[noreturn]] void MainSequence();

}  // namespace run
