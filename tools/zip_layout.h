// The byte layout of a ZIP archive's records, in one place: their
// signatures, sizes and field offsets (all values little-endian), the
// readers of those fields, and the search for the end-of-directory record.
// The in-process reader (zip_archive.cc) and the check that the local
// entries agree with the central directory (zip_structure.cc) both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tools::zip {

// Signatures, the first four bytes of each record.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kSpanMarker = 0x30304b50;          // "PK00": a single-part spanned archive
constexpr uint32_t kExtraDataSignature = 0x08064b50;  // archive extra data record

// A 32-bit (or 16-bit) field of all ones: its value is in the ZIP64 field
// or record instead.
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;

// General purpose flags.
constexpr uint16_t kEncrypted = 0x0001;
constexpr uint16_t kHasDescriptor = 0x0008;
constexpr uint16_t kUtf8Name = 0x0800;

// Local file header; the name and the extra field follow it.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalFlags = 6;
constexpr std::size_t kLocalMethod = 8;
constexpr std::size_t kLocalCrc = 14;
constexpr std::size_t kLocalCompressedSize = 18;
constexpr std::size_t kLocalSize = 22;
constexpr std::size_t kLocalNameLength = 26;
constexpr std::size_t kLocalExtraLength = 28;

// Central directory header; the name, the extra field and the comment follow it.
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kCentralMadeBy = 4;
constexpr std::size_t kCentralFlags = 8;
constexpr std::size_t kCentralMethod = 10;
constexpr std::size_t kCentralCrc = 16;
constexpr std::size_t kCentralCompressedSize = 20;
constexpr std::size_t kCentralSize = 24;
constexpr std::size_t kCentralNameLength = 28;
constexpr std::size_t kCentralExtraLength = 30;
constexpr std::size_t kCentralCommentLength = 32;
constexpr std::size_t kCentralDiskStart = 34;
constexpr std::size_t kCentralExternalAttributes = 38;
constexpr std::size_t kCentralLocalHeaderOffset = 42;

// End of central directory record; the archive comment follows it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEndDisk = 4;
constexpr std::size_t kEndDirectoryDisk = 6;
constexpr std::size_t kEndDiskEntries = 8;
constexpr std::size_t kEndEntries = 10;
constexpr std::size_t kEndDirectorySize = 12;
constexpr std::size_t kEndDirectoryOffset = 16;
constexpr std::size_t kEndCommentLength = 20;
constexpr std::size_t kMaxComment = 65535;

// ZIP64 end of central directory locator, right before the end record.
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64LocatorEndOffset = 8;

// ZIP64 end of central directory record (its fixed part).
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64EndRecordSize = 4;  // of the record after this field and the signature
constexpr std::size_t kZip64EndLead = 12;       // the signature and that size field
constexpr std::size_t kZip64EndDisk = 16;
constexpr std::size_t kZip64EndDirectoryDisk = 20;
constexpr std::size_t kZip64EndDiskEntries = 24;
constexpr std::size_t kZip64EndEntries = 32;
constexpr std::size_t kZip64EndDirectorySize = 40;
constexpr std::size_t kZip64EndDirectoryOffset = 48;

// Extra fields: a 16-bit id and a 16-bit length before each one's data.
constexpr std::size_t kExtraHeaderSize = 4;
constexpr uint16_t kZip64ExtraId = 0x0001;

// The archive extra data record: its signature and a 32-bit length.
constexpr std::size_t kExtraDataHeaderSize = 8;
constexpr std::size_t kExtraDataLength = 4;

// The little-endian field at p. REQUIRES: p holds the whole field.
inline uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const unsigned char* p) {
  return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16);
}
inline uint64_t Get64(const unsigned char* p) {
  return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}

// The same at byte at of bytes. REQUIRES: bytes holds the whole field.
inline const unsigned char* BytesAt(std::string_view bytes, std::size_t at) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}
inline uint16_t Get16(std::string_view bytes, std::size_t at) { return Get16(BytesAt(bytes, at)); }
inline uint32_t Get32(std::string_view bytes, std::size_t at) { return Get32(BytesAt(bytes, at)); }
inline uint64_t Get64(std::string_view bytes, std::size_t at) { return Get64(BytesAt(bytes, at)); }

// Where in tail, the last bytes of an archive, the last end record lies
// whose comment fits in tail (bytes after the comment are allowed), or
// std::string_view::npos when none does. How much of the file tail holds,
// and so how many bytes after the comment are tolerated, is the caller's rule.
std::size_t FindEndRecord(std::string_view tail);

}  // namespace tools::zip
