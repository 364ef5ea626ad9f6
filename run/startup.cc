#include "run/startup.h"

#include <vector>

#include "common/text.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "run/bbs_files.h"
#include "run/configuration.h"
#include "run/journal.h"
#include "services/date_text.h"
#include "services/exit_codes.h"
#include "run/opening_lines.h"
#include "services/log.h"
#include "run/multitasker.h"
#include "services/number_rule.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace run {

using services::ConvertNumber;
using services::NumberText;
using services::State;
using services::WriteErrorReport;

namespace {

void StoreParameters(const std::vector<std::string>& params) {
  State.TransferSpeed = common::CutText(params[0], 255);
  State.PortText = common::CutText(params[1], 255);
  State.UserNumber = common::CutText(params[2], 255);
  State.UploadPath = common::CutText(params[3], 255);
  State.UploadName = common::CutText(params[4], 255);
  State.DirFileText = common::CutText(params[5], 255);
  State.UploadNameAtStart = common::CutText(params[4], 12);
}

void OpenCallerPort() {
  switch (console::OpenPort(State.PortNumber)) {
    case 1:
      platform::ConsoleWriteLn("Kelvorn Running in Local Mode!");
      break;
    case 2:
      platform::ConsoleWriteLn("No hardware found to support port#" + NumberText(State.PortNumber));
      EndStartUp(services::kExitStartUpFailed, "No Hardware found to support PORT #" + NumberText(State.PortNumber));
    case 3:
      platform::ConsoleWriteLn("Driver already installed");
      break;
    default:
      break;
  }
}

}  // namespace

std::string DirFilePathOf(std::string_view dir_file_text, std::string_view gfiles,
                          std::string_view second_data, std::string_view upload_path) {
  std::string_view rest = dir_file_text.empty() ? dir_file_text : dir_file_text.substr(1);
  std::string path;
  if (dir_file_text.find('@') != std::string_view::npos) {
    path = std::string(gfiles) + std::string(rest);
  } else if (dir_file_text.find('`') != std::string_view::npos) {
    path = std::string(second_data) + std::string(rest);
  } else {
    path = std::string(upload_path) + std::string(dir_file_text);
  }
  return common::CutText(path, 255);
}

void EndStartUp(int16_t code, std::string_view text) {
  WriteErrorReport(code, text);
  State.RunExitCode = code;
  platform::Halt(code);
}

void StartUp() {
  console::InstallSerialExitHandler();
  console::InstallMessageDisplay();
  State.StartTextAttr = platform::TextAttr();
  platform::ClrScr();
  State.StartDir = common::CutText(platform::CurrentDir(), 128);
  StartJournal();  // from here on, a run that dies leaves word of its upload
  State.ActivityRow = 4;
  State.ShareInstalled = DetectShare();
  DetectMultitasker();
  console::HideCursor();

  // The configuration comes before the command line is looked at, so a
  // missing KVORN695.DAT is what a run with both wrong reports.
  LoadConfiguration();

  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() != 6) {
    platform::GotoXY(1, 24);
    console::ShowScreen(console::BadCommandLineScreen);
    EndStartUp(services::kExitStartUpFailed, "[PROGRAM] InValid Command Line, Please Read The DOCS! ");
  }
  StoreParameters(params);

  if (!ConvertNumber(State.PortText, &State.PortNumber)) {
    platform::ConsoleWriteLn("Error Converting " + State.PortText + " to integer format...");
    platform::Delay(10000);
    platform::Halt(0);
  }
  OpenCallerPort();

  NormaliseConfiguration();
  ReadBbsFiles();
  State.DirFilePath =
      DirFilePathOf(State.DirFileText, State.GfilesPath, State.SecondDataPath, State.UploadPath);
  console::ShowScreen(console::StatusScreen);
  WriteOpeningLines();
}

}  // namespace run
