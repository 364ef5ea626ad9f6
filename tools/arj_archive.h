// ARJ archives read in this program: the chain of headers, each checked by
// its CRC-32, with every member's name, size, type, method, the CRC-32 of
// its data, and where it lies. What is written inside the members is left
// to a decoder; a Unix link's text, which its extended header holds, is
// read here.
#pragma once

#include <cstdint>
#include <string>

#include "tools/archive_listing.h"
#include "tools/file_io.h"

namespace tools {

enum class ArjStatus {
  kRead,
  kNotRead,    // no ARJ archive that starts at its first byte and holds together
  kTooMany,    // more than the most entries allowed (the rest is not read)
};

// ARJ's method numbers: 0 stored, 1 to 3 the LZ77 and Huffman methods, 4
// the fastest.
constexpr int kArjLastMethod = 4;
// The entry's header flags: its data is garbled (encrypted).
constexpr int kArjGarbled = 0x100;

// Reads the main header and every member's header of file, in archive order,
// into *listing (index: the member's place; method: ARJ's method number,
// plus kArjGarbled for a garbled member); listing == nullptr only counts.
// A Unix special file is a link (its text in link_text), a pipe or a device.
ArjStatus ReadArjHeaders(FileReader& file, int64_t max_entries, HeaderListing* listing);

// The archive comment of file's main header (checked by its CRC-32): the
// text after the archive's name, up to its NUL. False when file does not
// start with a sound ARJ main header.
bool ReadArjComment(FileReader& file, std::string* comment);

// The ARJ archive of the main header and the entries [from, to) of listing,
// as a decoder is given them alone. REQUIRES: listing was read by
// ReadArjHeaders; from < to <= its entries.
ArchiveSlice ArjSlice(const HeaderListing& listing, std::size_t from, std::size_t to);

}  // namespace tools
