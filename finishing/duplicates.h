// Uploads that are already on offer, found by content: the SHA-256 of the
// upload as uploaded and of the set of its members, looked up in the upload
// ledger after a clean check. KELVORN_DUPES: note (the default: the log, a
// short message for the SysOp, the ledger row marked), reject (the duplicate
// leaves offer as an upload a KV-TRASH.DEL line removes), or off. With the
// ledger off, duplicates are not looked for.
#pragma once

#include <string>
#include <string_view>

#include "services/step_outcome.h"

namespace finishing {

enum class DupesMode { kNote, kReject, kOff };

// KELVORN_DUPES; an unknown value is said on standard error and read as note.
DupesMode DupesSetting();

// Takes the digest of the set of members an extraction left in work_dir (a
// DOS path) for the duplicate check and the ledger; "" when there is none.
void TakeMembers(std::string_view work_dir);

// What confirms a duplicate: the file at on_offer_at (a DOS path), read
// again now, has the SHA-256 upload_sha256, or (when members_sha256 is not
// "") holds, extracted into WorkDir2, the members of that digest. The
// ledger's word is never enough.
bool StillMatches(std::string_view on_offer_at, std::string_view upload_sha256,
                  std::string_view members_sha256);

// Runs after a clean check, before the upload is finished. Lets the DIR
// entry take its FILE_ID.DIZ description, and looks the upload up in the
// ledger. A duplicate confirmed by StillMatches is logged with the file on
// offer and its area, told to the SysOp in a short message and named in this
// run's ledger row; with reject the upload is deleted, the caller told in
// one line, and the run ends (kEndRun, KeepGoing cleared) as one whose
// upload a KV-TRASH.DEL line deleted: its DIR entry gets 0 blocks at the
// finish.
services::StepOutcome DuplicateStep();

}  // namespace finishing
