// Names the host tools can open. lsar and unar take their arguments as UTF-8
// and cannot open a path that is not: a DOS name in code page 437 (ÄÖ.ZIP,
// bytes 8E 99) is a good name on the board and no UTF-8 at all.
#pragma once

#include <string>

namespace tools {

// The path by which a host tool opens the regular file host_path: host_path
// itself when it is printable ASCII throughout; otherwise /proc/<pid>/fd/<n>
// of a descriptor this process opened on it (never through a link) and keeps
// open until it ends, so that the tool reads exactly that file under a name
// of our own making. host_path again when it cannot be opened so, and the
// tool then fails on it as it would have.
std::string ToolPath(const std::string& host_path);

// True when every byte of path is printable ASCII (20 to 7E hex).
bool IsPlainAscii(const std::string& path);

}  // namespace tools
