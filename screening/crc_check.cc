#include "screening/crc_test.h"

#include <array>
#include <string>
#include <string_view>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "services/date_text.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/step_outcome.h"
#include "services/sysop_notices.h"
#include "platform/dos_error.h"
#include "screening/file_routines.h"
#include "screening/hold.h"
#include "screening/infected_upload.h"
#include "screening/quarantine.h"
#include "screening/step_support.h"
#include "screening/work_dirs.h"

namespace screening {

namespace {

using services::ColorCode;
using services::State;
using services::StepOutcome;

struct CrcTest {
  int archive_type;
  std::string_view message;
  std::string_view program;
  std::string_view switches;
};

constexpr std::array<CrcTest, 6> kCrcTests = {{
    {services::kZipArchive, "Testing CRC in ZIPFILE - ", "PKUNZIP.EXE", " -t "},
    {services::kLzhArchive, "Testing CRC in LZHFILE - ", "LHA.EXE", " t "},
    {services::kArcArchive, "Testing CRC in ARCFILE - ", "PKXARC.COM", " -t "},
    {services::kPakArchive, "Testing CRC in PAKFILE - ", "PAK.EXE", " t "},
    {services::kZooArchive, "Testing CRC in ZOOFILE - ", "ZOO.EXE", " -t "},
    {services::kArjArchive, "Testing CRC in ARJFILE - ", "ARJ.EXE", " t "},
}};

// The test for the archive type; only archives reach the step.
const CrcTest* CrcTestFor(int archive_type) {
  for (const CrcTest& test : kCrcTests) {
    if (test.archive_type == archive_type) return &test;
  }
  return nullptr;
}

}  // namespace

StepOutcome CrcTestStep() {
  if (!State.CheckCrc || State.UploadKind != services::FileKind::Archive) {
    return StepOutcome::kGoOn;
  }
  const CrcTest* test = CrcTestFor(services::ArchiveType(State.UploadPath + State.UploadName));
  if (test == nullptr) return StepOutcome::kGoOn;
  const std::string_view label = "Checking CRC in Upload!";
  console::StepLabel(label, console::StepState::Running);
  const std::string remembered = RememberDir();
  // Where its programs start; the step names its files by full paths.
  (void)platform::ChangeDir(WithoutTrailingBackslash(State.UploadPath));

  console::RefreshStatus();
  console::MessageLine(std::string(test->message) + State.UploadName);
  // Never cut to the 128-character fields: RunProgram refuses a longer text
  // rather than test another file.
  const std::string program(test->program);
  const std::string arguments = std::string(test->switches) + State.UploadPath + State.UploadName;
  console::SendText(Ansi(kAnsiCyan) + "Testing CRC -  " + Ansi(kAnsiWhite) + State.UploadName);

  const int16_t result = services::RunProgram(program, arguments);
  State.RunExitCode = result;
  // RunProgram gives 0 also for an archiver it did not find, and then
  // clears KeepGoing, which was set for this step to run at all.
  if (result == 0 && State.KeepGoing) {
    console::SendLine(Ansi(kAnsiWhite) + " CRC Check Passed!");
    console::MessageLine("CRC Check Passed!");
    console::StepLabel(label, console::StepState::Done);
    ChangeBack(remembered);
    return StepOutcome::kGoOn;
  }

  console::StepLabel(label, console::StepState::Failed);
  const bool archiver_missing = !State.KeepGoing;
  State.KeepGoing = false;
  // A stand-in that misses a host tool, or cannot check the archive (a form
  // its tools cannot read, the upload's time over), has tested nothing: the
  // archive is not damaged for that, it is unchecked.
  const bool tool_missing = services::LeftUnchecked(State.ProgramExitCode);
  const std::string command = " [Check CRC] " + program + arguments;
  services::WriteErrorReport(State.ProgramExitCode,
                             tool_missing ? command + ": " + ProgramFailure(program, false) : command);
  if (State.ProgramExitCode != 0 && !tool_missing) {
    services::LogLine("  Error[" + services::NumberText(State.ProgramExitCode) + "] [Check CRC] " +
                 program + arguments);
    console::RefreshStatus();
    console::MessageLine(Beeps(2) + "Bad CRC in -  " + State.UploadName);
    console::SendLine("");
    console::SendLine(Ansi(kAnsiCyan) + " Bad CRC in -  " + Ansi(kAnsiWhite) + State.UploadName);
    console::SendLine(Ansi(kAnsiCyan) + " File Deleted and Kelvorn Aborting... ");
    services::LogLine(ColorCode(3) + "  A Possible " + ColorCode(8) + "CRC Error " + ColorCode(3) +
                 "was detected in " + ColorCode(7) + State.UploadName);
    // The finish brings the upload's DIR entry up to date: 0 blocks.
    if (SaveToBadCrcDir().kind == Removal::Kind::Moved) {
      ReportErased(State.UploadPath + State.UploadName);
    }
  } else {
    NoteNotScanned(archiver_missing ? platform::kFileNotFound : result,
                   "the archive test did not run: " + ProgramFailure(program, archiver_missing));
  }
  return StepOutcome::kEndRun;
}

Removal SaveToBadCrcDir() {
  const std::string saved = common::JoinPath(State.BadCrcDir, State.UploadName);
  console::RefreshStatus();
  console::MessageLine("Saving File to " + saved);
  const Removal removal = TakeUploadOffOffer(State.BadCrcDir);
  // Said once the move is done, and only when it went there.
  if (removal.kind == Removal::Kind::Moved) {
    services::LogLine(ColorCode(2) + "  " + State.UploadName + ColorCode(3) + " moved to " +
                      ColorCode(2) + removal.path);
  }
  SendCallerFile("BAD-CRC");
  return removal;
}

}  // namespace screening
