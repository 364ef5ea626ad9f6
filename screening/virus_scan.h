// The virus scan of what the upload holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/step_outcome.h"

namespace screening {

// Scans the extraction work directory (or the upload itself when it is no
// archive). An infected upload is quarantined and ends the run (kEndRun)
// with VirusFound set, as does a scanner missing from the DOS PATH; a scan
// that did not end leaves the upload unchecked (ScanFailed).
services::StepOutcome VirusScanStep();

// Acts on a scan of the upload that ended with 0 or 1. With VirusFound set:
// the upload off offer into VirusDir (TakeUploadOffOffer), the YESVIRI text, the bulletin entry and the lower
// levels when their settings are on, and the run ends (kEndRun). Clear:
// the clean result to the caller (with NOVIRI), the console and the log.
services::StepOutcome HandleScanResult();

// Logs that program was not found on the DOS PATH, clears KeepGoing and sets
// RunExitCode to code.
void ScannerNotFound(std::string_view program, int16_t code);

// The scanner and its use, shared with the nested search.
inline constexpr std::string_view kScannerName = "SCAN.EXE";

// The full DOS path of SCAN.EXE in the first directory of the DOS PATH that
// holds it (the current directory is never searched, nor an empty PATH
// entry); "" when none does.
std::string FindScanner();

// How one run of the scanner ended.
struct ScanOutcome {
  int dos_error = 0;  // not 0: DOS could not start it, and code is 0
  int16_t code = 0;   // the exit word: termination kind high, exit code low
  std::string note;   // the scanner's last word on its work
};

// Runs the scanner at scanner_path with arguments as its command tail, with
// the exec framing of every outside program (the child's console output
// muted, the vectors handed back and taken over) but no reports. An argument
// text longer than its 128-character field is not run cut short: it is
// refused as a program DOS cannot start (kInvalidFormat).
ScanOutcome RunScanner(std::string_view scanner_path, std::string_view arguments);

// The scanner's command tail for target: " /a /Nomem /Nopause " and target.
std::string ScanArguments(std::string_view target);

// A scan of name that failed (a DOS error, or an exit word above 1): logged,
// told to the caller, the scan label drawn as failed, RunExitCode set to the
// error or code, and the upload left unchecked (NoteNotScanned, which clears
// KeepGoing), with the scanner's note said on standard error too.
void ScanFailed(std::string_view name, const ScanOutcome& scan);

// A scanner that DOS could not start has scanned nothing: the DOS report of
// dos_error for scanner_path, then the same as ScanFailed with dos_error.
void ScannerDidNotStart(std::string_view name, std::string_view scanner_path, int dos_error);

// SCAN.EXE is in no directory of the DOS PATH: ScannerNotFound with code 22,
// the scan label drawn as failed, the upload left unchecked.
void ScannerMissing();

}  // namespace screening
