// Where the outside programs of one run of kvorn695 note the archives they
// found sound (tools/tested_archives.h): a private directory of the run,
// named to every program it starts in KELVORN_TESTED, and removed when the
// program ends (by the restart too), so that no mark outlives the run or
// can be written from the DOS side.
#pragma once

#include <string>

namespace platform {

// For kvorn695: makes the directory and names it in KELVORN_TESTED. Returns
// kOk; when it cannot be made KELVORN_TESTED is left unset, and every test
// simply runs.
int OpenTestMarks();

// Removes the directory and KELVORN_TESTED.
void CloseTestMarks();

// For the outside programs: the directory KELVORN_TESTED names, or "" when
// none is named.
std::string TestMarksDir();

}  // namespace platform
