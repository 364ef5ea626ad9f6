#include "tools/arj_archive.h"

#include <string>

#include "tools/dos_names.h"

namespace tools {
namespace {

constexpr std::size_t kMaxHeader = 2600;
// The fixed part of a header, up to the host data, and its fields.
constexpr std::size_t kFixedHeader = 30;
constexpr std::size_t kFlags = 4;
constexpr std::size_t kMethod = 5;
constexpr std::size_t kFileType = 6;
constexpr std::size_t kCompressedSize = 12;
constexpr std::size_t kOriginalSize = 16;
constexpr std::size_t kCrc = 20;
constexpr unsigned char kGarbledFlag = 0x01;

// File types.
constexpr unsigned char kMainHeader = 2;
constexpr unsigned char kDirectory = 3;
constexpr unsigned char kVolumeLabel = 4;
constexpr unsigned char kUnixSpecial = 6;

// The extended header of a Unix special file: id 'U', a flag byte, then a
// byte of the file's kind (top three bits) and the length of what follows
// (low five bits; 31: a 16-bit length follows).
constexpr unsigned char kUnixSpecialId = 'U';
enum UnixKind { kPipe = 0, kHardLink = 1, kSymbolicLink = 2 };

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }

enum class Header { kRead, kEnd, kBad };

// What a Unix special file's extended header says it is.
struct Special {
  bool found = false;
  int kind = -1;
  std::string text;
};

void ReadSpecial(const std::string& ext, Special* special) {
  if (ext.size() < 3 || static_cast<unsigned char>(ext[0]) != kUnixSpecialId) return;
  const auto* p = reinterpret_cast<const unsigned char*>(ext.data());
  special->found = true;
  special->kind = p[2] >> 5;
  std::size_t length = p[2] & 0x1F, at = 3;
  if (length == 0x1F) {
    if (ext.size() < 5) return;
    length = Get16(p + 3);
    at = 5;
  }
  special->text = ext.substr(at, std::min(length, ext.size() - at));
}

// One header at the reader: the id, its size, the header, its CRC-32 and the
// extended headers after it (each checked by its CRC-32 too).
Header ReadHeader(SequentialReader& in, std::string* header, Special* special) {
  *special = Special{};
  unsigned char start[4];
  if (!in.Read(start, 4) || start[0] != 0x60 || start[1] != 0xEA) return Header::kBad;
  std::size_t size = Get16(start + 2);
  if (size == 0) return Header::kEnd;
  if (size < kFixedHeader || size > kMaxHeader) return Header::kBad;
  header->resize(size);
  unsigned char crc[4];
  if (!in.Read(header->data(), size) || !in.Read(crc, 4) ||
      Crc32Update(0, header->data(), size) != Get32(crc)) {
    return Header::kBad;
  }
  std::string ext;
  for (;;) {
    unsigned char ext_size[2];
    if (!in.Read(ext_size, 2)) return Header::kBad;
    const uint16_t n = Get16(ext_size);
    if (n == 0) return Header::kRead;
    ext.resize(n);
    if (!in.Read(ext.data(), n) || !in.Read(crc, 4) ||
        Crc32Update(0, ext.data(), n) != Get32(crc)) {
      return Header::kBad;
    }
    ReadSpecial(ext, special);
  }
}

MemberKind KindOf(unsigned char type, const Special& special) {
  switch (type) {
    case kDirectory: return MemberKind::kDirectory;
    case kVolumeLabel: return MemberKind::kVolumeLabel;
    case kUnixSpecial:
      if (special.kind == kSymbolicLink || special.kind == kHardLink) return MemberKind::kLink;
      if (special.kind == kPipe) return MemberKind::kPipe;
      return MemberKind::kDevice;
    default: return MemberKind::kFile;
  }
}

}  // namespace

ArjStatus ReadArjHeaders(FileReader& file, int64_t max_entries, HeaderListing* listing) {
  if (listing != nullptr) *listing = HeaderListing{};
  SequentialReader in(file, 0, file.size());
  std::string h;
  Special special;
  if (ReadHeader(in, &h, &special) != Header::kRead ||
      static_cast<unsigned char>(h[kFileType]) != kMainHeader) {
    return ArjStatus::kNotRead;
  }
  if (listing != nullptr) listing->prologue_end = in.offset();
  for (int64_t count = 0;; ++count) {
    const int64_t begin = in.offset();
    Header read = ReadHeader(in, &h, &special);
    if (read == Header::kEnd) return in.failed() ? ArjStatus::kNotRead : ArjStatus::kRead;
    if (read == Header::kBad) return ArjStatus::kNotRead;
    if (count >= max_entries) return ArjStatus::kTooMany;
    const auto* p = reinterpret_cast<const unsigned char*>(h.data());
    std::size_t first = p[0];
    if (first < kFixedHeader || first >= h.size()) return ArjStatus::kNotRead;
    std::size_t name_end = h.find('\0', first);
    if (name_end == std::string::npos) return ArjStatus::kNotRead;
    uint32_t compressed = Get32(p + kCompressedSize);
    if (!in.Skip(compressed)) return ArjStatus::kNotRead;
    if (listing == nullptr) continue;
    std::string_view name(h.data() + first, name_end - first);
    HeaderEntry e;
    ArchiveMember& m = e.member;
    m.index = count;
    m.name = NameForMessages(name);
    m.dos_name = MakeDosName(name);
    m.size = Get32(p + kOriginalSize);
    m.kind = KindOf(p[kFileType], special);
    m.crc_bits = 32;
    m.crc = Get32(p + kCrc);
    e.begin = begin;
    e.end = in.offset();
    e.data_begin = e.end - int64_t(compressed);
    e.data_size = m.size;
    e.method = p[kMethod] | ((p[kFlags] & kGarbledFlag) != 0 ? kArjGarbled : 0);
    if (m.kind == MemberKind::kLink && m.size == 0) {
      e.has_link_text = true;
      e.link_text = special.text;
      m.size = int64_t(e.link_text.size());
      m.crc = Crc32Update(0, e.link_text.data(), e.link_text.size());
    }
    listing->entries.push_back(std::move(e));
  }
}

bool ReadArjComment(FileReader& file, std::string* comment) {
  comment->clear();
  SequentialReader in(file, 0, file.size());
  std::string h;
  Special special;
  if (ReadHeader(in, &h, &special) != Header::kRead ||
      static_cast<unsigned char>(h[kFileType]) != kMainHeader) {
    return false;
  }
  const std::size_t first = static_cast<unsigned char>(h[0]);
  if (first < kFixedHeader || first >= h.size()) return false;
  const std::size_t name_end = h.find('\0', first);
  if (name_end == std::string::npos) return false;
  const std::size_t comment_end = h.find('\0', name_end + 1);
  if (comment_end == std::string::npos) return false;
  comment->assign(h, name_end + 1, comment_end - name_end - 1);
  return true;
}

ArchiveSlice ArjSlice(const HeaderListing& listing, std::size_t from, std::size_t to) {
  ArchiveSlice slice;
  slice.ranges = {{0, listing.prologue_end},
                  {listing.entries[from].begin, listing.entries[to - 1].end}};
  slice.trailer = std::string("\x60\xEA\x00\x00", 4);
  return slice;
}

}  // namespace tools
