// Extracting an archive into a directory with the archiver of its type.
#pragma once

#include <string_view>

namespace screening {

// Extracts archive into target (no trailing backslash) when the upload is an
// archive. Sets RunExitCode to the archiver's result; a failed extraction is
// reported and clears KeepGoing. One into WorkDir1, where everything is
// scanned, also leaves the upload unchecked (NoteNotScanned).
void ExtractArchive(std::string_view archive, std::string_view target);

}  // namespace screening
