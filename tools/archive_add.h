// Adding files to a ZIP, ARJ or LZH archive, and commenting an ARJ archive.
// Whatever was written is tested before success is reported, so a caller
// that deletes the original files afterwards never does so for a broken or
// incomplete archive. The work is done on a copy in a private directory
// beside the archive (host_fs.h), where the tools' temporary files go too;
// the archive is replaced only by a rename of the tested copy, so it is
// always either as it was or finished.
#pragma once

#include <string>
#include <vector>

#include "tools/archive_formats.h"
#include "tools/dos_paths.h"

namespace tools {

// Adds host_files (regular files, stored without their paths) to
// host_archive, creating it when it does not exist. The files are gathered
// first, as hard links checked to be the regular files named, in
// directories of a private work directory that hold nothing else; then each
// archiver takes them all at once: "zip -j -nw -@" with their names on its
// input, in the order given (ZIP, names taken literally; a name that cannot
// be one line of that list: zip -r of the directory), "arj a -e" with the
// one wildcard "*" in it (ARJ, in the order arj finds them there),
// "jlha a" of the bare names in it (LZH). Files on another file system than
// the archive, or that may not be linked, are given by their paths instead.
// Then the
// archive must pass TestArchive and list every added file under its name
// with its size. Returns kDone; kFailed (the archive is left as it was, or
// not made; also when a file of a new archive's name appeared meanwhile,
// which is never replaced); kBadCommand (no file, or the archive path is
// not a file); kToolMissing.
// REQUIRES: format is kZip, kArj or kLzh.
int AddToArchive(ArchiveFormat format, const std::string& host_archive,
                 const std::vector<FoundFile>& host_files);

// Sets the archive comment of an ARJ archive from the text file
// host_comment ("arj c -z"), then checks the commented copy without a
// second decode: sound headers, the same members with their stored bytes
// unchanged, and the comment asked for (an archive whose headers this
// program does not read is tested by arj instead). Returns kDone,
// kFailed, kBadCommand (archive or comment file missing) or kToolMissing.
int CommentArjArchive(const std::string& host_archive, const std::string& host_comment);

}  // namespace tools
