// Adding files to a ZIP, ARJ or LZH archive, and commenting an ARJ archive.
// Whatever was written is tested before success is reported, so a caller
// that deletes the original files afterwards never does so for a broken or
// incomplete archive.
#pragma once

#include <string>
#include <vector>

#include "tools/archive_formats.h"

namespace tools {

// Adds host_files (regular files, stored without their paths) to
// host_archive, creating it when it does not exist: "zip -j -nw" (ZIP,
// names taken literally, never as patterns),
// "arj a -e" (ARJ), "jlha a" in each file's directory (LZH). Then the
// archive must pass TestArchive and list every added file under its name
// with its size. Returns kDone; kFailed (a new archive that fails is
// removed; one that existed is left as the tool left it); kBadCommand (no
// file, or the archive path is not a file); kToolMissing.
// REQUIRES: format is kZip, kArj or kLzh.
int AddToArchive(ArchiveFormat format, const std::string& host_archive,
                 const std::vector<std::string>& host_files);

// Sets the archive comment of an ARJ archive from the text file
// host_comment ("arj c -z"), then tests the archive. Returns kDone,
// kFailed, kBadCommand (archive or comment file missing) or kToolMissing.
int CommentArjArchive(const std::string& host_archive, const std::string& host_comment);

}  // namespace tools
