// LZH archives read in this program: the headers of levels 0, 1 and 2, each
// checked by its checksum or CRC-16, with every member's name, size, type,
// method, the CRC-16 of its data, and where it lies. What is written inside
// the members is left to a decoder.
#pragma once

#include <cstdint>
#include <string>

#include "tools/archive_listing.h"
#include "tools/file_io.h"

namespace tools {

enum class LzhStatus {
  kRead,
  kDamaged,   // a header whose checksum or CRC is wrong, or that is cut short
  kNotRead,   // no LZH archive whose headers this program reads (a program
              // stub before it, header level 3): another reader decides
  kTooMany,   // more than the most entries allowed (the rest is not read)
};

// The methods, by their five-character ids ("-lh5-") as HeaderEntry::method
// holds them: the index in this table.
inline constexpr const char* kLzhMethods[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                              "-lh5-", "-lh6-", "-lh7-", "-lhd-", "-lzs-",
                                              "-lz4-", "-lz5-", "-pm0-", "-pm1-", "-pm2-"};
constexpr int kLzhDirectoryMethod = 8;  // "-lhd-": a directory (or a Unix link)
constexpr int kLzhOtherMethod = -1;     // an id not in the table

// Reads the headers of file from its first byte up to the end mark (a zero
// byte, or the end of the file) into *listing, in archive order (index: the
// member's place); listing == nullptr only counts. A Unix link, a "-lhd-"
// entry named "name|target", is a link whose text is the target.
LzhStatus ReadLzhHeaders(FileReader& file, int64_t max_entries, HeaderListing* listing);

// The LZH archive of the entries [from, to) of listing alone, as a decoder is
// given them. REQUIRES: listing was read by ReadLzhHeaders; from < to <= its
// entries.
ArchiveSlice LzhSlice(const HeaderListing& listing, std::size_t from, std::size_t to);

}  // namespace tools
