// Running the outside programs (archivers, scanner, GIF utility, comment
// program), and the archive type of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "services/exit_codes.h"

namespace services {

// Looks program up along the DOS PATH (never in the current directory) and
// runs it with arguments as its command tail. Sets ProgramDosError,
// ProgramExitKind, ProgramExitCode and ProgramNote, and reports every failure
// itself.
// Returns the DOS error if not 0, else the exit kind if not 0, else the exit
// code; 0 also when the program is not on the PATH, in which case KeepGoing
// is cleared. A program name or argument text longer than its 128-character
// field is not run cut short: it is reported and refused like a program that
// cannot be started.
int16_t RunProgram(std::string_view program, std::string_view arguments);

// The exit code with which an outside-program stand-in says that a host tool
// it needs is not installed: the program could not do its work, which tells
// nothing about the file it was given. RunProgram then names the missing
// tool (from the stand-in's note) on standard error and in its report.
inline constexpr int16_t kHostToolMissing = 4;

// The other exit code with which a stand-in says it could not check what it
// was given, which again tells nothing of its soundness: a form of the
// archive the host tools cannot read although the format's own tool finds it
// sound, or a bound of the upload (its time) reached before the check.
inline constexpr int16_t kHostCannotCheck = 5;

// True for the exit codes above: the check was not made, the file is neither
// sound nor damaged for it.
inline bool LeftUnchecked(int16_t exit_code) {
  return exit_code == kHostToolMissing || exit_code == kHostCannotCheck;
}

// The full path of program in the first directory of the DOS PATH that holds
// it as something other than a directory, or "" when none does. The current
// directory is never searched, and a candidate longer than longest characters
// is passed over.
std::string SearchDosPath(std::string_view program, std::size_t longest);

// The exec bracket every outside program runs in, RunProgram's and the steps'
// own: the program name and the argument text are 128-character fields, so a
// longer one is not run cut short but refused with dos_error kCommandTooLong;
// otherwise the child runs with the fast console output muted and the
// interrupt vectors handed back for its time.
platform::ExecResult ExecMuted(std::string_view program, std::string_view arguments);

// Always called as a pair around one exec: a child's console output is
// dropped while muted.
void MuteFastOutput();
void RestoreFastOutput();

// Archive type codes of ArchiveType.
inline constexpr int kZipArchive = 0;
inline constexpr int kPakArchive = 1;
inline constexpr int kArcArchive = 2;
inline constexpr int kLzhArchive = 3;
inline constexpr int kArjArchive = 4;
inline constexpr int kZooArchive = 5;
inline constexpr int kNoArchive = 6;
inline constexpr int kGifPicture = 9;

// The archive type of the file name part of name (after the last backslash).
int ArchiveType(std::string_view name);

// The text of a DOS error for the reports, e.g. " [DOS Report] File Not Found: ".
std::string DosReportText(int dos_error);

}  // namespace services
