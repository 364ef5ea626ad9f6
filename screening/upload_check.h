// The first screening step: the upload is there, and what kind of file it is.
#pragma once

namespace screening {

// Finds UploadPath + UploadName as an ordinary file and sets UploadKind from
// its archive type. A missing upload is reported and ends the run through
// FinishRun.
void CheckUpload();

}  // namespace screening
