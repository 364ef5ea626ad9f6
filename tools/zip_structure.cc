#include "tools/zip_structure.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/zip_layout.h"

namespace tools {
namespace {

using zip::Get16;
using zip::Get32;
using zip::Get64;

// A transfer protocol pads the last block of a file: XMODEM-1K to 1024.
constexpr std::size_t kMaxPadding = 4096;

// The name of an entry, kept as a hash: the directory may list very many.
uint64_t NameHash(std::string_view name) {
  // The bytes are mixed in one by one, so their order matters, and the product wraps at 64 bits as
  // unsigned arithmetic does. The length goes in last. Results are only comparable with other
  // results of this function.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h ^ name.size();
}

// One directory record with its ZIP64 values already put in. It has a fixed size, with the name
// reduced to its NameHash, so memory depends on the number of entries and not on the length of
// their names.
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
  // A null pointer means that the 32-bit field was not all ones and so has no value in the extra
  // field.
  uint64_t* size = nullptr;
  uint64_t* compressed = nullptr;
  uint64_t* offset = nullptr;
};

// Reads the ZIP64 field of extra into the fields asked for; false when it is
// there but too short for them. *found tells whether it was there.
bool ReadZip64Extra(std::string_view extra, Zip64Fields want, bool* found) {
  *found = false;
  for (std::size_t at = 0; at + zip::kExtraHeaderSize <= extra.size();) {
    uint16_t id = Get16(extra, at);
    std::size_t length = Get16(extra, at + 2);
    // A malformed extra field is no error in itself and leaves *found false. ReadDirectory objects
    // only if a value was needed from it.
    if (at + zip::kExtraHeaderSize + length > extra.size()) return true;  // not ours to judge
    if (id == zip::kZip64ExtraId) {
      *found = true;
      std::size_t field = at + zip::kExtraHeaderSize;
      // Values are packed, so one that is not wanted takes no room. With size and offset wanted,
      // size is at the start of the data and offset 8 bytes on, and the field must be at least 16
      // bytes long.
      for (uint64_t* value : {want.size, want.compressed, want.offset}) {
        if (value == nullptr) continue;
        if (field + 8 > at + zip::kExtraHeaderSize + length) return false;
        *value = Get64(extra, field);
        field += 8;
      }
      return true;
    }
    at += zip::kExtraHeaderSize + length;
  }
  return true;
}

// Reads the file front to back through a window, for the central directory,
// which may be larger than is sensible to hold at once. window_start_ is
// where window_[0] lies in the file, and every refill reads from the end of
// the window computed from it.
class Cursor {
 public:
  Cursor(const platform::HostReader& file, uint64_t at) : file_(file), window_start_(at) {}
  // The next n bytes; false when the file ends first.
  bool Take(std::size_t n, std::string_view* bytes) {
    if (window_.size() - used_ < n) {
      window_.erase(0, used_);
      window_start_ += used_;
      used_ = 0;
      std::string more;
      std::size_t want = std::max<std::size_t>(n - window_.size(), kWindow);
      if (file_.ReadAt(int64_t(window_start_ + window_.size()), want, &more) != platform::kOk) {
        return false;
      }
      window_ += more;
      if (window_.size() < n) return false;
    }
    *bytes = std::string_view(window_).substr(used_, n);
    used_ += n;
    return true;
  }
  uint64_t position() const { return window_start_ + used_; }

 private:
  static constexpr std::size_t kWindow = std::size_t(1) << 16;
  const platform::HostReader& file_;
  uint64_t window_start_;
  std::string window_;
  std::size_t used_ = 0;
};

// Reports and returns the failure code in one, so a check can end with a single return. The text
// is for records that contradict each other.
int Disagree(const std::string& why) {
  Report("damaged: the local entries and the central directory disagree: " + why);
  return kFailed;
}

// Same result as Disagree, but worded for an archive that is cut off, unreadable or split over
// disks.
int NotWhole(const std::string& why) {
  Report("not a whole ZIP archive: " + why);
  return kFailed;
}

// ReadDirectory requires offset + size == end. For a ZIP64 archive end is therefore the start of
// the ZIP64 record, and otherwise that of the plain end record.
struct Directory {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint64_t end = 0;  // where the records after the directory begin
};

// Finds the end records: the last end-of-directory record in the tail, and
// the ZIP64 one it refers to when its fields are full.
int FindDirectory(const platform::HostReader& file, Directory* dir) {
  using zip::kEndSize, zip::kMaxComment, zip::kZip64LocatorSize, zip::kZip64EndSize;
  const uint64_t size = uint64_t(file.size());
  if (size < kEndSize) return NotWhole("too short");
  // The tail is at most 22 + 65535 + 4096 = 69653 bytes, which leaves room for padding even behind
  // the longest comment. A file of 100000 bytes is read from 30347.
  const uint64_t tail_start = size > kEndSize + kMaxComment + kMaxPadding
                                  ? size - (kEndSize + kMaxComment + kMaxPadding)
                                  : 0;
  std::string tail;
  if (file.ReadAt(int64_t(tail_start), std::size_t(size - tail_start), &tail) != platform::kOk) {
    return NotWhole("cannot be read");
  }
  const std::size_t end = zip::FindEndRecord(tail);
  if (end == std::string_view::npos) return NotWhole("no end of central directory");
  std::string_view e = std::string_view(tail).substr(end, kEndSize);
  // The entries on this disk must equal the entries in total; a difference means that others lie
  // on another disk.
  if (Get16(e, zip::kEndDisk) != 0 || Get16(e, zip::kEndDirectoryDisk) != 0 ||
      Get16(e, zip::kEndDiskEntries) != Get16(e, zip::kEndEntries)) {
    return NotWhole("it spans several disks");
  }
  dir->entries = Get16(e, zip::kEndEntries);
  dir->size = Get32(e, zip::kEndDirectorySize);
  dir->offset = Get32(e, zip::kEndDirectoryOffset);
  dir->end = tail_start + end;
  // One full field is enough to need the ZIP64 record. If none is full, the values above are final
  // and a locator is not looked for.
  const bool zip64 = dir->entries == zip::kZip64Marker16 || dir->size == zip::kZip64Marker32 ||
                     dir->offset == zip::kZip64Marker32;
  if (!zip64) return kDone;

  if (dir->end < kZip64LocatorSize) return NotWhole("no ZIP64 end locator");
  std::string locator;
  if (file.ReadAt(int64_t(dir->end - kZip64LocatorSize), kZip64LocatorSize, &locator) !=
          platform::kOk ||
      locator.size() != kZip64LocatorSize || Get32(locator, 0) != zip::kZip64LocatorSignature) {
    return NotWhole("no ZIP64 end locator");
  }
  // This offset is used as a position in the file without any correction, and it must lie before
  // the end record.
  const uint64_t record_at = Get64(locator, zip::kZip64LocatorEndOffset);
  std::string record;
  if (record_at >= dir->end ||
      file.ReadAt(int64_t(record_at), kZip64EndSize, &record) != platform::kOk ||
      record.size() != kZip64EndSize || Get32(record, 0) != zip::kZip64EndSignature) {
    return NotWhole("no ZIP64 end of central directory");
  }
  if (Get32(record, zip::kZip64EndDisk) != 0 || Get32(record, zip::kZip64EndDirectoryDisk) != 0 ||
      Get64(record, zip::kZip64EndDiskEntries) != Get64(record, zip::kZip64EndEntries)) {
    return NotWhole("it spans several disks");
  }
  // The size field leaves out the 12 bytes up to its own end. A record with only the fixed part
  // stores 44: from 1000 it reaches 1000 + 12 + 44 = 1056, where the locator must begin.
  if (record_at + zip::kZip64EndLead + Get64(record, zip::kZip64EndRecordSize) !=
      dir->end - kZip64LocatorSize) {
    return Disagree("bytes between the ZIP64 end records");
  }
  dir->entries = Get64(record, zip::kZip64EndEntries);
  dir->size = Get64(record, zip::kZip64EndDirectorySize);
  dir->offset = Get64(record, zip::kZip64EndDirectoryOffset);
  // From here on the directory has to end at the ZIP64 record.
  dir->end = record_at;
  return kDone;
}

int ReadDirectory(const platform::HostReader& file, const Directory& dir, int64_t max_entries,
                  std::vector<Entry>* entries) {
  // The first test keeps the subtraction from wrapping. With offset 5000 and end 5200, the only
  // size accepted is 200.
  if (dir.offset > dir.end || dir.size != dir.end - dir.offset) {
    return Disagree("the central directory does not end where the end record says");
  }
  // A header takes at least 46 bytes, so a directory of 200 bytes can hold no more than 4 entries.
  // The caller's limit has its own result, kOverLimit, since such an archive need not be damaged.
  if (int64_t(dir.entries) > max_entries || dir.entries > dir.size / zip::kCentralHeaderSize) {
    if (int64_t(dir.entries) > max_entries) {
      Report("refused: " + std::to_string(dir.entries) + " entries, more than the limit of " +
             std::to_string(max_entries));
      return kOverLimit;
    }
    return Disagree("more entries counted than the central directory can hold");
  }
  // The count has passed both limits above, so a false number in the end record cannot ask for
  // memory out of proportion to the directory.
  entries->reserve(std::size_t(dir.entries));
  Cursor c(file, dir.offset);
  for (uint64_t i = 0; i < dir.entries; ++i) {
    std::string_view h;
    if (!c.Take(zip::kCentralHeaderSize, &h) || Get32(h, 0) != zip::kCentralSignature) {
      return Disagree("central directory entry " + std::to_string(i + 1) + " is not one");
    }
    Entry e;
    e.flags = Get16(h, zip::kCentralFlags);
    e.method = Get16(h, zip::kCentralMethod);
    e.crc = Get32(h, zip::kCentralCrc);
    e.compressed = Get32(h, zip::kCentralCompressedSize);
    e.size = Get32(h, zip::kCentralSize);
    const std::size_t name_length = Get16(h, zip::kCentralNameLength),
                      extra_length = Get16(h, zip::kCentralExtraLength),
                      comment_length = Get16(h, zip::kCentralCommentLength);
    const uint16_t disk = Get16(h, zip::kCentralDiskStart);
    e.offset = Get32(h, zip::kCentralLocalHeaderOffset);
    std::string_view name, extra, comment;
    if (!c.Take(name_length, &name)) return Disagree("the central directory is cut short");
    e.name = NameHash(name);
    if (!c.Take(extra_length, &extra) || !c.Take(comment_length, &comment)) {
      return Disagree("the central directory is cut short");
    }
    bool found = false;
    // The pointers lead into e itself, so the 64-bit values replace the markers in place.
    Zip64Fields want{e.size == zip::kZip64Marker32 ? &e.size : nullptr,
                     e.compressed == zip::kZip64Marker32 ? &e.compressed : nullptr,
                     e.offset == zip::kZip64Marker32 ? &e.offset : nullptr};
    // In the directory a marker without a ZIP64 field is an error, because the real value would be
    // unknown.
    if (!ReadZip64Extra(extra, want, &found) ||
        (!found && (want.size || want.compressed || want.offset))) {
      return Disagree("a ZIP64 entry without its sizes");
    }
    // The ZIP64 marker is accepted as a disk number without looking up the value behind it.
    if (disk != 0 && disk != zip::kZip64Marker16) return NotWhole("it spans several disks");
    entries->push_back(e);
  }
  // The loop stops at the recorded count, so further records or stray bytes show only as a
  // position short of the end.
  if (c.position() != dir.end) {
    return Disagree("the central directory holds more than its entries");
  }
  return kDone;
}

// Reads at any offset through a window read ahead, so that the local
// entries, each a header and then a name read in turn, cost one read of
// the file per window rather than two per entry. Reads as HostReader does.
class WindowedReader {
 public:
  explicit WindowedReader(const platform::HostReader& file) : file_(file) {}
  int ReadAt(int64_t offset, std::size_t n, std::string* data) {
    if (n > kWindow / 4) return file_.ReadAt(offset, n, data);
    if (offset < start_ || offset + int64_t(n) > start_ + int64_t(window_.size())) {
      if (file_.ReadAt(offset, kWindow, &window_) != platform::kOk) {
        window_.clear();
        return platform::kReadError;
      }
      start_ = offset;
    }
    const std::size_t at = std::size_t(offset - start_);
    data->assign(window_, std::min(at, window_.size()), n);
    return platform::kOk;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t(1) << 17;
  const platform::HostReader& file_;
  std::string window_;  // the file's bytes from start_
  int64_t start_ = 0;
};

// The local entry of e at e.offset: its header agrees with the directory's
// entry; *next is where the entry, data and descriptor included, ends.
int CheckLocal(WindowedReader& file, const Entry& e, uint64_t limit, uint64_t* next) {
  const std::string where = "the local entry at " + std::to_string(e.offset);
  std::string h;
  if (file.ReadAt(int64_t(e.offset), zip::kLocalHeaderSize, &h) != platform::kOk ||
      h.size() != zip::kLocalHeaderSize || Get32(h, 0) != zip::kLocalSignature) {
    return Disagree("no local header at " + std::to_string(e.offset) +
                    ", where the central directory has one");
  }
  const uint16_t flags = Get16(h, zip::kLocalFlags);
  const std::size_t name_length = Get16(h, zip::kLocalNameLength),
                    extra_length = Get16(h, zip::kLocalExtraLength);
  std::string name_and_extra;
  if (file.ReadAt(int64_t(e.offset + zip::kLocalHeaderSize), name_length + extra_length,
                  &name_and_extra) !=
          platform::kOk ||
      name_and_extra.size() != name_length + extra_length) {
    return Disagree(where + " is cut short");
  }
  std::string_view name = std::string_view(name_and_extra).substr(0, name_length);
  std::string_view extra = std::string_view(name_and_extra).substr(name_length);
  if (NameHash(name) != e.name) return Disagree(where + " has another name");
  if (Get16(h, zip::kLocalMethod) != e.method) return Disagree(where + " has another method");
  if ((flags & zip::kEncrypted) != (e.flags & zip::kEncrypted)) {
    return Disagree(where + " differs in its encryption");
  }
  uint64_t compressed = Get32(h, zip::kLocalCompressedSize), size = Get32(h, zip::kLocalSize);
  const uint32_t crc = Get32(h, zip::kLocalCrc);
  bool zip64 = false;
  Zip64Fields want{size == zip::kZip64Marker32 ? &size : nullptr,
                   compressed == zip::kZip64Marker32 ? &compressed : nullptr, nullptr};
  if (!ReadZip64Extra(extra, want, &zip64)) return Disagree(where + " has a short ZIP64 field");
  const uint64_t data = e.offset + zip::kLocalHeaderSize + name_length + extra_length;
  if (data > limit || e.compressed > limit - data) {
    return Disagree(where + " runs into the central directory");
  }
  uint64_t end = data + e.compressed;
  if ((flags & zip::kHasDescriptor) == 0) {
    if (crc != e.crc || compressed != e.compressed || size != e.size) {
      return Disagree(where + " has another CRC or size");
    }
  } else {
    // The descriptor after the data: an optional signature, the CRC, and the
    // sizes in 8 bytes each for a ZIP64 entry.
    std::string d;
    if (file.ReadAt(int64_t(end), 24, &d) != platform::kOk)
      return Disagree(where + " is cut short");
    const std::size_t at = d.size() >= 4 && Get32(d, 0) == zip::kDescriptorSignature ? 4 : 0;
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
      (Get32(first, 0) == zip::kSpanMarker || Get32(first, 0) == zip::kDescriptorSignature)) {
    at = 4;
  }
  WindowedReader locals(file);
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
    if (int r = CheckLocal(locals, e, dir.offset, &at); r != kDone) return r;
  }
  if (at < dir.offset) {
    std::string record;
    if (file.ReadAt(int64_t(at), zip::kExtraDataHeaderSize, &record) == platform::kOk &&
        record.size() == zip::kExtraDataHeaderSize &&
        Get32(record, 0) == zip::kExtraDataSignature) {
      at += zip::kExtraDataHeaderSize + Get32(record, zip::kExtraDataLength);
    }
  }
  if (at != dir.offset) {
    return Disagree("bytes at " + std::to_string(at) + " before the central directory");
  }
  return kDone;
}

}  // namespace tools
