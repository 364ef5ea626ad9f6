// The virus scan of what the upload holds.
#pragma once

namespace screening {

// Scans the extraction work directory (or the upload itself when it is no
// archive). An infected upload is quarantined and ends the run through
// FinishRun with VirusFound set; a scanner failure clears KeepGoing.
void VirusScanStep();

}  // namespace screening
