// Host helpers shared by the files of the machine layer; never included
// outside platform/.
#pragma once

#include <sys/types.h>

namespace platform {

// The layer's read-only rule: a file whose owner write bit is off.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & 0200) == 0; }

// The DOS error for a failed open of an existing path (errno as it came).
int OpenErrorToDos(int error);

}  // namespace platform
