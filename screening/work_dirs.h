// The work directories of the screening and the conversion: made fresh for a
// run, emptied and removed after it.
#pragma once

#include <string_view>

namespace screening {

// Makes dir (no trailing backslash). A directory left by an earlier run is
// emptied, removed and made again; VirusDir and BadCrcDir are kept as they
// are. May set RunExitCode.
void CreateDir(std::string_view dir);

// Deletes the ordinary files in dir and removes it; a directory that does not
// exist is passed over silently. The current directory is as before. May set
// RunExitCode.
void RemoveDir(std::string_view dir);

}  // namespace screening
