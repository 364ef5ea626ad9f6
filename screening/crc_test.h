// The archive integrity test of an uploaded archive.
#pragma once

#include "screening/quarantine.h"
#include "services/step_outcome.h"

namespace screening {

// Lets the archiver test the upload when CheckCrc is set; a damaged archive
// goes to BadCrcDir and ends the run (kEndRun). A test that could
// not run (archiver not in the DOS PATH, not started, ended abnormally, or a
// stand-in missing a host tool) ends the run with the upload unchecked, to
// be held (hold.h).
services::StepOutcome CrcTestStep();

// Takes the upload off offer into BadCrcDir (TakeUploadOffOffer), logs
// "moved to" once it is there, and sends the caller the BAD-CRC text.
Removal SaveToBadCrcDir();

}  // namespace screening
