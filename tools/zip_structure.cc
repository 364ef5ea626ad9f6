#include "tools/zip_structure.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "tools/exit_codes.h"
#include "tools/report.h"

namespace tools {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kSpanMarker = 0x30304b50;          // "PK00": a single-part spanned archive
constexpr uint32_t kExtraDataSignature = 0x08064b50;  // archive extra data record
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kEncrypted = 0x0001;
constexpr uint16_t kHasDescriptor = 0x0008;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kMaxComment = 65535;
// A transfer protocol pads the last block of a file: XMODEM-1K to 1024.
constexpr std::size_t kMaxPadding = 4096;

uint16_t Get16(std::string_view b, std::size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t Get32(std::string_view b, std::size_t at) {
  return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16;
}
uint64_t Get64(std::string_view b, std::size_t at) {
  return uint64_t(Get32(b, at)) | uint64_t(Get32(b, at + 4)) << 32;
}

// The name of an entry, kept as a hash: the directory may list very many.
uint64_t NameHash(std::string_view name) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h ^ name.size();
}

struct Entry {
  uint64_t offset = 0;  // of its local header
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint64_t name = 0;
};

// The values of a ZIP64 extra field that stand for the 32-bit fields set to
// all ones, in the order the format gives them.
struct Zip64Fields {
  uint64_t* size = nullptr;
  uint64_t* compressed = nullptr;
  uint64_t* offset = nullptr;
};

// Reads the ZIP64 field of extra into the fields asked for; false when it is
// there but too short for them. *found tells whether it was there.
bool ReadZip64Extra(std::string_view extra, Zip64Fields want, bool* found) {
  *found = false;
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    uint16_t id = Get16(extra, at);
    std::size_t length = Get16(extra, at + 2);
    if (at + 4 + length > extra.size()) return true;  // not ours to judge
    if (id == kZip64ExtraId) {
      *found = true;
      std::size_t field = at + 4;
      for (uint64_t* value : {want.size, want.compressed, want.offset}) {
        if (value == nullptr) continue;
        if (field + 8 > at + 4 + length) return false;
        *value = Get64(extra, field);
        field += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return true;
}

// Reads the file front to back through a window, for the central directory,
// which may be larger than is sensible to hold at once.
class Cursor {
 public:
  Cursor(const platform::HostReader& file, uint64_t at) : file_(file), at_(at) {}
  // The next n bytes; false when the file ends first.
  bool Take(std::size_t n, std::string_view* bytes) {
    if (window_.size() - used_ < n) {
      window_.erase(0, used_);
      used_ = 0;
      std::string more;
      std::size_t want = std::max<std::size_t>(n - window_.size(), 1 << 16);
      if (file_.ReadAt(int64_t(at_ + window_.size()), want, &more) != platform::kOk) return false;
      window_ += more;
      if (window_.size() < n) return false;
    }
    *bytes = std::string_view(window_).substr(used_, n);
    used_ += n;
    consumed_ += n;
    return true;
  }
  uint64_t position() const { return at_ + consumed_; }

 private:
  const platform::HostReader& file_;
  uint64_t at_;
  uint64_t consumed_ = 0;
  std::string window_;
  std::size_t used_ = 0;
};

int Disagree(const std::string& why) {
  Report("damaged: the local entries and the central directory disagree: " + why);
  return kFailed;
}

int NotWhole(const std::string& why) {
  Report("not a whole ZIP archive: " + why);
  return kFailed;
}

struct Directory {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint64_t end = 0;  // where the records after the directory begin
};

// Finds the end records: the last end-of-directory record in the tail, and
// the ZIP64 one it refers to when its fields are full.
int FindDirectory(const platform::HostReader& file, Directory* dir) {
  const uint64_t size = uint64_t(file.size());
  if (size < kEndSize) return NotWhole("too short");
  const uint64_t tail_start = size > kEndSize + kMaxComment + kMaxPadding
                                  ? size - (kEndSize + kMaxComment + kMaxPadding)
                                  : 0;
  std::string tail;
  if (file.ReadAt(int64_t(tail_start), std::size_t(size - tail_start), &tail) != platform::kOk) {
    return NotWhole("cannot be read");
  }
  std::size_t end = std::string::npos;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (Get32(tail, at) == kEndSignature && at + kEndSize + Get16(tail, at + 20) <= tail.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return NotWhole("no end of central directory");
  std::string_view e = std::string_view(tail).substr(end, kEndSize);
  if (Get16(e, 4) != 0 || Get16(e, 6) != 0 || Get16(e, 8) != Get16(e, 10)) {
    return NotWhole("it spans several disks");
  }
  dir->entries = Get16(e, 10);
  dir->size = Get32(e, 12);
  dir->offset = Get32(e, 16);
  dir->end = tail_start + end;
  const bool zip64 = dir->entries == 0xFFFF || dir->size == 0xFFFFFFFF || dir->offset == 0xFFFFFFFF;
  if (!zip64) return kDone;

  if (dir->end < kLocatorSize) return NotWhole("no ZIP64 end locator");
  std::string locator;
  if (file.ReadAt(int64_t(dir->end - kLocatorSize), kLocatorSize, &locator) != platform::kOk ||
      locator.size() != kLocatorSize || Get32(locator, 0) != kZip64LocatorSignature) {
    return NotWhole("no ZIP64 end locator");
  }
  const uint64_t record_at = Get64(locator, 8);
  std::string record;
  if (record_at >= dir->end || file.ReadAt(int64_t(record_at), 56, &record) != platform::kOk ||
      record.size() != 56 || Get32(record, 0) != kZip64EndSignature) {
    return NotWhole("no ZIP64 end of central directory");
  }
  if (Get32(record, 16) != 0 || Get32(record, 20) != 0 || Get64(record, 24) != Get64(record, 32)) {
    return NotWhole("it spans several disks");
  }
  if (record_at + 12 + Get64(record, 4) != dir->end - kLocatorSize) {
    return Disagree("bytes between the ZIP64 end records");
  }
  dir->entries = Get64(record, 32);
  dir->size = Get64(record, 40);
  dir->offset = Get64(record, 48);
  dir->end = record_at;
  return kDone;
}

int ReadDirectory(const platform::HostReader& file, const Directory& dir, int64_t max_entries,
                  std::vector<Entry>* entries) {
  if (dir.offset > dir.end || dir.size != dir.end - dir.offset) {
    return Disagree("the central directory does not end where the end record says");
  }
  if (int64_t(dir.entries) > max_entries || dir.entries > dir.size / 46) {
    if (int64_t(dir.entries) > max_entries) {
      Report("refused: " + std::to_string(dir.entries) + " entries, more than the limit of " +
             std::to_string(max_entries));
      return kOverLimit;
    }
    return Disagree("more entries counted than the central directory can hold");
  }
  entries->reserve(std::size_t(dir.entries));
  Cursor c(file, dir.offset);
  for (uint64_t i = 0; i < dir.entries; ++i) {
    std::string_view h;
    if (!c.Take(46, &h) || Get32(h, 0) != kCentralSignature) {
      return Disagree("central directory entry " + std::to_string(i + 1) + " is not one");
    }
    Entry e;
    e.flags = Get16(h, 8);
    e.method = Get16(h, 10);
    e.crc = Get32(h, 16);
    e.compressed = Get32(h, 20);
    e.size = Get32(h, 24);
    const std::size_t name_length = Get16(h, 28), extra_length = Get16(h, 30),
                      comment_length = Get16(h, 32);
    const uint16_t disk = Get16(h, 34);
    e.offset = Get32(h, 42);
    std::string_view name, extra, comment;
    if (!c.Take(name_length, &name)) return Disagree("the central directory is cut short");
    e.name = NameHash(name);
    if (!c.Take(extra_length, &extra) || !c.Take(comment_length, &comment)) {
      return Disagree("the central directory is cut short");
    }
    bool found = false;
    Zip64Fields want{e.size == 0xFFFFFFFF ? &e.size : nullptr,
                     e.compressed == 0xFFFFFFFF ? &e.compressed : nullptr,
                     e.offset == 0xFFFFFFFF ? &e.offset : nullptr};
    if (!ReadZip64Extra(extra, want, &found) ||
        (!found && (want.size || want.compressed || want.offset))) {
      return Disagree("a ZIP64 entry without its sizes");
    }
    if (disk != 0 && disk != 0xFFFF) return NotWhole("it spans several disks");
    entries->push_back(e);
  }
  if (c.position() != dir.end) {
    return Disagree("the central directory holds more than its entries");
  }
  return kDone;
}

// The local entry of e at e.offset: its header agrees with the directory's
// entry; *next is where the entry, data and descriptor included, ends.
int CheckLocal(const platform::HostReader& file, const Entry& e, uint64_t limit, uint64_t* next) {
  const std::string where = "the local entry at " + std::to_string(e.offset);
  std::string h;
  if (file.ReadAt(int64_t(e.offset), 30, &h) != platform::kOk || h.size() != 30 ||
      Get32(h, 0) != kLocalSignature) {
    return Disagree("no local header at " + std::to_string(e.offset) +
                    ", where the central directory has one");
  }
  const uint16_t flags = Get16(h, 6);
  const std::size_t name_length = Get16(h, 26), extra_length = Get16(h, 28);
  std::string name_and_extra;
  if (file.ReadAt(int64_t(e.offset + 30), name_length + extra_length, &name_and_extra) !=
          platform::kOk ||
      name_and_extra.size() != name_length + extra_length) {
    return Disagree(where + " is cut short");
  }
  std::string_view name = std::string_view(name_and_extra).substr(0, name_length);
  std::string_view extra = std::string_view(name_and_extra).substr(name_length);
  if (NameHash(name) != e.name) return Disagree(where + " has another name");
  if (Get16(h, 8) != e.method) return Disagree(where + " has another method");
  if ((flags & kEncrypted) != (e.flags & kEncrypted)) {
    return Disagree(where + " differs in its encryption");
  }
  uint64_t compressed = Get32(h, 18), size = Get32(h, 22);
  const uint32_t crc = Get32(h, 14);
  bool zip64 = false;
  Zip64Fields want{size == 0xFFFFFFFF ? &size : nullptr,
                   compressed == 0xFFFFFFFF ? &compressed : nullptr, nullptr};
  if (!ReadZip64Extra(extra, want, &zip64)) return Disagree(where + " has a short ZIP64 field");
  const uint64_t data = e.offset + 30 + name_length + extra_length;
  if (data > limit || e.compressed > limit - data) {
    return Disagree(where + " runs into the central directory");
  }
  uint64_t end = data + e.compressed;
  if ((flags & kHasDescriptor) == 0) {
    if (crc != e.crc || compressed != e.compressed || size != e.size) {
      return Disagree(where + " has another CRC or size");
    }
  } else {
    // The descriptor after the data: an optional signature, the CRC, and the
    // sizes in 8 bytes each for a ZIP64 entry.
    std::string d;
    if (file.ReadAt(int64_t(end), 24, &d) != platform::kOk)
      return Disagree(where + " is cut short");
    const std::size_t at = d.size() >= 4 && Get32(d, 0) == kDescriptorSignature ? 4 : 0;
    const bool wide = zip64 || e.compressed > 0xFFFFFFFF || e.size > 0xFFFFFFFF;
    const std::size_t length = at + (wide ? 20 : 12);
    if (d.size() < length) return Disagree(where + " lacks its data descriptor");
    const uint64_t d_compressed = wide ? Get64(d, at + 4) : Get32(d, at + 4);
    const uint64_t d_size = wide ? Get64(d, at + 12) : Get32(d, at + 8);
    if (Get32(d, at) != e.crc || d_compressed != e.compressed || d_size != e.size) {
      return Disagree(where + " has another CRC or size in its data descriptor");
    }
    end += length;
  }
  if (end > limit) return Disagree(where + " runs into the central directory");
  *next = end;
  return kDone;
}

}  // namespace

int CheckZipStructure(const std::string& host_archive, int64_t max_entries) {
  platform::HostReader file;
  if (file.Open(host_archive) != platform::kOk) {
    Report("archive not found: " + host_archive);
    return kBadCommand;
  }
  Directory dir;
  if (int r = FindDirectory(file, &dir); r != kDone) return r;
  std::vector<Entry> entries;
  if (int r = ReadDirectory(file, dir, max_entries, &entries); r != kDone) return r;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.offset < b.offset; });

  // The local entries tile the file from its start to the directory: an
  // extractor reading them in turn meets exactly the entries listed.
  uint64_t at = 0;
  std::string first;
  if (file.ReadAt(0, 4, &first) == platform::kOk && first.size() == 4 &&
      (Get32(first, 0) == kSpanMarker || Get32(first, 0) == kDescriptorSignature)) {
    at = 4;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i > 0 && e.offset == entries[i - 1].offset) {
      return Disagree("two directory entries share the local entry at " + std::to_string(e.offset));
    }
    if (e.offset < at) {
      return Disagree("the local entry at " + std::to_string(e.offset) +
                      " overlaps the one before");
    }
    if (e.offset > at) {
      return Disagree("bytes at " + std::to_string(at) + " that no directory entry accounts for");
    }
    if (int r = CheckLocal(file, e, dir.offset, &at); r != kDone) return r;
  }
  if (at < dir.offset) {
    std::string record;
    if (file.ReadAt(int64_t(at), 8, &record) == platform::kOk && record.size() == 8 &&
        Get32(record, 0) == kExtraDataSignature) {
      at += 8 + Get32(record, 4);
    }
  }
  if (at != dir.offset) {
    return Disagree("bytes at " + std::to_string(at) + " before the central directory");
  }
  return kDone;
}

}  // namespace tools
