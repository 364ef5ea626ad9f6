#include "finishing/archive_comments.h"

#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace finishing {

namespace {

using services::ColorCode;
using services::State;

using console::kAnsiRed;
using console::kAnsiWhite;
constexpr std::string_view kLabel = "Adding Archive Comments";

// True when a line of ComntDir.Lst in the start directory, upper-cased, is
// the upload directory; the list is read up to the first such line.
bool CommentDirListed(std::string_view path) {
  platform::TextFile list;
  if (!services::OpenListFile(list, common::JoinPath(State.StartDir, "ComntDir.Lst"))) {
    return false;
  }
  const std::string wanted = common::UpcaseText(path);
  bool found = false;
  std::string line;
  while (!found && !platform::TextEof(list)) {
    if (platform::ReadLine(list, &line) != platform::kOk) break;
    found = !line.empty() && common::UpcaseText(line) == wanted;
  }
  platform::CloseUnwritten(list);
  return found;
}

// The message line and the caller's line of both steps; kind is "ZIP" or
// "ARJ".
void ShowAdding(std::string_view kind, std::string_view name) {
  console::StepLabel(kLabel, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Adding \"" + State.BbsName + "\" " + std::string(kind) +
                       "Comment to - " + std::string(name));
  const auto& ansi = State.AnsiColours;
  console::SendLine(ansi[kAnsiRed] + "Adding " + ansi[kAnsiWhite] + "\"" + State.BbsName +
                    ansi[kAnsiWhite] + "\"" + ansi[kAnsiRed] + " " + std::string(kind) +
                    "Comment to - " + ansi[kAnsiWhite] + std::string(name));
}

// Runs the ZIP comment program from its configured path with the exec
// framing of every outside program (ExecMuted). Whatever it writes on the
// screen is wiped out by putting video memory back as it was.
platform::ExecResult RunZipCommentProgram(std::string_view arguments) {
  const platform::VideoImage screen = platform::SaveVideo();
  const platform::ExecResult result = services::ExecMuted(State.ZipCommentProgram, arguments);
  platform::RestoreVideo(screen);
  return result;
}

}  // namespace

void ZipCommentStep(std::string_view path, std::string_view name) {
  const std::string archive = std::string(path) + std::string(name);
  if (!State.AddZipComments || services::ArchiveType(archive) != services::kZipArchive) return;
  if (!CommentDirListed(path)) return;

  ShowAdding("ZIP", name);
  const platform::ExecResult result =
      RunZipCommentProgram(State.ZipCommentSwitches + " " + archive);
  const int status = result.exit_kind * 256 + result.exit_code;
  if (result.dos_error != 0) {
    State.RunExitCode = static_cast<int16_t>(result.dos_error);
    services::WriteErrorReport(static_cast<int16_t>(result.dos_error),
                          " [ZIPcomment/DE] " + State.ZipCommentProgram);
    console::StepLabel(kLabel, console::StepState::Failed);
  } else if (status == 0) {
    services::LogLine(ColorCode(9) + "  ZIPLogo successfully added to " + ColorCode(2) +
                 std::string(name));
    console::StepLabel(kLabel, console::StepState::Done);
  } else {
    services::WriteErrorReport(static_cast<int16_t>(status),
                          " [ZIPcomment/KP] " + State.ZipCommentProgram);
    State.RunExitCode = static_cast<int16_t>(status);
    console::StepLabel(kLabel, console::StepState::Failed);
  }
}

void ArjCommentStep(std::string_view path, std::string_view name) {
  const std::string archive = std::string(path) + std::string(name);
  if (!State.AddArjComments || services::ArchiveType(archive) != services::kArjArchive) return;
  if (!CommentDirListed(path)) return;

  // A comment file without a drive is the one in the upload directory.
  if (State.ArjCommentFile.size() < 2 || State.ArjCommentFile[1] != ':') {
    State.ArjCommentFile = std::string(path) + State.ArjCommentFile;
  }
  ShowAdding("ARJ", name);
  const int16_t result = services::RunProgram("ARJ.EXE ", "c  " + archive + " -z" + State.ArjCommentFile);
  State.RunExitCode = result;
  // RunProgram answers 0 also when ARJ is not on the PATH; it then clears
  // KeepGoing, and no comment was added.
  if (result == 0 && State.KeepGoing) {
    services::LogLine(ColorCode(9) + "  ARJLogo successfully added to " + ColorCode(2) +
                 std::string(name));
    console::StepLabel(kLabel, console::StepState::Done);
  } else {
    console::StepLabel(kLabel, console::StepState::Failed);
  }
  console::RefreshStatus();
}

}  // namespace finishing
