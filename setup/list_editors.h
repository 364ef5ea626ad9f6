// The editors of the directory lists in StartDir that kvorn695 reads:
// NoScan.Lst (upload directories never processed) and ComntDir.Lst (upload
// directories whose uploads get archive comments). Each shows how many
// directories its file holds and adds one typed directory per screen until
// an empty line; entries are only ever added.
//
// Every entry is on disk when its screen is left. A list that cannot be
// created, read or extended ends the program with the I/O error as exit code.
#pragma once

#include <string>
#include <string_view>

namespace setup {

// The line a typed directory becomes: at most 254 of its characters, without
// its trailing backslashes, and exactly one backslash after them, so that it
// names the directory kvorn695 compares it with, however long.
std::string ListEntry(std::string_view typed);

// Extends NoScan.Lst when UseNoScan is set; a new file starts with "C:\",
// BbsPath with a backslash, GfilesPath and AltfilePath.
void EditNoScanList();

// Extends ComntDir.Lst when AddZipComments or AddArjComments is set.
void EditComntDirList();

}  // namespace setup
