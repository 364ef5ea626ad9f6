#include "run/startup.h"

#include <cstdio>
#include <vector>

#include "common/text.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "run/bbs_files.h"
#include "run/configuration.h"
#include "run/journal.h"
#include "screening/hold.h"
#include "screening/upload_check.h"
#include "services/date_text.h"
#include "services/exit_codes.h"
#include "services/file_access.h"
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

// Set once KVORN695.DAT is loaded: from then on the settings say where an
// upload that a failed start-up leaves unchecked is held.
bool g_settings_loaded = false;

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
    case 2: {
      const std::string port = "COM" + NumberText(State.PortNumber);
      const std::string wiring = platform::GetEnv("KELVORN_" + port);
      platform::ConsoleWriteLn("No hardware found to support port#" + NumberText(State.PortNumber));
      EndStartUp(services::kExitStartUpFailed,
                 "No Hardware found to support PORT #" + NumberText(State.PortNumber),
                 "no UART answers at " + port + " (KELVORN_" + port +
                     (wiring.empty() ? " is not set)" : "=" + wiring + ")"));
    }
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

std::string UploadNamedByParameters() {
  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() < 5) return "";
  const std::string path = common::UpcaseText(common::CutText(params[3], 255));
  const std::string name = common::UpcaseText(common::CutText(params[4], 255));
  if (path.size() < 3 || path[1] != ':' || path.back() != '\\') return "";
  if (!screening::IsPlainDosName(name)) return "";
  const std::string upload = path + name;
  return services::SearchOrdinaryFile(upload) == platform::kOk ? upload : "";
}

void LeaveUploadOfFailedStartUp(int16_t code, std::string_view cause) {
  const std::string upload = UploadNamedByParameters();
  if (upload.empty()) return;
  const std::string why(cause);
  if (!g_settings_loaded) {
    platform::HostDiagnostic(upload + " is not checked: " + why +
                             "; without the settings it is left where it is");
    return;
  }
  const std::string dir = upload.substr(0, upload.rfind('\\') + 1);
  // Nothing of the board's own is ever taken for an upload: its files and
  // what is held or quarantined already stay where they are.
  for (const std::string& own : {State.StartDir, State.GfilesPath, State.VirusDir, State.BadCrcDir}) {
    if (!own.empty() && platform::SameDirectory(dir, own)) return;
  }
  platform::HostDiagnostic(upload + " is not checked: " + why);
  State.UploadPath = dir;
  State.UploadName = upload.substr(dir.size());
  screening::NoteNotScanned(code, why);
  screening::HoldUpload();
}

void EndStartUp(int16_t code, std::string_view text, std::string_view cause) {
  WriteErrorReport(code, text);
  State.RunExitCode = code;
  if (cause.empty()) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    cause = first == std::string_view::npos ? text : text.substr(first, last - first + 1);
  }
  LeaveUploadOfFailedStartUp(code, cause);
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
  g_settings_loaded = true;

  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() != 6) {
    std::fputs(kUsage.data(), stderr);
    platform::GotoXY(1, 24);
    console::ShowScreen(console::BadCommandLineScreen);
    EndStartUp(services::kExitStartUpFailed, "[PROGRAM] InValid Command Line, Please Read The DOCS! ",
               "the command line has " + NumberText(static_cast<int16_t>(params.size())) +
                   " values, not 6");
  }
  StoreParameters(params);

  if (!ConvertNumber(State.PortText, &State.PortNumber)) {
    platform::ConsoleWriteLn("Error Converting " + State.PortText + " to integer format...");
    platform::Delay(10000);
    LeaveUploadOfFailedStartUp(0, "the port " + State.PortText + " is not a number");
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
