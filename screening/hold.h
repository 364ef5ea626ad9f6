// The hold: an upload whose checks could not run to their end is never left
// on offer. It goes to BadCrcDir, the SysOp's review directory, as a damaged
// archive does, with texts that say why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screening {

// Records that the upload was not checked completely, and why (the first
// cause is kept; code is the status that tells it, 1 when there is none),
// and clears KeepGoing. The finish of the run then holds the upload.
void NoteNotScanned(int16_t code, std::string_view reason);

// What went wrong with the last RunProgram of program, in words for the
// hold's texts: not in the DOS PATH (not_on_path), not started, ended
// abnormally, or its exit code with the program's own note on it.
std::string ProgramFailure(std::string_view program, bool not_on_path);

// True when KELVORN_UNSCANNED is "keep": an unchecked upload then stays where
// it is, as the steps alone leave it. Any other value holds it; one that is
// neither "keep" nor "hold" is said on standard error.
bool KeepUnscanned();

// With a cause recorded, no virus found and the upload still in the upload
// directory: unless KeepUnscanned, the upload is taken off offer into
// BadCrcDir (TakeUploadOffOffer), the log names the cause ("not scanned:
// ..."), an error report and its two short messages tell the SysOp, the
// message line shows it and the caller is told that the SysOp will check the
// upload. KeepGoing stays clear, so the run ends as aborted.
void HoldUpload();

}  // namespace screening
