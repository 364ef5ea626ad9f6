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
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace bridge {

// The files of one node found in a spool: their names as they are on the
// disk (a share may keep any letter case), "" where there is none.
struct NodeFiles {
  std::string tmp, req, wrk, run, fresh_answer, answer;
};

// The files of every node in the host directory dir, by DOS base name in
// upper case ("NODE1"). Returns "" on success, else what failed.
std::string ScanSpool(const std::string& dir, std::map<std::string, NodeFiles>* nodes);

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

// Writes bytes to dir/name through dir/temp_name, flushed to the disk and
// renamed into place, so no reader ever sees a part of it. Returns "" on
// success, else what failed.
std::string WriteFileAtomically(const std::string& dir, const std::string& name,
                                const std::string& temp_name, std::string_view bytes);

// Reads a whole file of at most limit bytes (one byte more is returned
// when the file is longer). Returns "" on success, else what failed.
std::string ReadSmallFile(const std::string& path, std::size_t limit, std::string* bytes);

// Flushes the directory dir itself, so that renames and unlinks in it last.
void SyncDirectory(const std::string& dir);

// The text of a .RUN marker for the process pid, and whether the process a
// marker names is still the same running process (its id and start time).
std::string RunMarkerText(int pid);
bool RunMarkerProcessAlive(std::string_view marker);

// The start time of process pid in clock ticks since boot, or -1 when no
// such process runs (an ended one that is not reaped yet included).
long long ProcessStartTime(int pid);

// Takes the spool's lock file KVBRIDGE.LCK, so that two bridges never serve
// one spool. Returns the descriptor holding the lock, or -1 with *error set.
int LockSpool(const std::string& dir, std::string* error);

}  // namespace bridge
