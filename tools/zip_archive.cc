#include "tools/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "tools/dos_names.h"

namespace tools {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kChunk = std::size_t(256) << 10;

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }
uint64_t Get64(const unsigned char* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }

struct EndRecord {
  int64_t at = 0;  // where the end record (or the ZIP64 one) lies
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
};

// The last end record whose comment fits in the file.
bool FindEnd(FileReader& file, EndRecord* end) {
  int64_t size = file.size();
  if (size < int64_t(kEndSize)) return false;
  int64_t tail_size = std::min<int64_t>(size, int64_t(kEndSize) + 0xFFFF);
  std::string tail(std::size_t(tail_size), '\0');
  if (file.ReadAt(size - tail_size, tail.data(), tail.size()) != tail_size) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  for (int64_t i = tail_size - int64_t(kEndSize); i >= 0; --i) {
    if (Get32(t + i) != kEndSignature) continue;
    if (i + int64_t(kEndSize) + Get16(t + i + 20) > tail_size) continue;
    if (Get16(t + i + 4) != 0 || Get16(t + i + 6) != 0) return false;  // more than one disk
    end->at = size - tail_size + i;
    end->entries = Get16(t + i + 10);
    end->directory_size = Get32(t + i + 12);
    end->directory_offset = Get32(t + i + 16);
    return true;
  }
  return false;
}

// The ZIP64 end record, when a locator stands before the end record. It is
// looked for where it lies, right before the locator, and then where the
// locator says (which a stub before the archive moves).
bool ReadEnd64(FileReader& file, EndRecord* end) {
  unsigned char locator[20];
  if (end->at < 20 || file.ReadAt(end->at - 20, locator, 20) != 20 ||
      Get32(locator) != kLocator64Signature) {
    return true;  // no ZIP64 end record
  }
  if (end->at < 20 + 56) return false;
  unsigned char record[56];
  for (uint64_t at : {uint64_t(end->at - 20 - 56), Get64(locator + 8)}) {
    if (at > uint64_t(end->at - 20 - 56) || file.ReadAt(int64_t(at), record, 56) != 56 ||
        Get32(record) != kEnd64Signature) {
      continue;
    }
    if (Get32(record + 16) != 0 || Get32(record + 20) != 0) return false;  // more than one disk
    end->at = int64_t(at);
    end->entries = Get64(record + 32);
    end->directory_size = Get64(record + 40);
    end->directory_offset = Get64(record + 48);
    return true;
  }
  return false;
}

// The ZIP64 extra field: 64-bit values for the fields that hold all ones.
bool ApplyZip64(std::string_view extra, uint32_t size32, uint32_t compressed32, uint32_t offset32,
                uint64_t* size, uint64_t* compressed, uint64_t* offset) {
  for (std::size_t p = 0; p + 4 <= extra.size();) {
    const auto* e = reinterpret_cast<const unsigned char*>(extra.data() + p);
    uint16_t id = Get16(e), length = Get16(e + 2);
    if (p + 4 + length > extra.size()) return false;
    if (id == 0x0001) {
      std::size_t q = 4;
      for (auto [field32, field] : {std::pair{size32, size}, std::pair{compressed32, compressed},
                                    std::pair{offset32, offset}}) {
        if (field32 != 0xFFFFFFFFu) continue;
        if (q + 8 > std::size_t(4 + length)) return false;
        *field = Get64(e + q);
        q += 8;
      }
      return true;
    }
    p += 4 + length;
  }
  return size32 != 0xFFFFFFFFu && compressed32 != 0xFFFFFFFFu && offset32 != 0xFFFFFFFFu;
}

MemberKind KindOf(uint16_t made_by, uint32_t attributes, std::string_view name) {
  unsigned system = made_by >> 8;
  MemberKind kind = MemberKind::kFile;
  uint32_t mode = attributes >> 16;
  if ((system == 3 || system == 19) && (mode & 0170000) != 0) {
    switch (mode & 0170000) {
      case 0100000: break;
      case 0040000: kind = MemberKind::kDirectory; break;
      case 0120000: kind = MemberKind::kLink; break;
      case 0010000: kind = MemberKind::kPipe; break;
      case 0140000: kind = MemberKind::kSocket; break;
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
  if ((flags & 0x0800) == 0) {
    for (char& c : out) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    }
  }
  return out;
}

}  // namespace

ZipStatus ReadZipDirectory(FileReader& file, int64_t max_entries, std::vector<ZipEntry>* entries) {
  if (entries != nullptr) entries->clear();
  int64_t count = 0;
  EndRecord end;
  if (!FindEnd(file, &end) || !ReadEnd64(file, &end)) return ZipStatus::kNotRead;
  if (end.directory_size > uint64_t(end.at) || end.directory_offset > uint64_t(end.at)) {
    return ZipStatus::kNotRead;
  }
  int64_t directory_at = end.at - int64_t(end.directory_size);
  int64_t shift = directory_at - int64_t(end.directory_offset);
  if (shift < 0) return ZipStatus::kNotRead;

  SequentialReader in(file, directory_at, end.at);
  unsigned char h[kCentralSize];
  std::string name, extra;
  while (in.offset() < end.at) {
    if (count >= max_entries) return ZipStatus::kTooMany;
    if (!in.Read(h, kCentralSize) || Get32(h) != kCentralSignature) return ZipStatus::kNotRead;
    uint16_t name_size = Get16(h + 28), extra_size = Get16(h + 30), comment_size = Get16(h + 32);
    name.resize(name_size);
    extra.resize(extra_size);
    if (!in.Read(name.data(), name_size) || !in.Read(extra.data(), extra_size) ||
        !in.Skip(comment_size)) {
      return ZipStatus::kNotRead;
    }
    if (Get16(h + 34) != 0 && Get16(h + 34) != 0xFFFF) return ZipStatus::kNotRead;  // another disk
    uint64_t size = Get32(h + 24), compressed = Get32(h + 20), offset = Get32(h + 42);
    if (!ApplyZip64(extra, Get32(h + 24), Get32(h + 20), Get32(h + 42), &size, &compressed,
                    &offset)) {
      return ZipStatus::kNotRead;
    }
    if (size > uint64_t(INT64_MAX) || compressed > uint64_t(file.size()) ||
        offset > uint64_t(file.size())) {
      return ZipStatus::kNotRead;
    }
    if (entries == nullptr) {
      ++count;
      continue;
    }
    ZipEntry e;
    e.flags = Get16(h + 8);
    e.method = Get16(h + 10);
    e.compressed_size = int64_t(compressed);
    e.header_offset = int64_t(offset) + shift;
    e.member.index = count++;
    e.member.name = NameForMessages(name);
    e.member.dos_name = MakeDosName(NameForDosName(name, e.flags));
    e.member.size = int64_t(size);
    e.member.kind = KindOf(Get16(h + 4), Get32(h + 38), name);
    e.member.crc_bits = 32;
    e.member.crc = Get32(h + 16);
    entries->push_back(std::move(e));
  }
  if (in.failed() || in.offset() != end.at) return ZipStatus::kNotRead;
  // The count of the end record is kept in 16 bits by archivers that wrote
  // more entries than that without a ZIP64 record.
  if ((uint64_t(count) & 0xFFFF) != (end.entries & 0xFFFF)) return ZipStatus::kNotRead;
  return ZipStatus::kRead;
}

bool ReadsZipData(const ZipEntry& entry) {
  return (entry.flags & 0x0001) == 0 && (entry.method == 0 || entry.method == 8);
}

ZipData ReadZipMember(FileReader& file, const ZipEntry& entry,
                      const std::function<bool(const char*, std::size_t)>& take) {
  unsigned char local[kLocalSize];
  if (file.ReadAt(entry.header_offset, local, kLocalSize) != int64_t(kLocalSize) ||
      Get32(local) != kLocalSignature) {
    return ZipData::kDamaged;
  }
  int64_t data_at = entry.header_offset + int64_t(kLocalSize) + Get16(local + 26) + Get16(local + 28);
  if (data_at + entry.compressed_size > file.size()) return ZipData::kDamaged;
  const int64_t declared = entry.member.size;
  uLong crc = crc32(0L, Z_NULL, 0);
  int64_t produced = 0;
  std::string in(std::min<int64_t>(int64_t(kChunk), std::max<int64_t>(entry.compressed_size, 1)), '\0');

  // Hands on what came out, never more than the declared size.
  auto give = [&](const char* data, std::size_t n, bool* over) {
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
      if (!give(in.data(), n, &over)) return ZipData::kStopped;
      if (over) return ZipData::kDamaged;
      at += int64_t(n);
    }
  } else {
    z_stream z{};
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
    inflateEnd(&z);
    if (result != ZipData::kSound) return result;
  }
  if (produced != declared || uint32_t(crc) != entry.member.crc) return ZipData::kDamaged;
  return ZipData::kSound;
}

}  // namespace tools
