// The current directory kept for the length of a scope: a step that changes
// to the directory its programs start in is back where it began on every way
// out, early returns included.
#pragma once

#include <string>

#include "platform/drives.h"

namespace services {

class CurrentDirKeeper {
 public:
  // Remembers the current directory, drive included.
  CurrentDirKeeper() : remembered_(platform::CurrentDir(0)) {}
  // Changes back to it, as far as it still exists: a directory removed
  // meanwhile leaves the current one as it is.
  ~CurrentDirKeeper() {
    if (!remembered_.empty()) (void)platform::ChangeDir(remembered_);
  }
  CurrentDirKeeper(const CurrentDirKeeper&) = delete;
  CurrentDirKeeper& operator=(const CurrentDirKeeper&) = delete;

 private:
  std::string remembered_;
};

}  // namespace services
