// The archive integrity test of an uploaded archive.
#pragma once

namespace screening {

// Lets the archiver test the upload when CheckCrc is set; a damaged archive
// goes to BadCrcDir and ends the run through FinishRun.
void CrcTestStep();

}  // namespace screening
