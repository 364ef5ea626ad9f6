#include "run/configuration.h"

#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "console/screen_images.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "run/startup.h"
#include "services/sysop_notices.h"

namespace run {

using services::ApplyColorCodeSwitch;
using services::OpenRecords;
using services::SearchOrdinaryFile;
using services::State;
using services::WriteErrorReport;
using services::kReadAccess;

void LoadConfiguration() {
  const std::string path = common::JoinPath(State.StartDir, "KVORN695.DAT");
  if (int found = SearchOrdinaryFile(path); found != platform::kOk) {
    WriteErrorReport(2, " [KVORN695.DAT] File Not Found...");
    platform::GotoXY(1, 24);
    console::ShowScreen(console::ConfigMissingScreen);
    State.RunExitCode = static_cast<int16_t>(found);
    LeaveUploadOfFailedStartUp(static_cast<int16_t>(found), "there is no KVORN695.DAT in " + State.StartDir);
    platform::Halt(found);
  }
  platform::RecordFile file;
  common::ConfigRecord record;
  int status = OpenRecords(file, path, common::kConfigRecordSize, kReadAccess);
  if (status == platform::kOk) {
    // A file shorter than one record ends the run like one that cannot be
    // opened, with the I/O error of the read.
    status = common::ReadConfigRecord(file, &record);
    platform::CloseUnwritten(file);
  }
  if (status != platform::kOk) {
    EndStartUp(static_cast<int16_t>(status), " [KVORN695.DAT] Error Opening File...",
               path + " cannot be read (DOS error " + std::to_string(status) + ")");
  }
  static_cast<common::Config&>(State) = common::DecodeConfig(record);
}

void NormaliseConfiguration() {
  ApplyColorCodeSwitch();
  for (std::string* text : {&State.WorkDir1, &State.BbsPath, &State.WorkDir2, &State.UploadName,
                            &State.UploadPath, &State.LogFileName, &State.ConvertFormat,
                            &State.ZipCommentProgram, &State.GifUtilityPath, &State.ArjCommentFile,
                            &State.DirFileText}) {
    *text = common::UpcaseText(*text);
  }
  if (State.WorkDir1 == kDefaultWorkDir) {
    State.WorkDir1 = common::CutText(State.UploadPath + "$VSCAN$", 128);
  }
  if (State.WorkDir2 == kDefaultWorkDir) {
    State.WorkDir2 = common::CutText(State.UploadPath + "$CVT$", 128);
  }
  State.GifToJpg = State.GifUtilityPath.find("2JPG.EXE") != std::string::npos;
  // The programs run from their configured paths: a relative one would be
  // found in whatever directory a step left current, often the upload
  // directory, where a caller can put a program of that name.
  for (std::string* program : {&State.ZipCommentProgram, &State.GifUtilityPath}) {
    *program = FromStartDir(*program, State.StartDir);
  }
}

std::string FromStartDir(std::string_view path, std::string_view start_dir) {
  const bool absolute = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
  if (absolute || path.find_first_not_of(' ') == std::string_view::npos) return std::string(path);
  std::string full;
  std::string joined;
  if (path[0] == '\\') {
    joined = std::string(start_dir.substr(0, 2)) + std::string(path);  // the start drive's root
  } else if (path.size() >= 2 && path[1] == ':') {
    // A drive and a path relative to that drive's current directory, which
    // is the start directory when it is the start drive.
    const bool start_drive = !start_dir.empty() && (path[0] & ~0x20) == (start_dir[0] & ~0x20);
    joined = start_drive ? common::JoinPath(start_dir, path.substr(2)) : std::string(path);
  } else {
    joined = common::JoinPath(start_dir, path);
  }
  if (platform::FullDosPath(joined, &full) != platform::kOk) return std::string(path);
  return full;
}

}  // namespace run
