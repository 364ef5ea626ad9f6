// What an archive holds, as lsar lists it (lsar -j): the one listing that the
// extraction trusts, read with the same parser that then extracts by index,
// so the members written are exactly the members listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/json.h"

namespace tools {

enum class MemberKind {
  kFile,       // data to extract
  kDirectory,  // nothing to write: members land flat in the target
  kLink,       // symbolic or hard link: never created
  kSpecial,    // device, pipe, socket, volume label, resource fork: never created
};

struct ArchiveMember {
  int64_t index = 0;     // lsar's index, for unar -i
  std::string name;      // the name as the archive gives it, path and all (UTF-8)
  int64_t size = -1;     // the size it declares, -1 when it declares none
  MemberKind kind = MemberKind::kFile;
};

struct ArchiveListing {
  std::string format;  // lsar's name of the format: "Zip", "ARJ", "LZH", "ARC", "Zoo"
  std::vector<ArchiveMember> members;
};

// The most of lsar's listing that is read; a longer one is refused.
inline constexpr int64_t kMaxListingBytes = int64_t(256) << 20;

// The kind of one entry of lsar's listing, from its flags, its POSIX file
// type and its DOS attributes: whichever says "not a plain file" wins.
MemberKind KindOfEntry(const JsonValue& entry);

// Reads lsar's JSON listing. False when it is not one, or lsar reports an
// error in it.
bool ParseLsarListing(std::string_view json, ArchiveListing* listing);

enum class ListStatus { kListed, kNotAnArchive, kToolMissing };

// Lists host_archive with "lsar -j -nr" (no look inside nested archives).
ListStatus ListArchive(const std::string& host_archive, ArchiveListing* listing);

}  // namespace tools
