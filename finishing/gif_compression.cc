#include "finishing/gif_compression.h"

#include <cstdint>
#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "services/exit_codes.h"
#include "services/log.h"
#include "services/file_access.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace finishing {

namespace {

using services::ColorCode;
using services::State;

using console::kAnsiYellow;
using console::kAnsiCyan;
using console::kAnsiWhite;
constexpr std::string_view kLabel = "Compressing GIF Upload!";

// A size right-aligned in at least 6 characters.
std::string SizeText(int64_t size) {
  std::string text = std::to_string(size);
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

// The line that tells how much the picture shrank; written to the log only.
std::string SizeLine(int64_t before, int64_t after) {
  if (before > after && after != 0) {
    return "  " + ColorCode(2) + State.UploadName + ColorCode(4) + " Compressed from " +
           ColorCode(4) + SizeText(before) + ColorCode(0) + " bytes " + ColorCode(4) + "To " +
           ColorCode(2) + SizeText(after) + ColorCode(0) + " bytes";
  }
  if (before > after) {
    return ColorCode(2) + "  " + State.UploadName + ColorCode(4) +
           " Not Compressed. It may not be a GIF.";
  }
  return ColorCode(4) + "  Unable to Compress " + ColorCode(2) + State.UploadName +
         ColorCode(4) + " File may already be compressed";
}

void EndMessages() {
  console::MessageLine(" All Done!");
  console::SendLine(" Thank You...");
}

}  // namespace

void GifStep() {
  if (!State.CompressGifs || State.UploadKind != services::FileKind::GifPicture) return;
  const int64_t size_before = services::FileSizeOf(State.UploadPath + State.UploadName);

  if (services::NotEnoughSpace(State.UploadPath + State.UploadName, 3)) {
    console::RefreshStatus();
    console::MessageLineLn(std::string(3, State.ConsoleBeeps) +
                           "Not enough drive space to process " + State.UploadName);
    services::LogLine(ColorCode(8) + "  Not enough drive space to Process " + ColorCode(2) +
                 State.UploadName + ColorCode(8) + "at this time.");
    services::LogLine(ColorCode(2) + "  Current Drive Space=" + std::to_string(platform::DiskFree(0)));
    State.RunExitCode = services::kExitNoSpaceForGif;
    return;
  }

  console::StepLabel(kLabel, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Compressing " + State.UploadName + " Please Wait...");
  const auto& ansi = State.AnsiColours;
  console::SendText(ansi[kAnsiCyan] + " Compressing " + ansi[kAnsiWhite] + State.UploadName +
                    ansi[kAnsiYellow] + " Please Wait...");

  // The utility is given the bare file name, so it runs in the upload
  // directory; the step leaves that directory current. Its path is taken
  // before the change, so that a program uploaded under its name is never
  // run in its place.
  std::string utility = State.GifUtilityPath;
  // A path that cannot be made full stays as set.
  (void)platform::FullDosPath(State.GifUtilityPath, &utility);
  // Where its programs start; the step names its files by full paths.
  (void)platform::ChangeDir(common::WithoutTrailingBackslash(State.UploadPath));
  if (!State.GifToJpg && State.GifUtilitySwitches.find('o') == std::string::npos) {
    State.GifUtilitySwitches = common::CutText(State.GifUtilitySwitches + " -o", 34);
  }

  const std::string arguments = " " + State.GifUtilitySwitches + " " + State.UploadName;
  const platform::ExecResult result = services::ExecMuted(utility, arguments);
  const int status = result.exit_kind * 256 + result.exit_code;

  bool done = false;
  if (result.dos_error != 0) {
    services::LogLine(ColorCode(7) + "  GIF Compression Utility Failed to Executed on " +
                 ColorCode(2) + State.UploadName);
    services::WriteErrorReport(static_cast<int16_t>(result.dos_error),
                          " [" + State.GifUtilityPath + "]");
  } else {
    services::LogLine(ColorCode(1) + "  GIF Compression Utility Executed on " + ColorCode(2) +
                 State.UploadName);
    if (status != 0) {
      services::LogLine(ColorCode(8) + "  Your GifUtility returned an error [" +
                   std::to_string(status) + "]");
    } else {
      done = true;
    }
  }

  if (done) {
    if (State.GifToJpg && State.UploadName.size() >= 4) {
      State.UploadName = State.UploadName.substr(0, State.UploadName.size() - 4) + ".JPG";
      // The DIR entry names the picture as it is now at once.
      // Quietly: the step's own label and messages stay as they are.
      (void)UpdateDirEntry(State.UploadPath, State.UploadName, State.DirFilePath,
                           DirUpdateShown::Silently);  // a failure reports itself
    }
    const int64_t size_after = services::FileSizeOf(State.UploadPath + State.UploadName);
    services::OpenLogForAppend();
    services::LogWriteLn(SizeLine(size_before, size_after));
    services::CloseLog();
    console::RefreshStatus();
    EndMessages();
    console::StepLabel(kLabel, console::StepState::Done);
  } else {
    console::StepLabel(kLabel, console::StepState::Failed);
    console::RefreshStatus();
    EndMessages();
  }
}

}  // namespace finishing
