// The SysOp's lists in the start directory: upload directories that are not
// screened (NoScan.Lst), unwanted files deleted from the upload directory
// (KV-TRASH.DEL), and names reported when an archive holds them
// (KV-TRASH.CAN).
#pragma once

namespace screening {

// Ends the run through FinishRun when UploadPath is listed in NoScan.Lst.
void NoScanStep();
// Deletes the files KV-TRASH.DEL lists from the upload directory.
void TrashDelStep();
// Reports the extracted members that KV-TRASH.CAN lists.
void TrashCanStep();

}  // namespace screening
