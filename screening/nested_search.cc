#include "screening/nested_search.h"

#include <array>
#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"
#include "platform/drives.h"
#include "services/date_text.h"
#include "services/exit_codes.h"
#include "services/log.h"
#include "services/run_record.h"
#include "services/run_state.h"
#include "services/step_outcome.h"
#include "screening/extraction.h"
#include "screening/file_routines.h"
#include "screening/hold.h"
#include "screening/infected_upload.h"
#include "screening/quarantine.h"
#include "screening/step_support.h"
#include "screening/virus_scan.h"

namespace screening {

namespace {

using services::ColorCode;
using services::NumberText;
using services::State;
using services::StepOutcome;

constexpr std::string_view kSearchLabel = " Nested File Searching   ";
constexpr std::string_view kScanLabel = "Scanning for known VIRI!";
constexpr std::array<std::string_view, 7> kArchivePatterns = {
    "*.ARC", "*.ARJ", "*.ICE", "*.LZH", "*.PAK", "*.ZIP", "*.ZOO"};

std::string InWorkDir(std::string_view name) { return common::JoinPath(State.WorkDir1, name); }

// The search ends early: what is left in the work directory was not scanned,
// so the upload must not be finished as a clean one.
void StopSearch(const std::string& why) {
  services::LogLine(ColorCode(8) + "  " + why);
  console::SendLine("");
  console::SendLine(Ansi(kAnsiRed) + why);
  console::RefreshStatus();
  console::MessageLine(Beeps(1) + why);
  NoteNotScanned(1, why);
}

// One nested archive: extracted where it lies, logged, the work directory
// scanned again, then deleted, whether its extraction worked or not. A scan
// that ends the run ends the search at once.
StepOutcome TakeNestedArchive(const std::string& name, int level) {
  ExtractArchive(InWorkDir(name), State.WorkDir1);
  services::LogLine(ColorCode(9) + "  Nested File " + name + " Found in Level [" + NumberText(level) +
               "] and Processed...");
  if (ScanNestedArchive(name) == StepOutcome::kEndRun) return StepOutcome::kEndRun;
  EraseFile(InWorkDir(name));
  return StepOutcome::kGoOn;
}

}  // namespace

StepOutcome NestedSearchStep() {
  if (!State.NestingSearch || State.UploadKind != services::FileKind::Archive) {
    return StepOutcome::kGoOn;
  }
  const std::string remembered = RememberDir();
  console::StepLabel(kSearchLabel, console::StepState::Running);
  console::SendLine(Ansi(kAnsiRed) + "Scanning For Nested Files in " + Ansi(kAnsiWhite) +
                    State.UploadName + Ansi(kAnsiYellow) + " Please Wait...");
  if (platform::ChangeDir(State.WorkDir1) != platform::kOk) {
    // Searching the current directory instead would take archives that are
    // not the upload's; nothing nested has been scanned.
    StopSearch(State.WorkDir1 + " not found, nested archives not searched");
    console::StepLabel(kSearchLabel, console::StepState::Failed);
    ChangeBack(remembered);
    return StepOutcome::kGoOn;
  }

  int found = 0;
  int level = 1;
  bool stopped = false;
  bool pass_found = false;
  do {
    console::SendText("\r");
    console::SendText(Ansi(kAnsiWhite) + "Nested Level [" + NumberText(level) + "] ");
    console::RefreshStatus();
    console::MessageLine("Scanning " + State.UploadName + " for Nested Archives [Level " +
                         NumberText(level) + "]");
    pass_found = false;
    for (std::string_view pattern : kArchivePatterns) {
      // The patterns name the work directory, whatever the current one is.
      platform::SearchRec rec;
      for (int at = platform::FindFirst(InWorkDir(pattern), 0, rec); at == platform::kOk;
           at = platform::FindNext(rec)) {
        if (level > kMaxNestedLevels) {
          StopSearch("Nested search stopped: " + rec.name + " lies deeper than " +
                     NumberText(kMaxNestedLevels) + " levels and was not scanned");
        } else if (found >= kMaxNestedArchives) {
          StopSearch("Nested search stopped: more than " + NumberText(kMaxNestedArchives) +
                     " nested archives, " + rec.name + " was not scanned");
        } else {
          pass_found = true;
          ++found;
          if (TakeNestedArchive(rec.name, level) == StepOutcome::kEndRun) {
            return StepOutcome::kEndRun;
          }
          continue;
        }
        stopped = true;
        break;
      }
      if (stopped) break;
    }
    if (!stopped) ++level;
  } while (pass_found && !stopped);

  ChangeBack(remembered);
  console::RefreshStatus();
  console::SendLine("");
  const std::string summary = NumberText(level) + " Nested Levels Checked... Found [" +
                              NumberText(found) + "] Nested files... ";
  console::MessageLine(summary);
  console::SendLine(summary);
  console::StepLabel(kSearchLabel, stopped ? console::StepState::Failed : console::StepState::Done);
  return StepOutcome::kGoOn;
}

StepOutcome ScanNestedArchive(std::string_view name) {
  const std::string shown(name);
  console::SendLine(" ");
  console::SendLine(Ansi(kAnsiRed) + "Scanning - " + Ansi(kAnsiWhite) + shown +
                    Ansi(kAnsiYellow) + " Please Wait...");
  console::StepLabel(kScanLabel, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Scanning - " + shown + " Please Wait...");

  const std::string scanner = FindScanner();
  if (scanner.empty()) {
    ScannerMissing();
    return StepOutcome::kEndRun;
  }
  const ScanOutcome scan = RunScanner(scanner, ScanArguments(State.WorkDir1));
  if (scan.dos_error != 0) {
    ScannerDidNotStart(shown, scanner, scan.dos_error);
    return StepOutcome::kGoOn;
  }
  if (scan.code == 1) {
    State.VirusFound = true;
    State.VirusName = scan.note;
    console::MessageLine("Scanning complete... ");
    State.KeepGoing = false;
    console::RefreshStatus();
    console::MessageLine(Beeps(2) + "Possible Virus was detected in " + shown);
    services::LogLine("  " + std::string(4, '\x07') + ColorCode(8) + "A Possible " + ColorCode(7) +
                 "Virus " + ColorCode(8) + "was detected in " + ColorCode(2) + shown);
    // Recorded first: a run killed from here on is finished by the next.
    services::RecordVirusFound();
    platform::FaultPoint("VirusFound");
    const Removal removal = TakeUploadOffOffer(State.VirusDir);
    // Said once the move is done, and only when it went there.
    if (removal.kind == Removal::Kind::Moved) {
      services::LogLine(ColorCode(2) + "  " + State.UploadName + " " + ColorCode(8) + "moved to " +
                        ColorCode(2) + removal.path);
      services::LogLine(ColorCode(7) + "  " + State.UploadName + " " + ColorCode(3) +
                        "Deleted from " + ColorCode(2) + State.UploadPath);
    }
    services::LogLine("\x10");
    if (removal.kind == Removal::Kind::Moved) ReportErased(State.UploadPath + State.UploadName);
    InfectedUploadConsequences();
    services::RecordConsequencesDone();
    State.RunExitCode = services::kExitVirusFound;
    return StepOutcome::kEndRun;
  }
  if (scan.code != 0) {
    ScanFailed(shown, scan);
    return StepOutcome::kGoOn;
  }
  console::SendText(Ansi(kAnsiCyan) + "Scanning complete...");
  console::SendLine(Ansi(kAnsiBlue) + "No Virus was detected in - " + Ansi(kAnsiWhite) + shown);
  console::MessageLine("Scanning complete... ");
  console::RefreshStatus();
  console::MessageLineLn("No Virus was detected in - " + shown);
  services::LogLine(ColorCode(3) + "  No " + ColorCode(2) + "Virus " + ColorCode(3) +
               "was detected in - " + ColorCode(2) + shown);
  console::StepLabel(kSearchLabel, console::StepState::Running);
  return StepOutcome::kGoOn;
}

}  // namespace screening
