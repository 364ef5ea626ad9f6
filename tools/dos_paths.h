// From the DOS paths of a command tail to the host paths the real tools take.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

namespace tools {

// The host path of a DOS path (absolute, or relative to the current DOS
// drive and directory, which start as the host working directory). Trailing
// backslashes are dropped ("C:\WORK\" is the directory C:\WORK), except for a
// drive's root. False for an unmapped drive or a missing directory on the way.
bool HostPathOf(std::string_view dos_path, std::string* host);

// A file that a DOS file specification names, as the expansion found it:
// its directory, held open, and its name there, so that what is done to it
// next works through the directory's handle, not the whole path again.
struct FoundFile {
  std::string path;  // the host path: the directory's and the name
  std::shared_ptr<const platform::HostDir> dir;
  std::string name;  // as it is on the disk
  platform::HostFileId id;  // the regular file found
};

// The ordinary files that a DOS file specification names: one file, or, when
// its last name holds "*" or "?", every match of the DOS directory search
// (hidden and system files are not found, as DOS does). Only regular files
// are given, never a link, in the order the search finds them. False when
// the directory is missing or the one named file is not a regular file.
bool ExpandFileSpec(std::string_view dos_spec, std::vector<FoundFile>* files);

}  // namespace tools
