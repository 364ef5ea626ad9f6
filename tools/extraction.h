// Safe extraction, shared by every extracting stand-in. Uploads attack here,
// so whatever an archive holds:
// - nothing is written outside the target directory: members are written
//   into files this program creates in the target itself, each by an
//   exclusive create through the directory's handle that never replaces a
//   file nor follows a link; the host tools' own files go to a private
//   directory inside it; no host tool ever creates a member's file or
//   follows a member's name;
// - paths are dropped, so "../X", "/TMP/X" and "A/B/C.TXT" all land flat;
// - a member that carries data is written as a plain file whatever its
//   header says it is (a link, a device, a pipe, a directory, a volume
//   label), as a DOS extractor would write it, so that the scanner sees it;
//   never as a link, device or pipe, and never executable. Only an entry
//   without data (an empty directory entry) is passed over;
// - every member gets a valid DOS 8.3 name in upper case (dos_names.h), and
//   a name already taken in the target gets a unique one that keeps its
//   extension, so no member overwrites a file or another member;
// - an archive with more entries than KELVORN_MAX_MEMBERS (directories and
//   links count too), or that declares or writes more than
//   KELVORN_MAX_BYTES, is refused, and whatever it wrote is removed. The
//   entries are counted while the listing is read, so a listing of millions
//   of entries is never held.
//
// The work is one pass over the archive: ZIP archives of stored and
// deflated members are read in this program; ARJ and LZH archives have
// their headers read here and every member decoded by one "7z x -so" run;
// other formats (other ZIP methods, LZH's older methods) stream every
// member from one "unar -o -" run. The streams are cut by the sizes the
// headers or the listing give and checked by their checksums.
#pragma once

#include <string>

#include "tools/archive_formats.h"
#include "tools/settings.h"

namespace tools {

// Extracts host_archive, which must be of the given format, into the
// existing directory host_target. Returns:
// - kDone: every member extracted, each matched its checksum, and the
//   archive passed the format's test (for the formats read by unar);
// - kFailed: not such an archive, or damaged (the members that could be read
//   are still extracted, so that the scanner sees them; a damaged member
//   itself is not), or a member could not be written;
// - kOverLimit: refused for the limits; nothing of it is left;
// - kBadCommand: the archive or the target is missing;
// - kToolMissing: 7z, lsar, unar or the format's test tool is not installed.
int ExtractArchive(ArchiveFormat format, const std::string& host_archive,
                   const std::string& host_target, const ExtractionLimits& limits);

}  // namespace tools
