// The end of every run that gets past start-up: the work directories go, an
// upload that was not checked completely is held (screening/hold.h), the
// DIR entry is brought up to date, the log gets the run's closing lines and
// the program ends with RunExitCode; after a virus the caller is taken off
// the line and the machine restarts instead.
#pragma once

namespace run {

// Never returns. The last step of the main sequence, where the sequence also
// goes at once when a step ends the run.
[[noreturn]] void FinishRun();

// Restarts the machine with a cold start.
[[noreturn]] void ColdReboot();

}  // namespace run
