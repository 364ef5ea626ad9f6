// Names by which the host tools open an archive. lsar and unar take their
// arguments as UTF-8 and cannot open a path that is not: a DOS name in code
// page 437 (ÄÖ.ZIP, bytes 8E 99) is a good name on the board and no UTF-8 at
// all. And they read more than the file named: by its name they join it with
// the files beside it as the volumes of one archive (GAME1.RAR with
// GAME2.RAR, X.RAR with X.R00, X.PART1.RAR with X.PART2.RAR, X.001 with
// X.002), so a sound upload would be judged with its neighbour's bytes.
#pragma once

#include <string>

#include "platform/host_fs.h"

namespace tools {

// One regular file opened for the host tools while the object lives: path()
// is /proc/<pid>/fd/<n> of a descriptor this process opened on it (never
// through a link), a name of our own making that the tools can open and that
// no other file resembles, so that they read exactly that one file. path()
// is host_path itself when it cannot be opened so, and the tool then fails
// on it as it would have.
class ToolFile {
 public:
  explicit ToolFile(const std::string& host_path);
  ToolFile(const ToolFile&) = delete;
  ToolFile& operator=(const ToolFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  platform::HostReader reader_;
  std::string path_;
};

// True when every byte of path is printable ASCII (20 to 7E hex).
bool IsPlainAscii(const std::string& path);

}  // namespace tools
