#include "screening/upload_check.h"

#include <string>

#include "console/status_screen.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/step_outcome.h"
#include "services/sysop_notices.h"

namespace screening {

using services::StepOutcome;

namespace {

bool AllowedInName(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The name as it can be shown in the log and on the screen: control
// characters become "?", so a name cannot break a log line.
std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return shown;
}

StepOutcome Refuse(int16_t error, std::string_view report, std::string_view log,
                    std::string_view message) {
  services::RunState& s = services::State;
  s.RunExitCode = error;
  s.KeepGoing = false;
  const std::string name = Shown(s.UploadName);
  services::WriteErrorReport(error, " [" + s.UploadPath + name + "]" + std::string(report));
  services::LogLine(services::ColorCode(2) + "  " + name + std::string(log));
  console::RefreshStatus();
  console::MessageLineLn(std::string(2, s.ConsoleBeeps) + s.UploadPath + name +
                         std::string(message));
  return StepOutcome::kEndRun;
}

}  // namespace

bool IsPlainDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 3) return false;
    for (char c : extension) {
      if (!AllowedInName(static_cast<unsigned char>(c))) return false;
    }
  }
  for (char c : base) {
    if (!AllowedInName(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

StepOutcome CheckUpload() {
  services::RunState& s = services::State;
  // The name goes into command tails and paths: anything but a plain file
  // name could reach outside the upload directory or change a command.
  if (!IsPlainDosName(s.UploadName)) {
    return Refuse(platform::kFileNotFound, " Not A Plain DOS File Name...",
                  " Is No Valid File Name Kelvorn Aborted", " Is No Valid File Name Aborting");
  }
  const std::string upload = s.UploadPath + s.UploadName;
  // DOS knows no links: a link where the upload should be is no upload, and
  // what it points to lies outside the board. It is never followed, copied
  // or deleted through; the link itself goes, so that it is not on offer.
  if (platform::IsSymbolicLink(upload)) {
    const bool removed = platform::DeleteFile(upload) == platform::kOk;
    services::LogLine(services::ColorCode(2) + "  " + Shown(s.UploadName) +
                      " Is A Link, Not A File" + (removed ? " - Link Removed" : ""));
    return UploadNotFound(platform::kFileNotFound);
  }
  int error = services::SearchOrdinaryFile(upload);
  if (error != platform::kOk) return UploadNotFound(static_cast<int16_t>(error));
  switch (services::ArchiveType(upload)) {
    case services::kNoArchive:
      s.UploadKind = services::FileKind::Other;
      break;
    case services::kGifPicture:
      s.UploadKind = services::FileKind::GifPicture;
      break;
    default:
      s.UploadKind = services::FileKind::Archive;
      break;
  }
  return StepOutcome::kGoOn;
}

StepOutcome UploadNotFound(int16_t error) {
  return Refuse(error, " File Not Found...", " Not Found Kelvorn Aborted", " Not Found Aborting");
}

}  // namespace screening
