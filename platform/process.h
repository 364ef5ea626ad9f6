// The program's environment, running outside programs, and the ways a
// program ends: exit handlers, halt, and the cold restart.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets up the machine once at program start: keeps the parameters, maps the
// drives (drives.h) and sets the current directory from the host's. The
// clock and check settings are read when they are used. SIGPIPE and SIGXFSZ
// are ignored from here on, so a dropped line or a file-size limit is an
// error status rather than a silent end; children get them at their
// defaults. SIGCHLD is put back at its default and unblocked, whatever the
// starter left: ignored, the host would reap every child before its wait
// and no program's end could be read.
void InitMachine(int argc, char** argv);

// The program's command-line parameters (argv[1..]).
const std::vector<std::string>& ParamList();

// The DOS names of the installed stand-ins (one program, tools/, linked
// under each name in their directory).
inline constexpr std::array<std::string_view, 12> kStandInNames = {
    "PKUNZIP.EXE", "PKZIP.EXE", "ARJ.EXE",  "LHA.EXE",     "PKXARC.COM", "PAK.EXE",
    "ZOO.EXE",     "SCAN.EXE",  "ZN.EXE",   "GIFLITE.EXE", "2JPG.EXE",   "COMMAND.COM"};

// Where the stand-ins are installed, found from the running program's own
// place (never from the environment or a DOS drive): beside it in the build
// tree (dosbin/ and tools/kelvtool, or ../dosbin and ../tools/kelvtool from
// a folder of it), or bin/../lib/kelvorn/dosbin where the programs are
// installed, or the program's own directory when it is the stand-in program.
struct StandInInstall {
  std::string directory;  // the host directory holding the DOS names
  std::string program;    // the real path of the one program they all are
};
// Both empty when no installation is found.
const StandInInstall& InstalledStandIns();

// The host-side list of the other programs the SysOp allows the DOS side to
// run: absolute host paths separated by ":" (as PATH), compared after links
// are followed. The DOS side names one by any DOS path that leads to it (a
// link to it on a drive, or its directory mapped as a drive).
inline constexpr const char* kHostProgramsVariable = "KELVORN_HOST_PROGRAMS";

// The DOS environment: PATH is DOS_PATH when set (even empty), else the
// stand-ins' directory in DOS form (Z:\ unless KELVORN_DRIVES names Z:,
// drives.h); COMSPEC is DOS_COMSPEC, else the host COMSPEC, else the
// COMMAND.COM stand-in in that directory in DOS form. Either is "" when the
// stand-ins' directory is on no drive. Every other name is the host's.
// Returns "" for an unset name.
std::string GetEnv(std::string_view name);

// While muted, a child's standard input is /dev/null and its output is
// dropped or appended to KELVORN_CHILD_LOG. Unmuted, the child gets the
// terminal itself, with the screen renderer suspended and the screen redrawn
// when it returns.
void SetChildOutputMuted(bool muted);
bool ChildOutputMuted();

struct ExecResult {
  int dos_error = 0;  // 0 started; 2, 3, 5, 8, 11 as DOS reports them
  int exit_kind = 0;  // 0 normal, 1 Ctrl-C (SIGINT), 2 any other signal
  int exit_code = 0;  // low byte of the exit status, for kind 0
};

// The environment variable that names, for each child of Exec, a file of its
// own, empty at the start, in which it may leave one line about its work:
// how the outside-program stand-ins say which host tool was missing or why
// they failed, which an exit code alone cannot tell.
inline constexpr const char* kChildNoteVariable = "KELVORN_CHILD_NOTE";
inline constexpr std::size_t kChildNoteLength = 200;

// Runs the program at dos_program (a DOS path), no shell involved, in the
// host directory of the current DOS directory, with this program's
// environment. Only what the SysOp installed runs: a program whose host
// path, links followed, is the stand-in program under one of kStandInNames
// (or its own name, kelvtool), or one named in kHostProgramsVariable. Anything else a DOS path leads to
// (a file on a drive, a DOS program, a script) is not run: DOS error 2, as
// for a missing file, with a host diagnostic.
//
// The command tail reaches a stand-in whole, as the one argument after its
// DOS name (none for an empty tail), so it parses the characters that were
// typed as its DOS original would; a host program gets the tail split at
// blanks and tabs (SplitTail) as its arguments. argv[0] is the program's
// file name as it is on the disk (a stand-in's DOS name in upper case).
//
// The child gets the three standard handles only, none of this program's
// other files. Muted, its output reaches KELVORN_CHILD_LOG through a pipe
// with every control byte but tab and the line ends shown as "?", so no
// archive's member name can drive the terminal of whoever follows the log;
// all it wrote before it ended is copied. While it runs, Ctrl-C (SIGINT,
// SIGQUIT) at the terminal ends the child, never this program. DOS errors:
// 2 not found (or not allowed), 3 path not found (also for an unmapped drive
// or a current directory that is gone), 5 not executable or a directory,
// 8 out of memory, 11 not a program; the exit word then stays 0. A child
// whose end cannot be learnt (the wait failed) gives exit kind 2.
// The child finds its note file in kChildNoteVariable, empty and under a
// name no earlier child had; no file has that name any more when Exec
// returns (and nothing of the note is left in TMPDIR unless
// KeepChildNoteForRun), and LastExecNote holds what it said.
[[nodiscard]] ExecResult Exec(std::string_view dos_program, std::string_view command_tail);

// Exec with the child's standard output redirected, unmuted, into the file
// at dos_output (created or truncated, or appended to with append), as
// COMMAND.COM's ">" and ">>" do. A link in its place is not followed. DOS
// errors of the file as Exec's: 3 path not found, 5 access denied.
[[nodiscard]] ExecResult ExecRedirected(std::string_view dos_program, std::string_view command_tail,
                                        std::string_view dos_output, bool append);

// The note the child of the last Exec left (kChildNoteVariable): at most
// kChildNoteLength characters of its first line, each control character as
// "?"; "" when it left none or did not start.
const std::string& LastExecNote();

// keep: from now on one note file serves every child of this process,
// emptied and renamed between them, in a private directory that is removed
// when the machine is torn down (Halt, ColdRestart); a kill leaves it to
// the sweep of dead private directories. For a program that starts one
// outside program after another while its caller waits. Not kept (the
// default): each child's note lives in a private directory made and
// removed around that child alone.
void KeepChildNoteForRun(bool keep);

// Handing interrupt vectors back to DOS and taking them over again around an
// exec; nothing to do on this machine.
void SwapVectors();

// Adds a handler to the exit chain. Handlers run in the reverse order of
// installation on every halt, the run-time error halt included.
void AddExitHandler(void (*handler)());

// Runs the exit handlers and ends the program with status code & 0xFF, as
// DOS passes it.
[[noreturn]] void Halt(int code);

// Halt(code) after a run-time error: "Runtime error N" goes to standard
// error once the exit handlers and the machine teardowns have run, so it
// stands on a terminal that is back in its own state.
[[noreturn]] void RuntimeErrorHalt(int code);

// Runs KELVORN_REBOOT_COMMAND through the shell and ends the process with
// status 24 without running the exit handlers. The layer still puts the
// terminal back and writes the last screen frame.
[[noreturn]] void ColdRestart();

// Called around a child run unmuted: release gives the terminal to the child
// (the renderer puts it back as it found it), reclaim takes it again and
// redraws the screen. For the screen layer's own use.
void SetTerminalHandover(void (*release)(), void (*reclaim)());

// Teardown of the machine itself (terminal, screen frames): run by Halt after
// the exit handlers and by ColdRestart. For the layer's own use.
void AddMachineTeardown(void (*teardown)());

}  // namespace platform
