#include "screening/file_routines.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/status_screen.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/fault_hook.h"
#include "platform/files.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace screening {

void EraseFile(std::string_view path) {
  platform::TextFile text;
  if (platform::OpenTextRead(text, path) != platform::kOk) return;
  platform::CloseUnwritten(text);

  // Cut to zero length, closed, deleted; the first failure stops the rest,
  // so a file that cannot be written (read-only) is left whole.
  int result = platform::CreateText(text, path);
  if (result == platform::kOk) result = platform::CloseText(text);
  platform::FaultPoint("FileEmptied");
  if (result == platform::kOk) result = platform::DeleteFile(path);

  if (result == platform::kOk) {
    ReportErased(path);
  } else {
    services::WriteErrorReport(static_cast<int16_t>(result), " [Deleting " + std::string(path) + "] ");
  }
}

void ReportErased(std::string_view path) {
  services::LogLine("  " + std::string(path) + " Deleted");
  console::RefreshStatus();
  console::MessageLine("File " + std::string(path) + " deleted...");
  services::State.RunExitCode = 0;
}

void ShowCopying(int64_t size) {
  console::RefreshStatus();
  console::MessageLineLn("Copying " + services::State.UploadName + " " + std::to_string(size) +
                         " bytes...");
}

int CopyWholeFile(std::string_view source, std::string_view destination) {
  platform::RecordFile from;
  int status = services::OpenRecords(from, source, 1, services::kReadAccess);
  if (status != platform::kOk) return status;
  platform::RecordFile to;
  status = platform::CreateFile(to, destination, 1);
  int64_t size = 0;
  if (status == platform::kOk) status = platform::FileSizeRecords(from, &size);
  if (status == platform::kOk) ShowCopying(size);

  // Each block is read whole as far as the file goes: a read or write that
  // moves fewer bytes is the I/O error it is, so a short copy never passes
  // for a whole one.
  std::array<uint8_t, 4096> buffer;
  for (int64_t copied = 0; status == platform::kOk && copied < size;) {
    std::size_t want = static_cast<std::size_t>(std::min<int64_t>(buffer.size(), size - copied));
    status = platform::ReadRecords(from, buffer.data(), want);
    if (status == platform::kOk) status = platform::WriteRecords(to, buffer.data(), want);
    copied += static_cast<int64_t>(want);
  }
  const int closed_from = platform::CloseFile(from);
  const int closed_to = to.fd >= 0 ? platform::CloseFile(to) : platform::kOk;
  if (status == platform::kOk) status = closed_to;
  if (status == platform::kOk) status = closed_from;
  return status;
}

void CopyFile(std::string_view source, std::string_view destination) {
  platform::IoCheck(CopyWholeFile(source, destination));
}

}  // namespace screening
