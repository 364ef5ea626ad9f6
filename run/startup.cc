#include "run/startup.h"

#include <vector>

#include "common/text.h"
#include "console/local_console.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "run/bbs_files.h"
#include "run/configuration.h"
#include "run/date_text.h"
#include "run/log.h"
#include "run/multitasker.h"
#include "run/number_rule.h"
#include "run/run_state.h"
#include "run/sysop_notices.h"

namespace run {

namespace {

void StoreParameters(const std::vector<std::string>& params) {
  Run.TransferSpeed = common::CutText(params[0], 255);
  Run.PortText = common::CutText(params[1], 255);
  Run.UserNumber = common::CutText(params[2], 255);
  Run.UploadPath = common::CutText(params[3], 255);
  Run.UploadName = common::CutText(params[4], 255);
  Run.DirFileText = common::CutText(params[5], 255);
  Run.UploadNameAtStart = common::CutText(params[4], 12);
}

void OpenCallerPort() {
  switch (console::OpenPort(Run.PortNumber)) {
    case 1:
      console::ConsoleWriteLn("Kelvorn Running in Local Mode!");
      break;
    case 2:
      console::ConsoleWriteLn("No hardware found to support port#" + NumberText(Run.PortNumber));
      EndStartUp(256, "No Hardware found to support PORT #" + NumberText(Run.PortNumber));
    case 3:
      console::ConsoleWriteLn("Driver already installed");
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
  Run.RunExitCode = code;
  platform::Halt(code);
}

void StartUp() {
  console::InstallSerialExitHandler();
  Run.StartTextAttr = console::TextAttr();
  console::ClrScr();
  Run.StartDir = common::CutText(platform::CurrentDir(), 128);
  Run.ActivityRow = 4;
  Run.ShareInstalled = DetectShare();
  DetectMultitasker();
  console::HideCursor();

  // The configuration comes before the command line is looked at, so a
  // missing KVORN695.DAT is what a run with both wrong reports.
  LoadConfiguration();

  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() != 6) {
    console::GotoXY(1, 24);
    console::ShowScreen(console::BadCommandLineScreen);
    EndStartUp(256, "[PROGRAM] InValid Command Line, Please Read The DOCS! ");
  }
  StoreParameters(params);

  if (!ConvertNumber(Run.PortText, &Run.PortNumber)) {
    console::ConsoleWriteLn("Error Converting " + Run.PortText + " to integer format...");
    platform::Delay(10000);
    platform::Halt(0);
  }
  OpenCallerPort();

  NormaliseConfiguration();
  ReadBbsFiles();
  Run.DirFilePath =
      DirFilePathOf(Run.DirFileText, Run.GfilesPath, Run.SecondDataPath, Run.UploadPath);
  console::ShowScreen(console::StatusScreen);
  WriteOpeningLines();
}

}  // namespace run
