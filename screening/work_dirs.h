// The work directories of the screening and the conversion: made fresh for a
// run, emptied and removed after it.
#pragma once

#include <string_view>

namespace screening {

// Makes dir (no trailing backslash). A directory left by an earlier run is
// emptied, removed and made again; VirusDir and BadCrcDir are kept as they
// are. May set RunExitCode. A blank dir, the start directory or the upload
// directory is refused: logged, reported (error 3 or 5), KeepGoing cleared.
void CreateDir(std::string_view dir);

// Deletes the ordinary files in dir and removes it; a directory that does not
// exist is passed over silently. The current directory is as before. May set
// RunExitCode. The start directory and the upload directory, however named,
// are never emptied (a log line says so).
void RemoveDir(std::string_view dir);

}  // namespace screening
