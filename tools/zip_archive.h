// ZIP archives read in this program: the central directory walked in place
// (the entries a DOS PKUNZIP extracts, in its order), and the data of stored
// and deflated members, checked against their sizes and CRC-32. Other
// methods and encrypted members are left to the host tools.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/archive_listing.h"
#include "tools/file_io.h"

namespace tools {

struct ZipEntry {
  ArchiveMember member;       // index: the entry's place in the central directory
  int64_t header_offset = 0;  // of its local header in the file
  int64_t compressed_size = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
};

enum class ZipStatus {
  kRead,
  kNotRead,    // not a single-disk ZIP archive whose directory holds together
  kTooMany,    // more than the most entries allowed (the rest is not read)
};

// Reads the end record (ZIP64 too) and the central directory of file into
// *entries, every entry (directories and links too) in directory order. A
// directory that the end record places after data before it (a program
// stub, as in a self-extracting archive) is found where it really lies.
// entries == nullptr only counts.
ZipStatus ReadZipDirectory(FileReader& file, int64_t max_entries, std::vector<ZipEntry>* entries);

// True when this program reads the entry's data itself: stored or deflated,
// and not encrypted.
bool ReadsZipData(const ZipEntry& entry);

enum class ZipData {
  kSound,    // exactly the declared size came out, with the declared CRC-32
  kDamaged,  // a bad local header, a broken stream, another size or checksum
  kStopped,  // take asked to stop
};

// Streams the data of entry to take, piece by piece; take returns false to
// stop. Never gives more than the declared size: a stream that holds more is
// damaged at that point. REQUIRES: ReadsZipData(entry).
ZipData ReadZipMember(FileReader& file, const ZipEntry& entry,
                      const std::function<bool(const char* data, std::size_t size)>& take);

}  // namespace tools
