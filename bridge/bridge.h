// The bridge itself: watches the spool directories of the nodes, runs
// kvorn695 for each request with that node's settings, runs the node's
// restart after a virus, and writes the answers; several nodes at once,
// each request once, also across restarts of the bridge (spool.h).
//
// A host program beside the DOS machine, not part of it: bridge/ uses POSIX
// directly (signals, inotify, the spool's files) and platform/ for the drive
// mapping and the one way children start; kvorn695 runs as a child.
#pragma once

#include <string>
#include <vector>

#include "bridge/settings.h"

namespace bridge {

struct BridgeOptions {
  bool once = false;      // handle what waits now, then end
  bool check = false;     // check the settings and say what would be served, then end
  std::string self_dir;   // kelvbridge's own directory: the default kvorn695 is there
};

// Sets up every spool (made when missing, locked, the DOS side written into
// it) and serves the nodes until SIGTERM, SIGINT or SIGHUP. A stop lets the
// runs of kvorn695 in progress finish and answers them first; a second stop
// signal ends at once, and the next start sees to what was left. Writes
// what it does to standard error, one line each. Returns 0 after a stop (or
// the end of a once run or a check), 1 when the set-up failed or no spool is
// left to serve (each was replaced, or another bridge took it).
int RunBridge(const std::vector<NodeSettings>& nodes, const BridgeOptions& options);

}  // namespace bridge
