// T.A.G.'s TRASHCAN.FIL: the list of upload names the BBS refuses, with the
// text a caller is shown.
#pragma once

#include <string>
#include <string_view>

namespace finishing {

// Appends the upload's base name (padded to 8), three blanks and
// TrashCanFilText to TrashCanFilPath when AddToTrashCanFil is set. A list
// that cannot be opened for appending is logged and left alone (never
// created); a failed write ends the program with a run-time error.
void TrashCanFilStep();

// text with every "^" made 03 hex (a T.A.G. colour code's lead-in) and
// every "~" made 07 hex (the bell), cut to 45 characters.
std::string ReplaceTrashCanMarkers(std::string_view text);

}  // namespace finishing
