#include "run/configuration.h"

#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "console/screen_images.h"
#include "platform/dos_error.h"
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
    platform::Halt(found);
  }
  platform::RecordFile file;
  common::ConfigRecord record;
  int status = OpenRecords(file, path, common::kConfigRecordSize, kReadAccess);
  if (status == platform::kOk) {
    // A file shorter than one record ends the run like one that cannot be
    // opened, with the I/O error of the read.
    status = common::ReadConfigRecord(file, &record);
    (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  }
  if (status != platform::kOk) {
    EndStartUp(static_cast<int16_t>(status), " [KVORN695.DAT] Error Opening File...");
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
}

}  // namespace run
