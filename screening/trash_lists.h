// The SysOp's lists in the start directory: upload directories that are not
// screened (NoScan.Lst), unwanted files deleted from the upload directory
// (KV-TRASH.DEL), and names reported when an archive holds them
// (KV-TRASH.CAN).
#pragma once

#include <string_view>

#include "services/step_outcome.h"

namespace screening {

// Ends the run (kEndRun) when UploadPath is listed in NoScan.Lst.
services::StepOutcome NoScanStep();
// Deletes the files KV-TRASH.DEL lists from the upload directory. When that
// deleted the upload itself, the run ends as for a missing upload
// (UploadNotFound), with a log line that says so.
services::StepOutcome TrashDelStep();
// Reports the extracted members that KV-TRASH.CAN lists.
void TrashCanStep();

// Reports one KV-TRASH.CAN match (name cut to 75 characters) on the message
// line and in the log.
void ReportTrashCanMatch(std::string_view name);

}  // namespace screening
