// The one way this machine starts a child process, for DOS programs (Exec),
// host tools (RunHost) and the restart command: a vfork-like clone that
// shares this process's memory until the execve (no page tables copied, so a
// start costs the same however large this process is), never a shell. Every rule a child gets lives here once: the standard handles it is
// given and no other descriptor of ours (never a file of this program, never
// the caller's line), the signals back at their defaults and unblocked, and
// the one table from the exec's errno to a DOS error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ChildGroup {
  kSame,        // this process's process group and terminal
  kOwnGroup,    // a process group of its own, so that it can be killed whole
  kOwnSession,  // a session of its own, without a controlling terminal
};

struct SpawnRequest {
  std::string path;               // the program's host path
  std::vector<std::string> argv;  // argv[0] included
  // The child's environment as NAME=VALUE entries; nullptr: this process's.
  const std::vector<std::string>* env = nullptr;
  std::string cwd;                // "" keeps this process's directory
  int in = -1, out = -1, err = -1;  // the standard handles; -1 keeps ours
  int diag = -1;  // a muted child's diagnostics channel, its descriptor 3 (diagnostics.h)
  ChildGroup group = ChildGroup::kSame;
  int64_t memory_limit = -1;      // RLIMIT_AS in bytes; -1 no limit
  // true: the child is killed when this process ends, however it ends, so
  // an outside program never goes on writing into a work or private
  // directory whose owner is gone. false: it may outlive this process.
  bool ends_with_parent = false;
};

// Starts the child and returns 0 with *pid set, or the DOS error of why it
// could not run its program: kPathNotFound when cwd cannot be entered, else
// ExecErrorToDos of the start's or the exec's errno (the child is reaped).
[[nodiscard]] int Spawn(const SpawnRequest& request, pid_t* pid);

// How a child ended: kind 0 a normal exit with the low byte of its status,
// 1 death by SIGINT (Ctrl-C), 2 death by any other signal. lost: the wait
// itself failed (the child was reaped behind our back, as when SIGCHLD is
// ignored), so how it ended is unknown; kind is then 2, a failed program,
// never a clean exit.
struct ChildEnd {
  int kind = 0;
  int code = 0;
  bool lost = false;
};

// Waits for the child started by Spawn. A wait that fails gives lost, with
// a host diagnostic naming the error.
ChildEnd WaitChild(pid_t pid);

// The DOS error for an errno of starting a program: 2 not found, 3 path not
// found, 5 access denied (the default), 8 out of memory, 11 not a program.
int ExecErrorToDos(int error);

// The words of a DOS command tail, split at blanks and tabs (runs of them
// count as one; no quoting): how a host program named in
// KELVORN_HOST_PROGRAMS gets a tail as its arguments.
std::vector<std::string> SplitTail(std::string_view tail);

}  // namespace platform
