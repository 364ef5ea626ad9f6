// Where the running program is: the host directory of its executable, so a
// program finds its companions installed beside it.
#pragma once

#include <string>

namespace platform {

// The host directory of the running program's executable, "" when the
// system does not tell.
std::string RunningProgramDir();

}  // namespace platform
