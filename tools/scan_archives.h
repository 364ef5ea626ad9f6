// SCAN.EXE's own opening of archives. ClamAV reads ZIP, ARJ and LZH inside
// what it scans, but not ARC, PAK or ZOO, which DOS boards are full of, nor
// RAR where it is built without its RAR reader (as Debian builds it); and
// kvorn695's nested search takes an archive only by its extension. So the
// scanner opens, by content, the archives among the files it is given that
// neither would open, with the same safe extraction and the same budget as
// every other extraction of the upload, and what they hold is scanned with
// the rest, level by level.
#pragma once

#include <functional>
#include <string>

#include "tools/archive_formats.h"

namespace tools {

// The format of the archive host_file holds, by its signature, whatever its
// name: false when it begins like none of the eight (ArchiveFormat).
bool ArchiveFormatOf(const std::string& host_file, ArchiveFormat* format);

// True for a name whose extension is one of the seven that kvorn695's nested
// search takes: ARC, ARJ, ICE, LZH, PAK, ZIP, ZOO.
bool NestedSearchTakes(const std::string& name);

// Archives inside archives deeper than this are not opened: the scan of
// what holds them fails.
inline constexpr int kMaxOpenedLevels = 8;

// Which of the formats that ClamAV reads on some hosts and not on others
// it reads here: as SCAN.EXE finds out by asking it, or as the list below
// has it where asking costs too much (Debian's ClamAV reads 7-Zip, not RAR).
struct ClamavReads {
  bool rar = false;
  bool seven_zip = true;
};

struct Opening {
  std::string dir;       // where the opened archives were extracted; "" if none
  bool complete = true;  // false: an archive could not be opened, or lay too deep
};

// Opens the archives of target (a file, or the files of a directory and its
// sub-directories, links never followed) that ClamAV cannot read (ARC, PAK,
// ZOO, and RAR or 7-Zip as reads says: asked only when such an archive is
// met under a name the nested search takes) or that the nested search will not
// take (a ZIP named DATA.DAT, any RAR or 7-Zip named as such), each
// into a directory of its own below a private directory; then every archive
// found in what they held, level by level, up to kMaxOpenedLevels, all below
// a private directory in the host's temporary directory (TMPDIR), never
// inside target, which is scanned on its own. An archive opened whole from
// that directory is removed from it: what it held is there to be scanned.
// REQUIRES: the caller removes opening->dir when the scan is done.
void OpenArchivesForScan(const std::string& target, const std::function<ClamavReads()>& reads,
                         Opening* opening);

}  // namespace tools
