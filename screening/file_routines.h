// Deleting and copying single files, as every step does it.
#pragma once

#include <string_view>

namespace screening {

// Deletes path (cut to zero length first) and logs it; nothing at all when
// the file cannot be opened; a failure is reported. Sets RunExitCode to 0
// when the deletion worked.
void EraseFile(std::string_view path);

// What EraseFile says once it has deleted path: the log line, the message
// line, RunExitCode 0. For a file taken away by other means (a move).
void ReportErased(std::string_view path);

// What a copy of the upload shows on the message line: "Copying ",
// UploadName, " ", size, " bytes...", after a RefreshStatus.
void ShowCopying(int64_t size);

// Copies source to destination (made, or an existing one cut) in 4096-byte
// blocks, showing the copy on the message line (ShowCopying). Returns kOk or the first I/O
// error (a short write is kWriteError); what was written of the destination
// then stays, for the caller to remove.
[[nodiscard]] int CopyWholeFile(std::string_view source, std::string_view destination);

// CopyWholeFile under the automatic I/O check: any I/O error, a short write
// included, ends the program.
void CopyFile(std::string_view source, std::string_view destination);

}  // namespace screening
