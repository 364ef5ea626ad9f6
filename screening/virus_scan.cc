#include "screening/virus_scan.h"

#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"
#include "platform/process.h"
#include "services/date_text.h"
#include "services/exit_codes.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_record.h"
#include "services/run_state.h"
#include "services/step_outcome.h"
#include "services/sysop_notices.h"
#include "screening/file_routines.h"
#include "screening/hold.h"
#include "screening/infected_upload.h"
#include "screening/quarantine.h"
#include "screening/step_support.h"

namespace screening {

namespace {

using services::ColorCode;
using services::State;
using services::StepOutcome;

constexpr std::string_view kScanLabel = "Scanning for known VIRI!";
// The program-name, argument and full-path fields the scanner is run from.
constexpr std::size_t kFieldSize = 128;

}  // namespace

std::string FindScanner() { return services::SearchDosPath(kScannerName, kFieldSize); }

ScanOutcome RunScanner(std::string_view scanner_path, std::string_view arguments) {
  const platform::ExecResult result = services::ExecMuted(scanner_path, arguments);
  // A tail too long for its field is a scanner that cannot start.
  if (result.dos_error == services::kCommandTooLong) return {platform::kInvalidFormat, 0, ""};
  if (result.dos_error != 0) return {result.dos_error, 0, ""};
  return {0, static_cast<int16_t>(((result.exit_kind & 0xFF) << 8) | (result.exit_code & 0xFF)),
          platform::LastExecNote()};
}

std::string ScanArguments(std::string_view target) {
  return " /a /Nomem /Nopause " + std::string(target);
}

void ScannerNotFound(std::string_view program, int16_t code) {
  services::LogLine(ColorCode(7) + "   ERROR - " + std::string(program) +
               " was not found in your DOS PATH." + "\x07");
  State.KeepGoing = false;
  State.RunExitCode = code;
}

void ScanFailed(std::string_view name, const ScanOutcome& scan) {
  services::LogLine(ColorCode(8) + "  Error while scanning - " + ColorCode(2) + std::string(name));
  console::SendLine(Ansi(kAnsiRed) + "Error Scanning File...");
  console::StepLabel(kScanLabel, console::StepState::Failed);
  std::string why = std::string(kScannerName);
  if (scan.dos_error != 0) {
    why += " could not be started (DOS error " + services::NumberText(scan.dos_error) + ")";
  } else {
    why += " ended with code " + services::NumberText(scan.code);
    // The scanner's failures are the host's (no signatures, no scanner); the
    // stand-in says them on standard error itself, through the channel.
    if (!scan.note.empty()) why += ": " + scan.note;
  }
  const int16_t code = scan.dos_error != 0 ? static_cast<int16_t>(scan.dos_error) : scan.code;
  NoteNotScanned(code, "the virus scan of " + std::string(name) + " did not end: " + why);
  State.RunExitCode = code;
}

void ScannerDidNotStart(std::string_view name, std::string_view scanner_path, int dos_error) {
  services::WriteErrorReport(static_cast<int16_t>(dos_error), " [DOS Report] " + std::string(scanner_path));
  ScanFailed(name, {dos_error, 0, ""});
}

void ScannerMissing() {
  ScannerNotFound(kScannerName, services::kExitScannerNotFound);
  console::StepLabel(kScanLabel, console::StepState::Failed);
  NoteNotScanned(services::kExitScannerNotFound, std::string(kScannerName) + " is not in the DOS PATH");
}

StepOutcome VirusScanStep() {
  console::SendLine(Ansi(kAnsiRed) + "Scanning - " + Ansi(kAnsiWhite) + State.UploadName +
                    Ansi(kAnsiYellow) + " Please Wait...");
  console::StepLabel(kScanLabel, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Scanning - " + State.UploadName + " Please Wait...");

  const std::string arguments = ScanArguments(State.UploadKind == services::FileKind::Archive
                                                   ? State.WorkDir1
                                                   : State.UploadPath + State.UploadName);
  const std::string scanner = FindScanner();
  if (scanner.empty()) {
    ScannerMissing();
    const std::string messages = services::ShortMessagePath();
    services::WriteShortMessage(messages, 1,
                           "\x07" + ColorCode(2) + "On " + services::DateText("") + " at " +
                               services::TimeText() + " the following Kelvorn error occured:");
    services::WriteShortMessage(messages, 1,
                           ColorCode(3) + "[SCAN.EXE not found in DOS PATH - Please check this "
                                          "at once or Kelvorn will not run!");
    return StepOutcome::kEndRun;
  }

  const ScanOutcome scan = RunScanner(scanner, arguments);
  if (scan.dos_error != 0) {
    ScannerDidNotStart(State.UploadName, scanner, scan.dos_error);
    return StepOutcome::kGoOn;
  }
  if (scan.code == 1) {
    State.VirusFound = true;
    State.VirusName = scan.note;
    console::MessageLine("Scanning complete... ");
    State.KeepGoing = false;
    State.RunExitCode = services::kExitVirusFound;
    return HandleScanResult();
  }
  if (scan.code != 0) {
    ScanFailed(State.UploadName, scan);
    return StepOutcome::kGoOn;
  }
  return HandleScanResult();
}

StepOutcome HandleScanResult() {
  if (State.VirusFound) {
    console::RefreshStatus();
    console::MessageLine(Beeps(2) + "Possible Virus was detected in " + State.UploadName);
    services::LogLine("  " + std::string(4, '\x07') + ColorCode(8) + "A Possible " + ColorCode(7) +
                 "Virus " + ColorCode(8) + "was detected in " + ColorCode(2) + State.UploadName);
    // Recorded first: a run killed from here on is finished by the next.
    services::RecordVirusFound();
    platform::FaultPoint("VirusFound");
    const Removal removal = TakeUploadOffOffer(State.VirusDir);
    // Said once the move is done, and only when it went there.
    if (removal.kind == Removal::Kind::Moved) {
      services::LogLine("   \x07" + State.UploadName + ColorCode(8) + " moved to " + ColorCode(2) +
                        removal.path);
    }
    services::LogLine("\x10");
    if (removal.kind == Removal::Kind::Moved) ReportErased(State.UploadPath + State.UploadName);
    InfectedUploadConsequences();
    services::RecordConsequencesDone();
    return StepOutcome::kEndRun;
  }
  console::SendText(Ansi(kAnsiCyan) + "Scanning complete...");
  console::SendLine(Ansi(kAnsiBlue) + "No Virus was detected in - " + Ansi(kAnsiWhite) +
                    State.UploadName);
  console::RefreshStatus();
  console::MessageLineLn("No Virus was detected in - " + State.UploadName);
  SendCallerFile("NOVIRI");
  services::LogLine(ColorCode(3) + "  No " + ColorCode(2) + "Virus " + ColorCode(3) +
               "was detected in - " + ColorCode(2) + State.UploadName);
  console::StepLabel(kScanLabel, console::StepState::Done);
  return StepOutcome::kGoOn;
}

}  // namespace screening
