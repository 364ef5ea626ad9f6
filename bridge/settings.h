// The settings of the nodes that kelvbridge serves: one small text file per
// node, NAME=VALUE lines, read once at start.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

// How a spool directory is watched.
enum class Watch {
  kAuto,     // inotify where the file system reports changes, else a short poll
  kInotify,  // inotify (with a slow rescan besides, for lost events)
  kPoll,     // a short poll only: network shares, whose changes made by
             // another machine never reach inotify
};

struct NodeSettings {
  std::string file;         // where the settings were read, for messages
  int node = 0;             // NODE: the number KVNODE holds on the DOS side
  std::string spool;        // SPOOL: the host directory of the spool
  std::string start_dir;    // START_DIR: kvorn695's working directory (KVORN695.DAT)
  std::string program;      // KVORN695: the program; "" = kvorn695 beside kelvbridge
  bool local_line = true;   // LINE=local: kvorn695 gets 0 as speed and port
  std::string restart_command;  // RESTART_COMMAND: run through /bin/sh after status 24
  Watch watch = Watch::kAuto;   // WATCH
  // KELVORN_*, DOS_PATH and DOS_COMSPEC lines: kvorn695's environment on
  // top of kelvbridge's own, in the order of the file.
  std::vector<std::pair<std::string, std::string>> env;
};

// Parses the text of one node's settings file (named file in messages).
// Lines are NAME=VALUE; the value is everything after the first '=', blanks
// at both ends dropped, backslashes and quotes taken as they stand (DOS
// paths need no escaping). Blank lines and lines starting with '#' are
// skipped. Returns "" on success, else "file:line: what is wrong" (an unknown
// or repeated name, a bad value, a required name missing).
std::string ParseNodeSettings(std::string_view text, const std::string& file, NodeSettings* out);

// Reads the settings of every path: a file is one node's settings, a
// directory holds one node's settings in each of its *.conf files (in name
// order). Returns "" on success, else what failed.
std::string LoadNodeSettings(const std::vector<std::string>& paths,
                             std::vector<NodeSettings>* nodes);

}  // namespace bridge
