// Safe extraction, shared by every extracting stand-in. Uploads attack here,
// so whatever an archive holds:
// - nothing is written outside the target directory: members are streamed
//   one by one from "unar -o - -i INDEX" into files this program creates in
//   a private directory inside the target, and only then moved into the
//   target itself; the real tool never creates a file or follows a name;
// - paths are dropped, so "../X", "/TMP/X" and "A/B/C.TXT" all land flat;
// - links, devices, pipes and the like are never created (skipped);
// - every member gets a valid DOS 8.3 name in upper case (dos_names.h), and
//   a name already taken in the target gets a unique one that keeps its
//   extension, so no member overwrites a file or another member;
// - an archive with more members than KELVORN_MAX_MEMBERS, or that declares
//   or writes more than KELVORN_MAX_BYTES, is refused, and whatever it wrote
//   is removed.
#pragma once

#include <string>

#include "tools/archive_formats.h"
#include "tools/settings.h"

namespace tools {

// Extracts host_archive, which must be of the given format, into the
// existing directory host_target. Returns:
// - kDone: every member extracted and the archive passed its test;
// - kFailed: not such an archive, or damaged (the members that could be read
//   are still extracted, so that the scanner sees them), or a member could
//   not be written;
// - kOverLimit: refused for the limits; nothing of it is left;
// - kBadCommand: the archive or the target is missing;
// - kToolMissing: lsar, unar or the format's test tool is not installed.
int ExtractArchive(ArchiveFormat format, const std::string& host_archive,
                   const std::string& host_target, const ExtractionLimits& limits);

}  // namespace tools
