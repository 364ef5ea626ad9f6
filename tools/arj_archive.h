// ARJ archives read in this program: the chain of headers, each checked by
// its CRC-32, with every member's name, size, type and the CRC-32 of its
// data. What is written inside the members is left to the host tools.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/archive_listing.h"
#include "tools/file_io.h"

namespace tools {

enum class ArjStatus {
  kRead,
  kNotRead,    // no ARJ archive that starts at its first byte and holds together
  kTooMany,    // more than the most entries allowed (the rest is not read)
};

// Reads the main header and every member's header of file, in archive order,
// into *members (index: the member's place); members == nullptr only counts.
ArjStatus ReadArjHeaders(FileReader& file, int64_t max_entries, std::vector<ArchiveMember>* members);

}  // namespace tools
