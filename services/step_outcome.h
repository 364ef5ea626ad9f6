// What a step of the main sequence tells the sequence when it returns. A
// step never ends the run itself: it says so, and the main sequence goes
// straight to the finish, the one place that ends a run.
#pragma once

namespace services {

enum class [[nodiscard]] StepOutcome {
  kGoOn,    // the next step may run (each runs when its condition holds)
  kEndRun,  // the run is over: no other step runs, only the finish
};

}  // namespace services
