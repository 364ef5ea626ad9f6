// Repacking a clean upload in the SysOp's archive format.
#pragma once

namespace finishing {

// When ConvertUploads is set, repacks the upload as ConvertFormat and changes
// UploadName to the new archive's name.
void ConvertStep();

}  // namespace finishing
