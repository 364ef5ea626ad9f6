#include "tools/lzh_archive.h"

#include <string_view>

#include "tools/dos_names.h"

namespace tools {
namespace {

// The fields every level shares.
constexpr std::size_t kMethod = 2;
constexpr std::size_t kMethodLength = 5;
constexpr std::size_t kPackedSize = 7;
constexpr std::size_t kOriginalSize = 11;
constexpr std::size_t kAttributes = 19;
constexpr std::size_t kLevel = 20;
constexpr unsigned char kDosVolumeLabel = 0x08;
constexpr unsigned char kDosDirectory = 0x10;
// Levels 0 and 1: the size of the header after its first two bytes, their
// checksum, and the name.
constexpr std::size_t kChecksum = 1;
constexpr std::size_t kNameLength = 21;
constexpr std::size_t kName = 22;
// Level 2: the size of the whole header, the data's CRC-16, and the size of
// the first extended header.
constexpr std::size_t kLevel2Base = 26;
constexpr std::size_t kLevel2Crc = 21;
constexpr std::size_t kLevel2FirstExtension = 24;

// Extended headers: a type byte, the data, the size of the next one.
constexpr unsigned char kExtCommon = 0x00;  // level 2: the CRC-16 of the whole header
constexpr unsigned char kExtName = 0x01;
constexpr unsigned char kExtDirectory = 0x02;  // path parts ended by FF hex

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

int MethodOf(std::string_view id) {
  for (std::size_t i = 0; i < std::size(kLzhMethods); ++i) {
    if (id == kLzhMethods[i]) return int(i);
  }
  return kLzhOtherMethod;
}

// A path with LZH's separators (FF hex, or '\' from DOS) as '/'.
std::string PlainPath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) == 0xFF || c == '\\') c = '/';
  }
  return out;
}

struct Extensions {
  std::string name, directory;
  bool has_name = false;
  int64_t header_crc_at = -1;  // level 2: where in the header the CRC-16 of it lies
};

// Reads the chain of extended headers that begins with one of size first.
// in_header: they are part of header (level 2), which grows by them, else
// they are read from in into header all the same. False when the chain is
// cut short or runs past limit bytes.
bool ReadExtensions(SequentialReader& in, std::size_t first, std::size_t limit, std::string* header,
                    Extensions* ext) {
  std::size_t size = first;
  while (size != 0) {
    if (size < 3 || header->size() + size > limit) return false;
    const std::size_t at = header->size();
    header->resize(at + size);
    if (!in.Read(header->data() + at, size)) return false;
    const unsigned char type = static_cast<unsigned char>((*header)[at]);
    std::string_view data(header->data() + at + 1, size - 3);
    if (type == kExtName) {
      ext->name = std::string(data);
      ext->has_name = true;
    } else if (type == kExtDirectory) {
      ext->directory = PlainPath(data);
      if (!ext->directory.empty() && ext->directory.back() != '/') ext->directory += '/';
    } else if (type == kExtCommon && data.size() >= 2) {
      ext->header_crc_at = int64_t(at + 1);
    }
    size = Get16(Bytes(*header) + at + size - 2);
  }
  return true;
}

// One entry at the reader: kRead with *e filled, kNotRead at the end mark.
LzhStatus ReadEntry(SequentialReader& in, int64_t file_size, HeaderEntry* e, bool first) {
  const int64_t begin = in.offset();
  unsigned char lead[2];
  if (in.Peek() < 0 || in.Peek() == 0) return LzhStatus::kNotRead;  // the end mark or the end
  if (!in.Read(lead, 2)) return LzhStatus::kDamaged;
  std::string h(reinterpret_cast<const char*>(lead), 2);
  // Up to the level byte, which says how the rest is laid out.
  h.resize(kLevel + 1);
  if (!in.Read(h.data() + 2, kLevel + 1 - 2)) return LzhStatus::kDamaged;
  const auto* p = Bytes(h);
  if (p[kMethod] != '-' || p[kMethod + 4] != '-') {
    return first ? LzhStatus::kNotRead : LzhStatus::kDamaged;
  }
  const int level = p[kLevel];
  int64_t packed = Get32(p + kPackedSize);
  uint32_t crc = 0;
  Extensions ext;
  std::string name;
  if (level == 0 || level == 1) {
    const std::size_t size = std::size_t(lead[0]) + 2;
    if (size < kName + 2) return LzhStatus::kDamaged;
    h.resize(size);
    if (!in.Read(h.data() + kLevel + 1, size - (kLevel + 1))) return LzhStatus::kDamaged;
    unsigned sum = 0;
    for (std::size_t i = 2; i < size; ++i) sum += static_cast<unsigned char>(h[i]);
    if ((sum & 0xFF) != static_cast<unsigned char>(h[kChecksum])) return LzhStatus::kDamaged;
    const std::size_t name_length = static_cast<unsigned char>(h[kNameLength]);
    if (kName + name_length + 2 > size) return LzhStatus::kDamaged;
    name = PlainPath(std::string_view(h).substr(kName, name_length));
    crc = Get16(Bytes(h) + kName + name_length);
    if (level == 1) {
      // The OS id and the size of the first extended header end the base;
      // the extended headers count in the packed size.
      if (kName + name_length + 5 > size) return LzhStatus::kDamaged;
      const std::size_t base = h.size();
      if (!ReadExtensions(in, Get16(Bytes(h) + size - 2), base + std::size_t(packed), &h, &ext)) {
        return LzhStatus::kDamaged;
      }
      packed -= int64_t(h.size() - base);
    }
  } else if (level == 2) {
    const std::size_t size = Get16(p);
    if (size < kLevel2Base) return LzhStatus::kDamaged;
    h.resize(kLevel2Base);
    if (!in.Read(h.data() + kLevel + 1, kLevel2Base - (kLevel + 1))) return LzhStatus::kDamaged;
    crc = Get16(Bytes(h) + kLevel2Crc);
    if (!ReadExtensions(in, Get16(Bytes(h) + kLevel2FirstExtension), size, &h, &ext)) {
      return LzhStatus::kDamaged;
    }
    // A writer may pad the header by a byte, which the size counts.
    if (h.size() != size) {
      if (h.size() + 1 != size || !in.Skip(1)) return LzhStatus::kDamaged;
      h += '\0';
    }
    if (ext.header_crc_at >= 0) {
      std::string zeroed = h;
      const uint16_t stored = Get16(Bytes(h) + ext.header_crc_at);
      zeroed[std::size_t(ext.header_crc_at)] = zeroed[std::size_t(ext.header_crc_at) + 1] = '\0';
      if (Crc16Update(0, zeroed.data(), zeroed.size()) != stored) return LzhStatus::kDamaged;
    }
  } else {
    return first ? LzhStatus::kNotRead : LzhStatus::kDamaged;  // level 3 and beyond
  }
  if (ext.has_name) name = PlainPath(ext.name);
  name = ext.directory + name;
  if (packed < 0 || in.offset() + packed > file_size || !in.Skip(packed)) return LzhStatus::kDamaged;

  e->begin = begin;
  e->end = in.offset();
  e->method = MethodOf(std::string_view(h).substr(kMethod, kMethodLength));
  ArchiveMember& m = e->member;
  m.size = Get32(Bytes(h) + kOriginalSize);
  m.crc_bits = 16;
  m.crc = crc;
  e->data_size = m.size;
  // Levels 0 and 1 keep DOS attributes: a directory or a volume label that
  // carries data is still extracted, and said to be one.
  const unsigned char attributes = static_cast<unsigned char>(h[kAttributes]);
  if (level < 2 && (attributes & kDosDirectory) != 0) m.kind = MemberKind::kDirectory;
  else if (level < 2 && (attributes & kDosVolumeLabel) != 0) m.kind = MemberKind::kVolumeLabel;
  if (e->method == kLzhDirectoryMethod) {
    m.kind = MemberKind::kDirectory;
    if (std::size_t bar = name.find('|'); bar != std::string::npos) {
      m.kind = MemberKind::kLink;
      e->has_link_text = true;
      e->link_text = name.substr(bar + 1);
      name.resize(bar);
      m.size = int64_t(e->link_text.size());
      m.crc = Crc16Update(0, e->link_text.data(), e->link_text.size());
    }
  }
  m.name = NameForMessages(name);
  m.dos_name = MakeDosName(name);
  return LzhStatus::kRead;
}

}  // namespace

LzhStatus ReadLzhHeaders(FileReader& file, int64_t max_entries, HeaderListing* listing) {
  if (listing != nullptr) *listing = HeaderListing{};
  SequentialReader in(file, 0, file.size());
  if (file.size() == 0) return LzhStatus::kNotRead;
  for (int64_t count = 0;; ++count) {
    HeaderEntry e;
    LzhStatus s = ReadEntry(in, file.size(), &e, count == 0);
    if (in.failed()) return LzhStatus::kDamaged;
    if (s == LzhStatus::kNotRead) {
      return count == 0 ? LzhStatus::kNotRead : LzhStatus::kRead;
    }
    if (s != LzhStatus::kRead) return s;
    if (count >= max_entries) return LzhStatus::kTooMany;
    if (listing == nullptr) continue;
    e.member.index = count;
    listing->entries.push_back(std::move(e));
  }
}

ArchiveSlice LzhSlice(const HeaderListing& listing, std::size_t from, std::size_t to) {
  ArchiveSlice slice;
  slice.ranges = {{listing.entries[from].begin, listing.entries[to - 1].end}};
  slice.trailer = std::string(1, '\0');
  return slice;
}

}  // namespace tools
