/*
 * Finds a ZIP archive's central directory from the back of the file, turns its records into
 * entries, and later streams and checks the data of single members. ReadZipDirectory takes the end
 * record from FindEnd, lets ReadEnd64 replace its values when a ZIP64 record exists, and then
 * walks the headers up to where the end records begin. The offsets it stores are already moved
 * past a stub before the archive, so ReadZipMember can use them as file positions. ReadZipMember
 * takes size, compressed size and CRC from the entry and only the position of the data from the
 * local header. No state outlives a call, but an entry is only meaningful with the file it was
 * read from.
 */
#include "tools/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "tools/dos_names.h"
#include "tools/zip_layout.h"

namespace tools {
namespace {

using zip::Get16;
using zip::Get32;
using zip::Get64;

// Upper limit of the input buffer and fixed size of the inflate output buffer, so memory use does
// not grow with the member.
constexpr std::size_t kChunk = std::size_t(256) << 10;

// Filled by FindEnd and, for ZIP64, overwritten by ReadEnd64. The directory is taken to end
// exactly at the position in at, so that field must move together with the other three.
struct EndRecord {
  int64_t at = 0;  // where the end record (or the ZIP64 one) lies
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
};

// The last end record whose comment fits in the file.
bool FindEnd(FileReader& file, EndRecord* end) {
  int64_t size = file.size();
  if (size < int64_t(zip::kEndSize)) return false;
  // An end record is 22 bytes and its comment at most 65535, so the last 65557 bytes are enough. A
  // smaller file is read whole.
  int64_t tail_size = std::min<int64_t>(size, int64_t(zip::kEndSize + zip::kMaxComment));
  std::string tail(std::size_t(tail_size), '\0');
  if (file.ReadAt(size - tail_size, tail.data(), tail.size()) != tail_size) return false;
  std::size_t i = zip::FindEndRecord(tail);
  if (i == std::string_view::npos) return false;
  const unsigned char* e = zip::BytesAt(tail, i);
  if (Get16(e + zip::kEndDisk) != 0 || Get16(e + zip::kEndDirectoryDisk) != 0) return false;
  // The hit is an index into tail; adding the start of the tail makes it a file position.
  end->at = size - tail_size + int64_t(i);
  end->entries = Get16(e + zip::kEndEntries);
  end->directory_size = Get32(e + zip::kEndDirectorySize);
  end->directory_offset = Get32(e + zip::kEndDirectoryOffset);
  return true;
}

// The ZIP64 end record, when a locator stands before the end record. It is
// looked for where it lies, right before the locator, and then where the
// locator says (which a stub before the archive moves).
bool ReadEnd64(FileReader& file, EndRecord* end) {
  constexpr int64_t kLocatorSize = int64_t(zip::kZip64LocatorSize);
  constexpr int64_t kRecordSize = int64_t(zip::kZip64EndSize);
  unsigned char locator[zip::kZip64LocatorSize];
  // Without a locator the 16-bit and 32-bit values from FindEnd stand, and that counts as success.
  // Once a locator is there, a record must be found or the archive is not read.
  if (end->at < kLocatorSize ||
      file.ReadAt(end->at - kLocatorSize, locator, zip::kZip64LocatorSize) != kLocatorSize ||
      Get32(locator) != zip::kZip64LocatorSignature) {
    return true;  // no ZIP64 end record
  }
  if (end->at < kLocatorSize + kRecordSize) return false;
  unsigned char record[zip::kZip64EndSize];
  // The last place where a fixed-size record fits before the locator. With the end record at 1000,
  // the locator is at 980 and this is 924.
  const uint64_t latest = uint64_t(end->at - kLocatorSize - kRecordSize);
  for (uint64_t at : {latest, Get64(locator + zip::kZip64LocatorEndOffset)}) {
    // The bound is tested before the cast: the locator's offset is an arbitrary 64-bit value, and
    // beyond latest the record would run into the locator.
    if (at > latest || file.ReadAt(int64_t(at), record, zip::kZip64EndSize) != kRecordSize ||
        Get32(record) != zip::kZip64EndSignature) {
      continue;
    }
    if (Get32(record + zip::kZip64EndDisk) != 0 || Get32(record + zip::kZip64EndDirectoryDisk) != 0) {
      return false;  // more than one disk
    }
    // The directory now ends at the ZIP64 record, not at the plain end record; ReadZipDirectory
    // counts back from here.
    end->at = int64_t(at);
    end->entries = Get64(record + zip::kZip64EndEntries);
    end->directory_size = Get64(record + zip::kZip64EndDirectorySize);
    end->directory_offset = Get64(record + zip::kZip64EndDirectoryOffset);
    return true;
  }
  return false;
}

// The ZIP64 extra field: 64-bit values for the fields that hold all ones.
bool ApplyZip64(std::string_view extra, uint32_t size32, uint32_t compressed32, uint32_t offset32,
                uint64_t* size, uint64_t* compressed, uint64_t* offset) {
  for (std::size_t p = 0; p + zip::kExtraHeaderSize <= extra.size();) {
    const unsigned char* e = zip::BytesAt(extra, p);
    uint16_t id = Get16(e), length = Get16(e + 2);
    // A field that claims more bytes than the extra data holds makes the whole directory
    // unreadable, even when no value was needed from it.
    if (p + zip::kExtraHeaderSize + length > extra.size()) return false;
    if (id == zip::kZip64ExtraId) {
      std::size_t q = zip::kExtraHeaderSize;
      for (auto [field32, field] : {std::pair{size32, size}, std::pair{compressed32, compressed},
                                    std::pair{offset32, offset}}) {
        // Only fields that hold the marker have a value here, packed without gaps. If the offset
        // alone is marked, its 8 bytes come first, at q = 4, and not after two unused slots.
        if (field32 != zip::kZip64Marker32) continue;
        if (q + 8 > zip::kExtraHeaderSize + length) return false;
        *field = Get64(e + q);
        q += 8;
      }
      return true;
    }
    p += zip::kExtraHeaderSize + length;
  }
  // With no ZIP64 field the 32-bit values are final, which is only possible when none of them is
  // the marker.
  return size32 != zip::kZip64Marker32 && compressed32 != zip::kZip64Marker32 &&
         offset32 != zip::kZip64Marker32;
}

// Decides the member's kind from the Unix mode in the upper half of the attributes if that can be
// used, otherwise from the DOS attribute bits, and last from a slash or backslash at the end of
// the name.
MemberKind KindOf(uint16_t made_by, uint32_t attributes, std::string_view name) {
  unsigned system = made_by >> 8;
  MemberKind kind = MemberKind::kFile;
  uint32_t mode = attributes >> 16;
  // The mode counts only for these two systems and only when its file type bits are set; a zero
  // type falls through to the DOS bits below.
  if ((system == 3 || system == 19) && (mode & 0170000) != 0) {
    switch (mode & 0170000) {
      case 0100000: break;
      case 0040000: kind = MemberKind::kDirectory; break;
      case 0120000: kind = MemberKind::kLink; break;
      case 0010000: kind = MemberKind::kPipe; break;
      case 0140000: kind = MemberKind::kSocket; break;
      // Type bits that match no case above also end here, so an unknown type is not taken for a
      // plain file.
      default: kind = MemberKind::kDevice; break;
    }
    return kind;
  }
  if ((attributes & 0x10) != 0) return MemberKind::kDirectory;
  if ((attributes & 0x08) != 0) return MemberKind::kVolumeLabel;
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return MemberKind::kDirectory;
  return kind;
}

// The name as the DOS name is made from it: a name not marked as UTF-8 is
// in a DOS code page, one character per byte.
std::string NameForDosName(std::string_view name, uint16_t flags) {
  std::string out(name);
  if ((flags & zip::kUtf8Name) == 0) {
    // One underscore per byte keeps the length: the two bytes 8E 99 become "__". A name marked as
    // UTF-8 passes unchanged.
    for (char& c : out) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    }
  }
  return out;
}

}  // namespace

// After a failure or kTooMany, *entries keeps what was read up to then: with max_entries 2, a
// third record gives kTooMany with two entries in the vector.
ZipStatus ReadZipDirectory(FileReader& file, int64_t max_entries, std::vector<ZipEntry>* entries) {
  if (entries != nullptr) entries->clear();
  int64_t count = 0;
  EndRecord end;
  if (!FindEnd(file, &end) || !ReadEnd64(file, &end)) return ZipStatus::kNotRead;
  // Both values may be full 64-bit numbers; this bound makes the casts and the subtraction below
  // fit.
  if (end.directory_size > uint64_t(end.at) || end.directory_offset > uint64_t(end.at)) {
    return ZipStatus::kNotRead;
  }
  int64_t directory_at = end.at - int64_t(end.directory_size);
  // How far the archive was moved by data before it. With the end at 6200, a directory of 200
  // bytes and a recorded offset of 5000, the directory lies at 6000 and shift is 1000.
  int64_t shift = directory_at - int64_t(end.directory_offset);
  if (shift < 0) return ZipStatus::kNotRead;

  SequentialReader in(file, directory_at, end.at);
  unsigned char h[zip::kCentralHeaderSize];
  std::string name, extra;
  // The walk goes by position and not by the recorded count, which may have wrapped at 16 bits;
  // the count is compared only afterwards.
  while (in.offset() < end.at) {
    if (count >= max_entries) return ZipStatus::kTooMany;
    if (!in.Read(h, zip::kCentralHeaderSize) || Get32(h) != zip::kCentralSignature) {
      return ZipStatus::kNotRead;
    }
    uint16_t name_size = Get16(h + zip::kCentralNameLength),
             extra_size = Get16(h + zip::kCentralExtraLength),
             comment_size = Get16(h + zip::kCentralCommentLength);
    name.resize(name_size);
    extra.resize(extra_size);
    if (!in.Read(name.data(), name_size) || !in.Read(extra.data(), extra_size) ||
        !in.Skip(comment_size)) {
      return ZipStatus::kNotRead;
    }
    uint16_t disk = Get16(h + zip::kCentralDiskStart);
    if (disk != 0 && disk != zip::kZip64Marker16) return ZipStatus::kNotRead;  // another disk
    const uint32_t size32 = Get32(h + zip::kCentralSize),
                   compressed32 = Get32(h + zip::kCentralCompressedSize),
                   offset32 = Get32(h + zip::kCentralLocalHeaderOffset);
    uint64_t size = size32, compressed = compressed32, offset = offset32;
    if (!ApplyZip64(extra, size32, compressed32, offset32, &size, &compressed, &offset)) {
      return ZipStatus::kNotRead;
    }
    // Compressed size and offset cannot exceed the file, while the unpacked size may, so it only
    // has to fit the signed type it is stored in.
    if (size > uint64_t(INT64_MAX) || compressed > uint64_t(file.size()) ||
        offset > uint64_t(file.size())) {
      return ZipStatus::kNotRead;
    }
    // Counting alone still passes the checks above, so a broken header fails here as it would when
    // entries are wanted.
    if (entries == nullptr) {
      ++count;
      continue;
    }
    ZipEntry e;
    e.flags = Get16(h + zip::kCentralFlags);
    e.method = Get16(h + zip::kCentralMethod);
    e.compressed_size = int64_t(compressed);
    e.header_offset = int64_t(offset) + shift;
    e.member.index = count++;
    e.member.name = NameForMessages(name);
    e.member.dos_name = MakeDosName(NameForDosName(name, e.flags));
    e.member.size = int64_t(size);
    // KindOf gets the raw name, because the slash at its end may be all that marks a directory.
    e.member.kind = KindOf(Get16(h + zip::kCentralMadeBy),
                           Get32(h + zip::kCentralExternalAttributes), name);
    e.member.crc_bits = 32;
    e.member.crc = Get32(h + zip::kCentralCrc);
    entries->push_back(std::move(e));
  }
  if (in.failed() || in.offset() != end.at) return ZipStatus::kNotRead;
  // The count of the end record is kept in 16 bits by archivers that wrote
  // more entries than that without a ZIP64 record.
  if ((uint64_t(count) & 0xFFFF) != (end.entries & 0xFFFF)) return ZipStatus::kNotRead;
  return ZipStatus::kRead;
}

// ReadZipMember inflates whatever is not method 0, so this test has to come before it.
bool ReadsZipData(const ZipEntry& entry) {
  return (entry.flags & zip::kEncrypted) == 0 && (entry.method == 0 || entry.method == 8);
}

// Pieces reach take before the size and CRC are known to be right. A caller that keeps them must
// discard them when the result is not kSound.
ZipData ReadZipMember(FileReader& file, const ZipEntry& entry,
                      const std::function<bool(const char*, std::size_t)>& take) {
  unsigned char local[zip::kLocalHeaderSize];
  if (file.ReadAt(entry.header_offset, local, zip::kLocalHeaderSize) !=
          int64_t(zip::kLocalHeaderSize) ||
      Get32(local) != zip::kLocalSignature) {
    return ZipData::kDamaged;
  }
  // The lengths come from the local header because its extra field may differ in length from the
  // one in the directory. An 8-byte name and no extra field put the data 38 bytes after the
  // header's start.
  int64_t data_at = entry.header_offset + int64_t(zip::kLocalHeaderSize) +
                    Get16(local + zip::kLocalNameLength) + Get16(local + zip::kLocalExtraLength);
  if (data_at + entry.compressed_size > file.size()) return ZipData::kDamaged;
  const int64_t declared = entry.member.size;
  uLong crc = crc32(0L, Z_NULL, 0);
  int64_t produced = 0;
  std::string in(std::min<int64_t>(int64_t(kChunk), std::max<int64_t>(entry.compressed_size, 1)), '\0');

  // Hands on what came out, never more than the declared size.
  auto give = [&](const char* data, std::size_t n, bool* over) {
    // With 100 bytes declared and 90 produced, a piece of 25 is cut to 10 and over is set; the
    // caller of give then reports damage.
    if (int64_t(n) > declared - produced) {
      *over = true;
      n = std::size_t(declared - produced);
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
    produced += int64_t(n);
    return n == 0 || take(data, n);
  };

  bool over = false;
  if (entry.method == 0) {
    for (int64_t at = 0; at < entry.compressed_size;) {
      std::size_t n = std::size_t(std::min<int64_t>(int64_t(in.size()), entry.compressed_size - at));
      if (file.ReadAt(data_at + at, in.data(), n) != int64_t(n)) return ZipData::kDamaged;
      // The stop is tested before over, so a take that refuses the trimmed last piece gives
      // kStopped and not kDamaged.
      if (!give(in.data(), n, &over)) return ZipData::kStopped;
      if (over) return ZipData::kDamaged;
      at += int64_t(n);
    }
  } else {
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP members carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return ZipData::kDamaged;
    std::string out(kChunk, '\0');
    int64_t at = 0;
    int status = Z_OK;
    ZipData result = ZipData::kSound;
    while (status != Z_STREAM_END) {
      if (z.avail_in == 0) {
        std::size_t n = std::size_t(std::min<int64_t>(int64_t(in.size()), entry.compressed_size - at));
        if (n == 0 || file.ReadAt(data_at + at, in.data(), n) != int64_t(n)) {
          result = ZipData::kDamaged;  // the stream ends before its end mark
          break;
        }
        at += int64_t(n);
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
      }
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        result = ZipData::kDamaged;
        break;
      }
      std::size_t n = out.size() - z.avail_out;
      if (!give(out.data(), n, &over)) {
        result = ZipData::kStopped;
        break;
      }
      if (over) {
        result = ZipData::kDamaged;
        break;
      }
    }
    // The breaks above lead here so that zlib's state is freed before a result is returned.
    inflateEnd(&z);
    if (result != ZipData::kSound) return result;
  }
  // Too much output was caught along the way; too little shows only here, together with a wrong
  // CRC.
  if (produced != declared || uint32_t(crc) != entry.member.crc) return ZipData::kDamaged;
  return ZipData::kSound;
}

}  // namespace tools
