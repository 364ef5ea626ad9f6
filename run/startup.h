// The start-up of kvorn695, from the command line to the status screen and
// the log's opening lines, in its fixed order; and the way every start-up
// failure ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace run {

// Runs the start-up. Returns with the run state complete for the main
// sequence, or ends the program on a start-up failure: KVORN695.DAT missing
// or unreadable, a command line of other than six parameters (exit code
// 256), a port text that is no number (exit code 0), no UART at the port
// (256), STATUS.DAT or USER.LST missing or unreadable. Each failure leaves
// the upload the parameters name as LeaveUploadOfFailedStartUp says.
void StartUp();

// The DIR file of the upload's area from the DIR file text (upper case): a
// text holding "@" names a file in gfiles, one holding a backquote a file in
// second_data; either way its first character, whatever it is, is dropped.
// Any other text names a file in upload_path. Kept to 255 characters.
std::string DirFilePathOf(std::string_view dir_file_text, std::string_view gfiles,
                          std::string_view second_data, std::string_view upload_path);

// Writes an error report of code and text, leaves the upload as
// LeaveUploadOfFailedStartUp does (with cause, or text when cause is empty),
// and ends the program with code as RunExitCode and exit code, before the
// main sequence has begun.
[[noreturn]] void EndStartUp(int16_t code, std::string_view text, std::string_view cause = {});

// The upload that parameters 4 and 5 name (upper-cased, "C:\BBS\DL\" and a
// plain DOS name) when it exists as an ordinary file; "" otherwise. A
// command line of the wrong length still names it when it has five values.
std::string UploadNamedByParameters();

// A start-up that fails never leaves the upload it was started for on offer
// unchecked. With the upload named by the parameters, standard error says
// that it is not checked and why (cause). Once the settings are loaded it is held as the hold holds
// (screening::HoldUpload: into BadCrcDir, unless KELVORN_UNSCANNED=keep),
// except in the start directory, GFILES, VirusDir or BadCrcDir, whose files
// are the board's own; before, there is no BadCrcDir and it stays.
void LeaveUploadOfFailedStartUp(int16_t code, std::string_view cause);

// What kvorn695 takes on its command line; --help shows it, and a command
// line of the wrong length puts it on standard error.
inline constexpr std::string_view kUsage =
    "Usage: kvorn695 SPEED PORT USER UPLOAD-DIR FILE DIR-FILE\n"
    "       kvorn695 --recover [UPLOAD-DIR FILE DIR-FILE]\n"
    "       kvorn695 --check | --help | --version\n"
    "\n"
    "The upload processor of a T.A.G. BBS. The BBS's post-upload batch file runs it\n"
    "after every upload with the caller's connection speed (0 at the local console),\n"
    "the serial port, the uploader's user number, the upload directory (ending in a\n"
    "backslash), the file name and the area's DIR file. It reads KVORN695.DAT in the\n"
    "current directory.\n"
    "\n"
    "  --check    check the host set-up: the board's files, the drives, the outside\n"
    "             programs and their Debian tools, the virus scanner, the serial\n"
    "             wiring; exit status 0 only when every check passes\n"
    "  --recover  take over what runs that ended early left in the start\n"
    "             directory: an upload never checked is held in BadCrcDir, a DIR\n"
    "             entry is brought up to date, as the next run would do it; with\n"
    "             the three values of an upload, that upload too is taken as one\n"
    "             whose run ended before its check\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "The machine comes from the environment: KELVORN_DRIVES, DOS_PATH, KELVORN_COM1\n"
    "to KELVORN_COM4, KELVORN_CONSOLE, KELVORN_CHILD_LOG, ... (see kvorn695(1)).\n";

}  // namespace run
