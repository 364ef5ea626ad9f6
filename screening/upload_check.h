// The first screening step: the upload is there, and what kind of file it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/step_outcome.h"

namespace screening {

// Finds UploadPath + UploadName as an ordinary file and sets UploadKind from
// its archive type. A missing upload, or an UploadName that is no plain DOS
// file name, is reported and ends the run (kEndRun). A symbolic link
// in the upload's place is a missing upload: it is removed itself, and what
// it points to is never read, copied or deleted.
services::StepOutcome CheckUpload();

// The end of a run whose upload is not there (error, the DOS error of the
// search): the error report, the "Not Found" log and message lines; always
// kEndRun.
services::StepOutcome UploadNotFound(int16_t error);

// True when name is a plain DOS 8.3 file name: 1 to 8 characters, optionally
// a dot and 1 to 3 more, each one DOS allows in a name (letters, digits,
// !#$%&'()-@^_`{}~ and the characters from 128 on). A path, a drive, a
// wildcard, a blank or a control character is not.
bool IsPlainDosName(std::string_view name);

}  // namespace screening
