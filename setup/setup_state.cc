#include "setup/setup_state.h"

namespace setup {

SetupState State;

}  // namespace setup
