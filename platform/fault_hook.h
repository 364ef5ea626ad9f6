// The fault hook: lets a test make chosen operations of the machine layer
// fail on cue, and stop the process at a named point, in the manner of an
// injectable environment. The programs are the ones shipped; the hook is
// configured from KELVORN_FAULTS, read once, on the first operation it
// guards. Unset, each guarded operation pays one load and an untaken branch
// beside its system call.
//
// KELVORN_FAULTS holds rules separated by ';':
//   [PROGRAM/]OP:TARGET:COUNT[:RESULT]
// - PROGRAM: the program the rule is for, by the name it was started under
//   (PKZIP.EXE), ignoring case; without it, kvorn695.
// - OP and what TARGET is matched against (a shell pattern, fnmatch without
//   special slashes, so "*/VIRUS/*" matches every file below a VIRUS):
//     write   a write to a file (a text file's flush, a record write), by its
//             host path;
//     create  making a file (create or truncate) or a directory, by its path;
//     rename  a rename, by the host path of its source or of its target;
//     space   a free-space query, by the host directory of the drive;
//     kill    reaching the named point TARGET (FaultPoint): SIGKILL;
//     stop    the same, SIGSTOP (a test continues or kills the process).
// - COUNT: K, the K-th matching operation of that rule only; K+, the K-th
//   and every later one (a disk that stays full).
// - RESULT: for write, create and rename the host error the operation meets:
//   ENOSPC, EIO, EACCES, EROFS, EXDEV, EMFILE; for space a number of free
//   bytes, or EIO for a query that fails (-1); none for kill and stop.
// A rule that cannot be understood is said on standard error and left out.
//
// Example: "write:*/VIRUS/*:1+:ENOSPC;kill:ConvertStep:1".
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace platform {

enum class FaultOp { kWrite, kCreate, kRename, kSpace };

namespace fault_detail {
// 0 not read yet, 1 no rules, 2 armed.
extern std::atomic<int> g_hook_state;
int InjectedFaultSlow(FaultOp op, std::string_view host_path, std::string_view other_path);
bool InjectedFreeSpaceSlow(std::string_view host_root, int64_t* free_bytes);
void FaultPointSlow(std::string_view point);
}  // namespace fault_detail

// The host error (errno) that op on host_path must meet now, or 0 for none.
// A rename names its source and target (either may match). Counts the
// operation against every rule it matches.
inline int InjectedFault(FaultOp op, std::string_view host_path,
                         std::string_view other_path = {}) {
  if (fault_detail::g_hook_state.load(std::memory_order_relaxed) == 1) return 0;
  return fault_detail::InjectedFaultSlow(op, host_path, other_path);
}

// True when a free-space query on the drive whose host directory is
// host_root is to give *free_bytes (-1 for a failed query) instead of the
// file system's figure.
inline bool InjectedFreeSpace(std::string_view host_root, int64_t* free_bytes) {
  if (fault_detail::g_hook_state.load(std::memory_order_relaxed) == 1) return false;
  return fault_detail::InjectedFreeSpaceSlow(host_root, free_bytes);
}

// A named point of the program (the main sequence names one before each of
// its steps, by the step's name). A kill or stop rule for it acts here.
inline void FaultPoint(std::string_view point) {
  if (fault_detail::g_hook_state.load(std::memory_order_relaxed) == 1) return;
  fault_detail::FaultPointSlow(point);
}

// For unit tests: replaces the rules with rules (the KELVORN_FAULTS syntax),
// which then apply to this process whatever its name; "" disarms the hook.
// Returns the number of rules that could not be understood.
int SetFaultRulesForTest(std::string_view rules);

}  // namespace platform
