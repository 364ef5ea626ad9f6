// The six archive formats of the BBS and the strict integrity test of each,
// by the host tool that knows the format best.
#pragma once

#include <string>
#include <string_view>

#include "tools/archive_listing.h"

namespace tools {

enum class ArchiveFormat { kZip, kArj, kLzh, kArc, kPak, kZoo };

// "ZIP", "ARJ", "LZH", "ARC", "PAK", "ZOO".
std::string_view FormatLabel(ArchiveFormat format);

// True when lsar's name for what it listed is this format (PAK archives are
// an extension of ARC, and lsar may name them either way).
bool ListedAs(ArchiveFormat format, std::string_view lsar_format);

// Tests the archive: a ZIP archive's local entries and central directory
// must agree (zip_structure.h); it must be listed as this format by lsar, and
// pass the format's own test: "unzip -tqq" (ZIP), "arj t" (ARJ), "lhasa t"
// and "lsar -t" (LZH; lhasa alone lets a damaged header pass), "arc t"
// (ARC), "nomarch -t" (PAK), "lsar -t" (ZOO). Returns kDone, kFailed,
// kToolMissing, kOverLimit (more ZIP entries than KELVORN_MAX_MEMBERS), or
// kCannotCheck when lsar cannot read an archive that the format's own tool
// finds sound (exit_codes.h).
int TestArchive(ArchiveFormat format, const std::string& host_archive);

// Runs a host tool for a stand-in: standard input /dev/null, output where the
// stand-in's goes. Returns kDone, kFailed (non-zero exit, signal) or
// kToolMissing (not installed), and reports a failure in words.
int RunTool(const std::vector<std::string>& argv, const std::string& cwd = "");

}  // namespace tools
