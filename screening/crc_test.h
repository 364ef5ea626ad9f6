// The archive integrity test of an uploaded archive.
#pragma once

namespace screening {

// Lets the archiver test the upload when CheckCrc is set; a damaged archive
// goes to BadCrcDir and ends the run through FinishRun.
void CrcTestStep();

// Copies the upload into BadCrcDir (made when missing, kept when there) and
// sends the caller the BAD-CRC text. A failed copy ends the program with a
// run-time error, so the upload is never deleted without its copy.
void SaveToBadCrcDir();

}  // namespace screening
