#include "services/run_state.h"

namespace services {

RunState::RunState() {
  // Where the short messages of a failed configuration load go.
  GfilesPath = "C:\\BBS\\GFILES";
  for (int n = 0; n < 10; ++n) {
    LogColorCodes[n] = std::string{'\x03', static_cast<char>('0' + n)};
  }
}

RunState State;

}  // namespace services
