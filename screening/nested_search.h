// The search for archives inside the upload, level by level.
#pragma once

#include <string_view>

#include "services/step_outcome.h"

namespace screening {

// When NestingSearch is set, extracts and scans the archives found in the
// work directory, pass by pass, as VirusScanStep does for the upload, and
// ends the run (kEndRun) where a scan of a nested archive ends it.
services::StepOutcome NestedSearchStep();

// The bounds of the search: a pass beyond kMaxNestedLevels that still finds
// an archive, or a nested archive beyond kMaxNestedArchives, ends the search
// with the upload unchecked (NoteNotScanned), since what is left inside was
// never scanned.
inline constexpr int kMaxNestedLevels = 8;
inline constexpr int kMaxNestedArchives = 256;

// Scans WorkDir1 after the nested archive name was extracted into it and acts
// on the result: a virus quarantines the upload and ends the run (kEndRun),
// as does a scanner missing from the PATH (the upload unchecked); a failed
// scan (a scanner DOS cannot start included) leaves the upload unchecked and
// returns kGoOn, and the search goes on: a virus further in still counts.
services::StepOutcome ScanNestedArchive(std::string_view name);

}  // namespace screening
