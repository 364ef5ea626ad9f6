// What an archive holds, as lsar lists it (lsar -j): the one listing that the
// extraction trusts for the formats it extracts with unar, read with the same
// parser that then extracts by index, so the members written are exactly the
// members listed. The listing is read entry by entry from a file, so however
// many entries an archive claims, no more than the member limit is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/json.h"

namespace tools {

// What a member's header says it is. Whatever it says, a member that carries
// data is extracted as a plain file (see CarriesData).
enum class MemberKind {
  kFile,
  kDirectory,
  kLink,          // symbolic or hard link
  kDevice,        // character or block device
  kPipe,
  kSocket,
  kVolumeLabel,
  kResourceFork,
};

// "a directory", "a link", ... for messages.
std::string_view KindWords(MemberKind kind);

struct ArchiveMember {
  int64_t index = 0;     // lsar's index, for unar -i (the entry's place in the archive)
  std::string name;      // for messages: the name the archive gives, path and all (UTF-8), cut when very long
  std::string dos_name;  // the DOS name it gets: MakeDosName of the whole name
  int64_t size = -1;     // the size it declares, -1 when it declares none
  MemberKind kind = MemberKind::kFile;
  int crc_bits = 0;      // 32 or 16: the listing gives the checksum of its data; 0: none
  uint32_t crc = 0;
};

// An entry as this program reads it from the archive's own headers (ARJ,
// LZH), with where it lies, so that a decoder can be given any run of
// entries on its own (see the archive readers).
struct HeaderEntry {
  ArchiveMember member;  // size: what is extracted, the link text for a link
  int64_t begin = 0;     // its first header byte in the archive
  int64_t end = 0;       // one past its data
  int64_t data_begin = 0;  // its first byte of data (ARJ): [data_begin, end) is stored as it is
  int64_t data_size = 0;  // what a decoder writes for its data
  int method = 0;         // the format's number of its compression method
  bool has_link_text = false;  // the header holds a link's text: the member's data
  std::string link_text;
};

struct HeaderListing {
  int64_t prologue_end = 0;  // the archive's own header (ARJ's main header) ends here
  std::vector<HeaderEntry> entries;  // every entry, in archive order
};

// An archive of some of another's entries, byte for byte: its byte ranges
// [first, second) of the other archive, in order, then trailer.
struct ArchiveSlice {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  std::string trailer;
};

// False only for an entry that is no plain file and declares no data (an
// empty directory entry, an empty pipe): nothing of it is there to scan.
// Everything else, a link, a device or a directory with data included, is
// data that a DOS extractor writes as a file. An empty plain file is a
// member like any other.
bool CarriesData(const ArchiveMember& member);

// A name as messages show it: names of more than 200 bytes are cut in the
// middle.
std::string NameForMessages(std::string_view name);

struct ArchiveListing {
  std::string format;  // lsar's name of the format: "Zip", "ARJ", "LZH", "ARC", "Zoo"
  std::vector<ArchiveMember> members;  // every entry, directories and links too
};

// The kind of one entry of lsar's listing, from its flags, its POSIX file
// type and its DOS attributes (which count only for an archive made on a
// DOS-like system: an ARJ made on Unix keeps a Unix mode there).
MemberKind KindOfEntry(const JsonValue& entry);

// kDamaged: the archive's own headers, which this program reads, are
// damaged (a wrong checksum, cut short): no reader is to judge it otherwise.
enum class ListStatus { kListed, kNotAnArchive, kToolMissing, kTooMany, kDamaged };

// Reads lsar's JSON listing: kListed; kNotAnArchive when it is not one or
// lsar reports an error in it; kTooMany as soon as it holds more than
// max_members entries (the rest is not read).
ListStatus ReadLsarListing(JsonReader& reader, int64_t max_members, ArchiveListing* listing);
// The same of a listing in memory, without a member limit.
bool ParseLsarListing(std::string_view json, ArchiveListing* listing);

// Lists host_archive with "lsar -j -nr" (no look inside nested archives).
// The listing is written to a file in scratch_dir, a private directory, and
// read from there piece by piece; returns as ReadLsarListing, or
// kToolMissing. lsar itself runs within a memory limit, so an archive of
// millions of entries makes it fail (kNotAnArchive) rather than exhaust the
// machine.
ListStatus ListArchive(const std::string& host_archive, const std::string& scratch_dir,
                       int64_t max_members, ArchiveListing* listing);

}  // namespace tools
