// T.A.G.'s TRASHCAN.FIL: the list of upload names the BBS refuses.
#pragma once

namespace finishing {

// Appends the upload's base name and TrashCanFilText to TrashCanFilPath when
// AddToTrashCanFil is set.
void TrashCanFilStep();

}  // namespace finishing
