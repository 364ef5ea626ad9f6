// Running host programs by an argument vector, for the outside-program
// stand-ins that turn DOS command tails into calls of real host tools.
//
// No shell is ever involved and no DOS path is mapped here: the words are the
// host program's argv exactly as given. The child inherits this process's
// environment (with the changes a command names) and no open file beyond
// standard input, output and error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class HostInput {
  kInherit,  // this process's standard input
  kNull,     // /dev/null
  kFile,     // the file input_path, opened for reading
  kText,     // input_text, through a pipe, so it is never written to a file
};

enum class HostOutput {
  kInherit,  // this process's standard output
  kNull,     // /dev/null
  kCapture,  // collected into HostResult::output
  kNewFile,  // written to output_path, which this call creates
};

struct HostCommand {
  // argv[0] is the program: a path when it holds a '/', else a name looked
  // up along the host PATH. REQUIRES: argv is not empty.
  std::vector<std::string> argv;
  std::string cwd;  // "" = this process's working directory
  HostInput input = HostInput::kInherit;
  std::string input_path;
  std::string input_text;  // kText: at most kMaxInputText bytes
  HostOutput output = HostOutput::kInherit;
  // kNewFile: created with output_mode (less the umask); it must not exist
  // yet, and a symbolic link in its place is never followed.
  std::string output_path;
  int output_mode = 0600;
  // kCapture and kNewFile: the most bytes taken from the child; one byte
  // more and the child (with its process group) is killed. -1: no limit.
  int64_t output_limit = -1;
  // kCapture: once the output holds this text, the program (with its process
  // group) is stopped, as one stops a search that has found what it sought;
  // HostResult::stopped_at_mark tells. "": never.
  std::string stop_mark;
  bool quiet_errors = false;  // true: the child's standard error is dropped
  // The most bytes of address space the child may take (RLIMIT_AS), so that
  // an input crafted to need gigabytes makes the tool fail rather than
  // exhaust the machine. -1: no limit.
  int64_t memory_limit = -1;
  // true: the child runs in a session of its own, without a controlling
  // terminal, so no tool can stop to ask the console for a password or an
  // answer. false only for what the SysOp uses interactively.
  bool new_session = true;
  std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
  std::vector<std::string> unset_env;
};

inline constexpr std::size_t kMaxInputText = 4096;  // what a pipe takes at once

struct HostResult {
  // 0 when the program ran; kFileNotFound (not on the PATH or missing),
  // kAccessDenied (not executable, or output_path exists or cannot be
  // made), kPathNotFound (cwd missing), kNotEnoughMemory (no process).
  int dos_error = 0;
  int exit_kind = 0;  // 0 normal exit, 1 SIGINT, 2 any other signal
  int exit_code = 0;  // low byte of the exit status, for kind 0
  bool over_limit = false;   // killed for writing more than output_limit
  bool timed_out = false;    // killed at the host deadline, or not started after it
  bool stopped_at_mark = false;  // stopped when its output held stop_mark
  int output_error = 0;      // kWriteError when output_path could not be written in full
  int64_t output_bytes = 0;  // bytes taken from the child's standard output
  std::string output;        // kCapture: what it wrote, up to the limit
};

// Runs the command and waits for it. Success is dos_error == 0,
// exit_kind == 0, exit_code == 0, !over_limit, !timed_out and
// output_error == 0 (Succeeded below).
[[nodiscard]] HostResult RunHost(const HostCommand& command);

inline bool Succeeded(const HostResult& r) {
  return r.dos_error == 0 && r.exit_kind == 0 && r.exit_code == 0 && !r.over_limit &&
         !r.timed_out && r.output_error == 0;
}

// The time (MonotonicMs of clock.h, which every process reads alike and no
// change of the date moves) after which this process runs no host program: one
// that is still running then is killed with its process group, and one asked
// for later is not started; either gives timed_out. 0, the start, means none.
// It bounds how long the tools may work on one upload, however they are used.
void SetHostDeadline(int64_t deadline_ms);
int64_t HostDeadline();
bool HostDeadlinePassed();
// True once a program of this process was stopped, or not started, for the
// deadline: what it would have done is not done.
bool HostDeadlineStoppedWork();

// The full path of an executable regular file named name along the host PATH,
// or "" when there is none. A name holding '/' is returned as it is when it
// names an executable file.
std::string FindHostProgram(std::string_view name);

}  // namespace platform
