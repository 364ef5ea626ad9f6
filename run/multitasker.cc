#include "run/multitasker.h"

#include "platform/machine_checks.h"
#include "platform/screen.h"
#include "services/run_state.h"

namespace run {

using services::State;

bool DetectShare() { return platform::Int2fAl(0x1000) == 0xFF; }

bool DetectDesqview() { return platform::SetDateAl(0x4445, 0x5351) != 0xFF; }

bool DetectWindows() {
  uint8_t al = platform::Int2fAl(0x1600);
  return al != 0x00 && al != 0x80;
}

void DetectMultitasker() {
  if (DetectDesqview()) {
    platform::SetDirectVideo(false);
    State.MultitaskerText = State.ShareInstalled ? " DESQview & SHARE Detected" : " DESQview Detected";
  } else if (DetectWindows()) {
    platform::SetDirectVideo(false);
    State.MultitaskerText = State.ShareInstalled ? " WINDOWS & SHARE Detected" : " WINDOWS Detected";
  } else {
    platform::SetDirectVideo(true);
    State.MultitaskerText =
        State.ShareInstalled ? " Tasking OFF / SHARE Detected" : " None Detected";
  }
}

}  // namespace run
