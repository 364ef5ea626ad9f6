// The spool directory: the files by which nodes and the bridge hand a
// request over and back, and what the bridge does with what it finds there.
//
// For the node whose DOS base name is NODEn:
//   NODEn.TMP  the node is writing a request      (the node's; never touched here)
//   NODEn.REQ  a request, complete                (the node renames .TMP to it)
//   NODEn.WRK  the request, claimed by the bridge (renamed from .REQ)
//   NODEn.RUN  kvorn695 was started for .WRK: its process id and start time
//   NODEn.NEW  an answer being written
//   NODEn.BAT  the answer                          (renamed from .NEW)
// Every step is one rename or one unlink, so a bridge that stops at any
// point finds on its next start which steps were done (NextStep).
//
// Every operation goes through the spool's open directory, never its name:
// a spool that is moved, or removed and made anew, is still the directory
// the bridge locked and read, so nothing of one spool's requests and answers
// ever lands in another (SpoolReplaced tells the bridge to stop serving it).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace bridge {

// A spool directory held open: every file of it is reached through fd.
// host is its host path, for messages and the fault hook (platform/fault_hook.h).
struct SpoolDir {
  int fd = -1;
  std::string host;
};

// Opens the directory host. Returns "" on success, else what failed.
std::string OpenSpoolDir(const std::string& host, SpoolDir* dir);
void CloseSpoolDir(SpoolDir* dir);

// True when host no longer names the directory dir holds: it was removed,
// moved away, or removed and made anew.
bool SpoolReplaced(const SpoolDir& dir);

// The files of one node found in a spool: their names as they are on the
// disk (a share may keep any letter case), "" where there is none.
struct NodeFiles {
  std::string tmp, req, wrk, run, fresh_answer, answer;
};

// The files of every node in dir, by DOS base name in upper case ("NODE1").
// Returns "" on success, else what failed.
std::string ScanSpool(const SpoolDir& dir, std::map<std::string, NodeFiles>* nodes);

// The name of a node's file: FileName("NODE1", "REQ") is "NODE1.REQ".
std::string FileName(std::string_view base, std::string_view extension);

// The base name of node number n ("NODE7").
std::string NodeBase(int node);

// What a node's files ask for next.
enum class Step {
  kNone,             // nothing waiting
  kClaim,            // a request waits: claim it (.REQ to .WRK), then kProcess
  kProcess,          // a claimed request that kvorn695 never started for: run it
  kAnswered,         // the answer of the claimed request is written: clean up
  kUnfinished,       // kvorn695 was started, but no answer was written: the
                     // outcome is unknown; the request must not be run again
  kDropRunMarker,    // only the marker of a finished request is left
};
Step NextStep(const NodeFiles& files);

// Writes bytes to name in dir through temp_name, flushed to the disk and
// renamed into place, so no reader ever sees a part of it. Returns "" on
// success, else what failed (its path and the system's reason; the same
// fault gives the same text every time).
std::string WriteFileAtomically(const SpoolDir& dir, const std::string& name,
                                const std::string& temp_name, std::string_view bytes);

// Renames from to to within dir (*gone: from was not there); removes name
// from dir (a missing file is no failure). Each returns "" on success, else
// what failed.
std::string RenameInSpool(const SpoolDir& dir, const std::string& from, const std::string& to,
                          bool* gone);
std::string RemoveFromSpool(const SpoolDir& dir, const std::string& name);

// Reads the whole file name of dir, of at most limit bytes (one byte more
// is returned when the file is longer). Returns "" on success, else what
// failed.
std::string ReadSmallFile(const SpoolDir& dir, const std::string& name, std::size_t limit,
                          std::string* bytes);

// Flushes the directory itself, so that renames and unlinks in it last.
void SyncDirectory(const SpoolDir& dir);

// The text of a .RUN marker for the process pid, and whether the process a
// marker names is still the same running process (its id and start time).
std::string RunMarkerText(int pid);
bool RunMarkerProcessAlive(std::string_view marker);

// The start time of process pid in clock ticks since boot, or -1 when no
// such process runs (an ended one that is not reaped yet included).
long long ProcessStartTime(int pid);

// Takes the spool's lock file KVBRIDGE.LCK, so that two bridges never serve
// one spool. Returns the descriptor holding the lock, or -1 with *error set.
int LockSpool(const SpoolDir& dir, std::string* error);

// True while lock is the lock file that dir holds under its name (it was
// not removed or replaced).
bool LockStillInPlace(const SpoolDir& dir, int lock);

}  // namespace bridge
