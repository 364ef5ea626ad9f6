// The program's environment, running outside programs, and the ways a
// program ends: exit handlers, halt, and the cold restart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sets up the machine once at program start: keeps the parameters, maps the
// drives (drives.h) and sets the current directory from the host's. The
// clock and check settings are read when they are used. SIGPIPE and SIGXFSZ
// are ignored from here on, so a dropped line or a file-size limit is an
// error status rather than a silent end; children get them back as they were.
void InitMachine(int argc, char** argv);

// The program's command-line parameters (argv[1..]).
const std::vector<std::string>& ParamList();

// The DOS environment: PATH is DOS_PATH when set (even empty), else the host
// PATH with each entry in its DOS form; COMSPEC is DOS_COMSPEC, else the host
// COMSPEC, else the COMMAND.COM stand-in beside the program
// (<directory of the running program>/dosbin/COMMAND.COM in DOS form, or
// <that directory>/../lib/kelvorn/dosbin/COMMAND.COM where the program is
// installed). Host
// PATH entries that have no DOS form (relative ones) are left out. Every
// other name is the host's. Returns "" for an unset name.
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

// Runs the program at dos_program (a DOS path) with the command tail split
// into words at blanks and tabs as its arguments, no shell involved, in the
// host directory of the current DOS directory, with this program's
// environment. The child's argv[0] is the program's file name as it is on
// the disk, so a multi-call program sees which DOS name started it. It gets
// the three standard handles only, none of this program's other files. While
// it runs, Ctrl-C (SIGINT, SIGQUIT) at the terminal ends the child, never
// this program. DOS errors: 2 not found, 3 path not found (also for an
// unmapped drive or a current directory that is gone), 5 not executable or
// a directory, 8 out of memory, 11 not a program; the exit word then stays 0.
// The child finds its note file in kChildNoteVariable; the file is gone
// when Exec returns, and LastExecNote holds what it said.
[[nodiscard]] ExecResult Exec(std::string_view dos_program, std::string_view command_tail);

// The note the child of the last Exec left (kChildNoteVariable): at most
// kChildNoteLength characters of its first line, each control character as
// "?"; "" when it left none or did not start.
const std::string& LastExecNote();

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
