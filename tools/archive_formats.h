// The six archive formats of the BBS and the strict integrity test of each,
// by the host tool that knows the format best; and RAR and 7-Zip, which no
// setting of the BBS names but SCAN.EXE opens by content where ClamAV cannot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/archive_listing.h"

namespace tools {

enum class ArchiveFormat { kZip, kArj, kLzh, kArc, kPak, kZoo, kRar, kSevenZip };

// "ZIP", "ARJ", "LZH", "ARC", "PAK", "ZOO", "RAR", "7-Zip".
std::string_view FormatLabel(ArchiveFormat format);

// True when lsar's name for what it listed is this format (PAK archives are
// an extension of ARC, and lsar may name them either way).
bool ListedAs(ArchiveFormat format, std::string_view lsar_format);

// Lists host_archive as an archive of this format: ZIP, ARJ and LZH headers
// are read in this program, and lsar lists the others (and archives whose
// headers this program does not take, such as a self-extracting ARJ);
// kDamaged when the headers read here are damaged.
// kListed only when it is an archive of this format (otherwise
// kNotAnArchive, reported in words); kTooMany when it holds more than
// max_members entries (kTooMany). listing == nullptr: only whether it is one.
ListStatus ListAs(ArchiveFormat format, const std::string& host_archive, int64_t max_members,
                  ArchiveListing* listing);

// Tests the archive: it must be listed as this format (ListAs), and pass
// the format's own test (RunFormatTest). *listing, when given, gets what
// was listed, so a caller need not list it again. Returns kDone, kFailed,
// kToolMissing, or kCannotCheck when it cannot be listed but the format's
// own tool finds it sound (exit_codes.h).
int TestArchive(ArchiveFormat format, const std::string& host_archive,
                ArchiveListing* listing = nullptr);

// The format's own test alone, for an archive already listed: "unzip -tqq"
// after the agreement of its local entries and central directory
// (zip_structure.h) (ZIP), "arj t" (ARJ), this program's check of the
// headers and "lhasa t" (LZH; lhasa alone lets a damaged header pass; lsar
// checks the headers this program does not read), "arc t" (ARC),
// "nomarch -t" (PAK), "lsar -t" (ZOO, RAR, 7-Zip).
int RunFormatTest(ArchiveFormat format, const std::string& host_archive);

// Runs a host tool for a stand-in: standard input /dev/null, output where the
// stand-in's goes. Returns kDone, kFailed (non-zero exit, signal) or
// kToolMissing (not installed), and reports a failure in words.
int RunTool(const std::vector<std::string>& argv, const std::string& cwd = "");

}  // namespace tools
