#include "tools/arj_archive.h"

#include <string>

#include "tools/dos_names.h"

namespace tools {
namespace {

constexpr std::size_t kMaxHeader = 2600;
// The fixed part of a header, up to the host data.
constexpr std::size_t kFixedHeader = 30;

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }

enum class Header { kRead, kEnd, kBad };

// One header at the reader: the id, its size, the header, its CRC-32 and the
// extended headers after it.
Header ReadHeader(SequentialReader& in, std::string* header) {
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
  for (;;) {
    unsigned char ext[2];
    if (!in.Read(ext, 2)) return Header::kBad;
    uint16_t ext_size = Get16(ext);
    if (ext_size == 0) return Header::kRead;
    if (!in.Skip(int64_t(ext_size) + 4)) return Header::kBad;
  }
}

}  // namespace

ArjStatus ReadArjHeaders(FileReader& file, int64_t max_entries, std::vector<ArchiveMember>* members) {
  if (members != nullptr) members->clear();
  SequentialReader in(file, 0, file.size());
  std::string h;
  if (ReadHeader(in, &h) != Header::kRead || static_cast<unsigned char>(h[6]) != 2) {
    return ArjStatus::kNotRead;  // the main header is of type 2
  }
  for (int64_t count = 0;; ++count) {
    Header read = ReadHeader(in, &h);
    if (read == Header::kEnd) return in.failed() ? ArjStatus::kNotRead : ArjStatus::kRead;
    if (read == Header::kBad) return ArjStatus::kNotRead;
    if (count >= max_entries) return ArjStatus::kTooMany;
    const auto* p = reinterpret_cast<const unsigned char*>(h.data());
    std::size_t first = p[0];
    if (first < kFixedHeader || first >= h.size()) return ArjStatus::kNotRead;
    std::size_t name_end = h.find('\0', first);
    if (name_end == std::string::npos) return ArjStatus::kNotRead;
    uint32_t compressed = Get32(p + 12);
    if (!in.Skip(compressed)) return ArjStatus::kNotRead;
    if (members == nullptr) continue;
    std::string_view name(h.data() + first, name_end - first);
    ArchiveMember m;
    m.index = count;
    m.name = NameForMessages(name);
    m.dos_name = MakeDosName(name);
    m.size = Get32(p + 16);
    switch (p[6]) {
      case 3: m.kind = MemberKind::kDirectory; break;
      case 4: m.kind = MemberKind::kVolumeLabel; break;
      default: m.kind = MemberKind::kFile; break;
    }
    m.crc_bits = 32;
    m.crc = Get32(p + 20);
    members->push_back(std::move(m));
  }
}

}  // namespace tools
