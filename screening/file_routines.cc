#include "screening/file_routines.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/status_screen.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace screening {

void EraseFile(std::string_view path) {
  platform::TextFile text;
  if (platform::OpenTextRead(text, path) != platform::kOk) return;
  platform::CloseText(text);

  // Cut to zero length, closed, deleted; the first failure stops the rest,
  // so a file that cannot be written (read-only) is left whole.
  int result = platform::CreateText(text, path);
  if (result == platform::kOk) result = platform::CloseText(text);
  if (result == platform::kOk) result = platform::DeleteFile(path);

  if (result == platform::kOk) {
    services::LogLine("  " + std::string(path) + " Deleted");
    console::RefreshStatus();
    console::MessageLine("File " + std::string(path) + " deleted...");
    services::State.RunExitCode = 0;
  } else {
    services::WriteErrorReport(static_cast<int16_t>(result), " [Deleting " + std::string(path) + "] ");
  }
}

void CopyFile(std::string_view source, std::string_view destination) {
  platform::RecordFile from;
  platform::IoCheck(services::OpenRecords(from, source, 1, services::kReadAccess));
  platform::RecordFile to;
  platform::IoCheck(platform::CreateFile(to, destination, 1));

  int64_t size = 0;
  platform::IoCheck(platform::FileSizeRecords(from, &size));
  console::RefreshStatus();
  console::MessageLineLn("Copying " + services::State.UploadName + " " + std::to_string(size) +
                         " bytes...");

  // Each block is read whole as far as the file goes: a read or write that
  // moves fewer bytes is the I/O error it is and ends the program, so a copy
  // is never left short.
  std::array<uint8_t, 4096> buffer;
  for (int64_t copied = 0; copied < size;) {
    std::size_t want = static_cast<std::size_t>(std::min<int64_t>(buffer.size(), size - copied));
    platform::IoCheck(platform::ReadRecords(from, buffer.data(), want));
    platform::IoCheck(platform::WriteRecords(to, buffer.data(), want));
    copied += static_cast<int64_t>(want);
  }
  platform::IoCheck(platform::CloseFile(from));
  platform::IoCheck(platform::CloseFile(to));
}

}  // namespace screening
