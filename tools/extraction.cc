#include "tools/extraction.h"

#include <algorithm>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/arj_archive.h"
#include "tools/dos_names.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/lzh_archive.h"
#include "tools/file_io.h"
#include "tools/report.h"
#include "tools/tested_archives.h"
#include "tools/tail.h"
#include "tools/tool_paths.h"
#include "tools/zip_archive.h"
#include "tools/zip_structure.h"

namespace tools {
namespace {

constexpr std::size_t kCopyBlock = std::size_t(1) << 20;
// How often one archive's members may be taken one by one because the
// stream of them did not come out as listed; after that the archive is
// damaged beyond repair and its remaining members are not extracted, so a
// hostile archive cannot make the extraction quadratic again.
constexpr int kMaxRepairs = 16;

// Where the members go as they come out: each straight into the target
// under a name free there (claimed in archive order), created exclusively
// through the target's handle, so no file is ever replaced and no link
// followed; the host tools' own files go to the private directory inside
// it. Until Commit, the members are the extraction's alone: when it ends
// otherwise (over a limit, a write that failed, a tool missing), every
// member made is removed again, so nothing of it is left. A member being
// written that turns out damaged is removed at once.
class Members {
 public:
  Members(const platform::HostDir& target, const std::string& dir, DosNameSet taken,
          const ExtractionLimits& limits)
      : target_(target), dir_(dir), taken_(std::move(taken)), limits_(limits) {}
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;
  ~Members() {
    if (committed_) return;
    Drop();
    // Only what is still the file made here is removed.
    for (const Kept& k : kept_) {
      platform::HostFileId now;
      if (target_.Stat(k.name, &now) == platform::HostKind::kRegular && now.device == k.id.device &&
          now.inode == k.id.inode) {
        (void)target_.Remove(k.name);
      }
    }
  }

  // Bytes that may still be written.
  int64_t room() const { return limits_.max_bytes - written_; }
  bool over_limit() const { return over_limit_; }
  // False when a member a host tool wrote could not be moved into the target.
  bool all_moved() const { return all_moved_; }
  // A file name in the private directory that no member uses.
  std::string TempPath(std::string_view what) { return dir_ + "/" + std::string(what) + std::to_string(serial_++); }

  // Starts the file of member m: false when it cannot be made.
  bool Begin(const ArchiveMember& m) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = taken_.Claim(m.dos_name);
      int error = file_.CreateIn(target_, name, 0644, &id_);
      if (error == platform::kOk) {
        name_ = std::move(name);
        return true;
      }
      if (error != platform::kFileExists) {
        taken_.UndoLastClaim();
        return false;
      }
    }
    return false;
  }
  // Adds data to the file begun: false when the byte limit or the disk stops it.
  bool Add(const char* data, std::size_t n) {
    if (int64_t(n) > room() - file_.written()) {
      over_limit_ = true;
      return false;
    }
    return file_.Write(data, n) == platform::kOk;
  }
  // Keeps the file begun: false when it did not reach the disk whole.
  bool Keep() {
    int64_t n = file_.written();
    if (file_.Close() != platform::kOk) return false;
    written_ += n;
    kept_.push_back({std::move(name_), id_});
    name_.clear();
    return true;
  }
  // Removes the file begun; its name is free again.
  void Drop() {
    (void)file_.Close();  // removed anyway
    if (name_.empty()) return;  // none begun
    (void)target_.Remove(name_);
    taken_.UndoLastClaim();
    name_.clear();
  }
  // Moves a file that a host tool wrote at path (in the private directory)
  // for member m into the target.
  void Adopt(const std::string& path, const ArchiveMember& m, int64_t size) {
    written_ += size;
    platform::HostFileId id;
    const std::size_t cut = path.rfind('/');
    platform::HostDir from;
    if (cut == std::string::npos || from.Open(path.substr(0, cut)) != platform::kOk ||
        from.Stat(path.substr(cut + 1), &id) != platform::HostKind::kRegular) {
      Report("cannot move a member into " + target_.path());
      all_moved_ = false;
      return;
    }
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string name = taken_.Claim(m.dos_name);
      int error = from.RenameInto(path.substr(cut + 1), target_, name);
      if (error == platform::kOk) {
        kept_.push_back({std::move(name), id});
        return;
      }
      if (error != platform::kAccessDenied) break;
    }
    Report("cannot move a member into " + target_.path());
    all_moved_ = false;
  }
  // The members stay in the target.
  void Commit() { committed_ = true; }

 private:
  // How many taken names a member tries before it gives up.
  static constexpr int kMaxNameAttempts = 100;
  struct Kept {
    std::string name;  // in the target
    platform::HostFileId id;
  };

  const platform::HostDir& target_;
  std::string dir_;
  DosNameSet taken_;
  ExtractionLimits limits_;
  int64_t written_ = 0;
  bool over_limit_ = false;
  bool all_moved_ = true;
  bool committed_ = false;
  unsigned long serial_ = 0;
  std::vector<Kept> kept_;
  FileWriter file_;
  std::string name_;  // of the file begun, "" when none
  platform::HostFileId id_;
};

std::string LimitWords(const ExtractionLimits& limits) {
  return "more than the limit of " + std::to_string(limits.max_bytes) + " bytes written";
}

// The members that carry data, after the limits are checked against what
// the listing declares. Every entry counts against the member limit, so an
// archive of a million directory entries is refused like one of a million
// files. kDone or kOverLimit (reported).
int ChooseMembers(const std::vector<const ArchiveMember*>& all, const ExtractionLimits& limits,
                  std::vector<const ArchiveMember*>* chosen) {
  if (int64_t(all.size()) > limits.max_members) {
    Report("refused: " + std::to_string(all.size()) + " members, more than the limit of " +
           std::to_string(limits.max_members));
    return kOverLimit;
  }
  int64_t declared = 0;
  for (const ArchiveMember* m : all) {
    if (!CarriesData(*m)) continue;
    if (m->kind != MemberKind::kFile) {
      Report("extracted as a plain file, although its header says " +
             std::string(KindWords(m->kind)) + ": " + m->name);
    }
    chosen->push_back(m);
    // Added only while within the limit, so huge declared sizes cannot wrap
    // the sum round to a small one.
    if (m->size > 0 && declared <= limits.max_bytes) {
      declared += std::min(m->size, limits.max_bytes + 1);
    }
  }
  if (declared > limits.max_bytes) {
    Report("refused: the members declare more bytes than the limit of " +
           std::to_string(limits.max_bytes));
    return kOverLimit;
  }
  return kDone;
}

int RefuseTooMany(const ExtractionLimits& limits) {
  Report("refused: more members than the limit of " + std::to_string(limits.max_members));
  return kOverLimit;
}

// ZIP archives of stored and deflated members, read here in one pass in
// directory order, each member checked by its size and CRC-32.
int ExtractZipHere(FileReader& archive, const std::vector<ZipEntry>& entries,
                   const ExtractionLimits& limits, Members* out, bool* sound) {
  std::vector<const ArchiveMember*> all, chosen;
  for (const ZipEntry& e : entries) all.push_back(&e.member);
  if (int result = ChooseMembers(all, limits, &chosen); result != kDone) return result;
  std::size_t next = 0;
  for (const ZipEntry& e : entries) {
    if (next == chosen.size() || chosen[next] != &e.member) continue;
    ++next;
    if (!out->Begin(e.member)) {
      Report("cannot write the members (disk full?)");
      return kFailed;
    }
    ZipData data = ReadZipMember(archive, e, [&](const char* d, std::size_t n) { return out->Add(d, n); });
    if (data == ZipData::kStopped) {
      out->Drop();
      if (out->over_limit()) {
        Report("refused: " + LimitWords(limits));
        return kOverLimit;
      }
      Report("cannot write the members (disk full?)");
      return kFailed;
    }
    if (data == ZipData::kDamaged) {
      Report("damaged member: " + e.member.name);
      out->Drop();
      *sound = false;
      continue;
    }
    if (!out->Keep()) {
      Report("cannot write the members (disk full?)");
      return kFailed;
    }
  }
  return kDone;
}

// The checksum of a member's data, of the kind its listing gives.
class Checksum {
 public:
  explicit Checksum(const ArchiveMember& m) : bits_(m.crc_bits) {}
  void Add(const char* data, std::size_t n) {
    if (bits_ == 32) crc32_ = Crc32Update(crc32_, data, n);
    else crc16_ = Crc16Update(crc16_, data, n);
  }
  bool Matches(const ArchiveMember& m) const { return (bits_ == 32 ? crc32_ : crc16_) == m.crc; }

 private:
  int bits_;
  uint32_t crc32_ = 0;
  uint16_t crc16_ = 0;
};

// What came of cutting one member's data out of unar's stream.
enum class Cut { kKept, kMismatch, kStopped };

// Copies size bytes at offset of the stream into the file of member m,
// with its checksum: kKept when they are its data, kMismatch when the
// checksum says they are not.
Cut CutMember(FileReader& stream, int64_t offset, const ArchiveMember& m, Members* out) {
  if (!out->Begin(m)) return Cut::kStopped;
  std::string block(std::size_t(std::min<int64_t>(int64_t(kCopyBlock), std::max<int64_t>(m.size, 1))), '\0');
  Checksum sum(m);
  for (int64_t done = 0; done < m.size;) {
    std::size_t n = std::size_t(std::min<int64_t>(int64_t(block.size()), m.size - done));
    if (stream.ReadAt(offset + done, block.data(), n) != int64_t(n) || !out->Add(block.data(), n)) {
      out->Drop();
      return Cut::kStopped;
    }
    sum.Add(block.data(), n);
    done += int64_t(n);
  }
  if (!sum.Matches(m)) {
    out->Drop();
    return Cut::kMismatch;
  }
  return out->Keep() ? Cut::kKept : Cut::kStopped;
}

// The checksum of a whole file, as the member's listing gives it.
bool FileMatches(const std::string& path, const ArchiveMember& m, int64_t* size) {
  FileReader f;
  if (f.Open(path) != platform::kOk) return false;
  *size = f.size();
  if (m.size >= 0 && f.size() != m.size) return false;
  if (m.crc_bits == 0) return true;
  std::string block(kCopyBlock, '\0');
  Checksum sum(m);
  for (int64_t at = 0; at < f.size();) {
    int64_t n = f.ReadAt(at, block.data(), block.size());
    if (n <= 0) return false;
    sum.Add(block.data(), std::size_t(n));
    at += n;
  }
  return sum.Matches(m);
}

// Runs a tool that writes the members' data to its standard output, into a
// new file at path (0600) within room bytes; quiet: its standard error is
// dropped.
platform::HostResult RunIntoNewFile(std::vector<std::string> argv, const std::string& path, int64_t room,
                                    bool quiet) {
  platform::HostCommand c;
  c.argv = std::move(argv);
  c.input = platform::HostInput::kNull;
  c.output = platform::HostOutput::kNewFile;
  c.output_path = path;
  c.output_mode = 0600;
  c.output_limit = room;
  c.quiet_errors = quiet;
  return platform::RunHost(c);
}

// The outcome of such a run of tool that is not data: kDone when there is
// data to look at, else the exit for a missing tool, a limit or a failed write.
int StreamFailure(std::string_view tool, const platform::HostResult& r, const ExtractionLimits& limits) {
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing(tool);
    return kToolMissing;
  }
  if (r.over_limit) {
    Report("refused: " + LimitWords(limits));
    return kOverLimit;
  }
  if (r.output_error != platform::kOk || r.dos_error != platform::kOk) {
    Report("cannot write the members (disk full?)");
    return kFailed;
  }
  return kDone;
}

// One unar run on the archive opened as archive: the data of the members by
// their indexes, one after the other, into a new file at path, within the
// byte limit.
platform::HostResult RunUnar(const ToolFile& archive, const std::vector<const ArchiveMember*>& members,
                             std::size_t from, std::size_t to, const std::string& path, int64_t room) {
  std::vector<std::string> argv = {"unar", "-q", "-nr", "-o", "-", "-i", archive.path()};
  for (std::size_t i = from; i < to; ++i) argv.push_back(std::to_string(members[i]->index));
  return RunIntoNewFile(std::move(argv), path, room, false);
}

// The outcome of a unar run that is not data: kDone when there is data to look at.
int UnarFailure(const platform::HostResult& r, const ExtractionLimits& limits) {
  return StreamFailure("unar", r, limits);
}

// The other formats, and ZIP archives this program does not read itself:
// lsar's listing, the format's own test, then one unar run streaming every
// member in index order, cut into the members' files by their listed sizes
// and checked by their listed checksums. Where a piece does not match, that
// member is taken alone and the stream started again after it.
int ExtractWithUnar(ArchiveFormat format, const std::string& host_archive,
                    const std::string& private_dir, const ExtractionLimits& limits, Members* out,
                    bool* sound) {
  ArchiveListing listing;
  switch (ListArchive(host_archive, private_dir, limits.max_members, &listing)) {
    case ListStatus::kToolMissing:
      ReportToolMissing("lsar");
      return kToolMissing;
    case ListStatus::kNotAnArchive:
    case ListStatus::kDamaged:
      Report("not a readable " + std::string(FormatLabel(format)) + " archive");
      return kFailed;
    case ListStatus::kTooMany: return RefuseTooMany(limits);
    case ListStatus::kListed: break;
  }
  if (!ListedAs(format, listing.format)) {
    Report("not a " + std::string(FormatLabel(format)) + " archive but " + listing.format);
    return kFailed;
  }
  std::vector<const ArchiveMember*> all, chosen;
  for (const ArchiveMember& m : listing.members) all.push_back(&m);
  if (int result = ChooseMembers(all, limits, &chosen); result != kDone) return result;

  // The format's own test also looks at what the checksums of the data do
  // not cover, such as the headers.
  int test = RunFormatTest(format, host_archive);
  if (test == kToolMissing) return test;
  if (test != kDone) *sound = false;

  // Every run reads the one file listed, opened once.
  ToolFile archive(host_archive);
  int repairs = 0;
  for (std::size_t next = 0; next < chosen.size();) {
    std::string stream_path = out->TempPath("s");
    platform::HostResult r = RunUnar(archive, chosen, next, chosen.size(), stream_path, out->room());
    if (int failure = UnarFailure(r, limits); failure != kDone) return failure;
    FileReader stream;
    if (stream.Open(stream_path, true) != platform::kOk) {
      Report("cannot read what unar wrote");
      return kFailed;
    }
    int64_t at = 0;
    std::size_t i = next;
    for (; i < chosen.size(); ++i) {
      const ArchiveMember& m = *chosen[i];
      if (m.size < 0 || m.crc_bits == 0 || at + m.size > stream.size()) break;
      Cut cut = CutMember(stream, at, m, out);
      if (cut == Cut::kStopped) {
        if (out->over_limit()) {
          Report("refused: " + LimitWords(limits));
          return kOverLimit;
        }
        Report("cannot write the members (disk full?)");
        return kFailed;
      }
      if (cut == Cut::kMismatch) break;
      at += m.size;
      stream.ReleaseStart(at);
    }
    (void)platform::HostRemoveFile(stream_path);  // in the private directory, removed with it
    if (i == chosen.size()) {
      if (!platform::Succeeded(r) || at != stream.size()) *sound = false;
      break;
    }
    if (repairs++ == kMaxRepairs) {
      Report("too many damaged members: the rest of the archive is not extracted");
      *sound = false;
      break;
    }
    // The member that did not come out of the stream as listed, alone.
    const ArchiveMember& m = *chosen[i];
    std::string path = out->TempPath("a");
    platform::HostResult alone = RunUnar(archive, chosen, i, i + 1, path, out->room());
    if (int failure = UnarFailure(alone, limits); failure != kDone) return failure;
    int64_t size = 0;
    if (platform::Succeeded(alone) && FileMatches(path, m, &size)) {
      out->Adopt(path, m, size);
    } else {
      Report("damaged member: " + m.name);
      (void)platform::HostRemoveFile(path);  // in the private directory, removed with it
      *sound = false;
    }
    next = i + 1;
  }
  return kDone;
}

// A decoder run: the data of every file entry of archive (a file of the
// given 7-Zip type), one after the other, into a new file at path, within
// the byte limit. 7-Zip writes them to its standard output, so it creates
// no file and follows no member's name.
platform::HostResult RunDecoder(const std::string& archive, std::string_view type,
                                const std::string& path, int64_t room) {
  ToolFile file(archive);
  return RunIntoNewFile(
      {"7z", "x", "-so", "-bd", "-y", "-p", "-t" + std::string(type), "--", file.path()}, path, room,
      true);
}

// The outcome of a decoder run that is not data: kDone when there is data to look at.
int DecoderFailure(const platform::HostResult& r, const ExtractionLimits& limits) {
  return StreamFailure("7z", r, limits);
}

// Writes slice of archive into a new file at path: false when it cannot.
bool WriteSlice(FileReader& archive, const ArchiveSlice& slice, const std::string& path) {
  FileWriter out;
  if (out.Create(path, 0600) != platform::kOk) return false;
  std::string block(kCopyBlock, '\0');
  for (const auto& [from, to] : slice.ranges) {
    for (int64_t at = from; at < to;) {
      std::size_t n = std::size_t(std::min<int64_t>(int64_t(block.size()), to - at));
      if (archive.ReadAt(at, block.data(), n) != int64_t(n) ||
          out.Write(block.data(), n) != platform::kOk) {
        return false;
      }
      at += int64_t(n);
    }
  }
  return out.Write(slice.trailer.data(), slice.trailer.size()) == platform::kOk &&
         out.Close() == platform::kOk;
}

// The formats whose headers this program reads and whose methods 7-Zip
// decodes.
struct HeaderFormat {
  std::string_view decoder_type;
  ArchiveSlice (*slice)(const HeaderListing&, std::size_t, std::size_t);
};

// ARJ and LZH archives whose headers this program reads: one decoder run
// streams every member in archive order, cut into the members' files by
// their sizes in the headers and checked by their CRCs. Where a piece does
// not match, that member is decoded alone from an archive of it alone, and
// the stream started again after it from an archive of the entries after
// it. A link's text, which its header holds, is written from there.
int ExtractByHeaders(ArchiveFormat format, const HeaderFormat& kind, FileReader& archive,
                     const std::string& host_archive, const HeaderListing& listing,
                     const ExtractionLimits& limits, Members* out, bool* sound) {
  const std::vector<HeaderEntry>& entries = listing.entries;
  std::vector<const ArchiveMember*> all, chosen;
  for (const HeaderEntry& e : entries) all.push_back(&e.member);
  if (int result = ChooseMembers(all, limits, &chosen); result != kDone) return result;
  std::vector<bool> wanted(entries.size(), false);
  for (const ArchiveMember* m : chosen) wanted[std::size_t(m->index)] = true;

  // The format's own test also looks at what the checksums of the data do
  // not cover.
  int test = RunFormatTest(format, host_archive);
  if (test == kToolMissing) return test;
  if (test != kDone) *sound = false;

  // The entries [from, to) as an archive of their own; the whole archive
  // itself when that is all of it.
  auto archive_of = [&](std::size_t from, std::size_t to, std::string* path) {
    if (from == 0 && to == entries.size()) {
      *path = host_archive;
      return true;
    }
    *path = out->TempPath("x");
    return WriteSlice(archive, kind.slice(listing, from, to), *path);
  };
  auto stopped = [&]() {
    if (out->over_limit()) {
      Report("refused: " + LimitWords(limits));
      return kOverLimit;
    }
    Report("cannot write the members (disk full?)");
    return kFailed;
  };

  int repairs = 0;
  std::size_t next = 0;
  while (next < entries.size()) {
    std::string source;
    if (!archive_of(next, entries.size(), &source)) {
      Report("cannot write the members (disk full?)");
      return kFailed;
    }
    std::string stream_path = out->TempPath("s");
    platform::HostResult r = RunDecoder(source, kind.decoder_type, stream_path, out->room());
    if (source != host_archive) (void)platform::HostRemoveFile(source);  // in the private directory
    if (int failure = DecoderFailure(r, limits); failure != kDone) return failure;
    FileReader stream;
    if (stream.Open(stream_path, true) != platform::kOk) {
      Report("cannot read what 7z wrote");
      return kFailed;
    }
    int64_t at = 0;
    std::size_t i = next;
    for (; i < entries.size(); ++i) {
      const HeaderEntry& e = entries[i];
      if (e.has_link_text || !wanted[i]) {
        if (e.has_link_text && wanted[i]) {
          if (!out->Begin(e.member) || !out->Add(e.link_text.data(), e.link_text.size()) ||
              !out->Keep()) {
            out->Drop();
            return stopped();
          }
        }
        at += e.data_size;
        continue;
      }
      if (at + e.data_size > stream.size()) break;
      Cut cut = CutMember(stream, at, e.member, out);
      if (cut == Cut::kStopped) return stopped();
      if (cut == Cut::kMismatch) break;
      at += e.data_size;
      stream.ReleaseStart(at);
    }
    (void)platform::HostRemoveFile(stream_path);  // in the private directory, removed with it
    if (i == entries.size()) {
      if (at != stream.size()) *sound = false;
      break;
    }
    if (repairs++ == kMaxRepairs) {
      Report("too many damaged members: the rest of the archive is not extracted");
      *sound = false;
      break;
    }
    // The member that did not come out of the stream as its header says, alone.
    const ArchiveMember& m = entries[i].member;
    std::string alone_archive, path = out->TempPath("a");
    if (!archive_of(i, i + 1, &alone_archive)) {
      Report("cannot write the members (disk full?)");
      return kFailed;
    }
    platform::HostResult alone = RunDecoder(alone_archive, kind.decoder_type, path, out->room());
    (void)platform::HostRemoveFile(alone_archive);  // in the private directory, removed with it
    if (int failure = DecoderFailure(alone, limits); failure != kDone) return failure;
    int64_t size = 0;
    if (FileMatches(path, m, &size)) {
      out->Adopt(path, m, size);
    } else {
      Report("damaged member: " + m.name);
      (void)platform::HostRemoveFile(path);  // in the private directory, removed with it
      *sound = false;
    }
    next = i + 1;
  }
  return kDone;
}

// Reads the headers of an ARJ or LZH archive here when this program reads
// them and 7-Zip decodes every method in it: true with *listing and *kind,
// else the other readers decide. *result is set when the headers alone end
// the extraction (too many entries).
bool ReadsHeaders(ArchiveFormat format, FileReader& archive, const ExtractionLimits& limits,
                  HeaderListing* listing, HeaderFormat* kind, int* result, bool* sound) {
  *result = kDone;
  if (format == ArchiveFormat::kArj) {
    switch (ReadArjHeaders(archive, limits.max_members, listing)) {
      case ArjStatus::kTooMany: *result = RefuseTooMany(limits); return false;
      case ArjStatus::kNotRead: return false;
      case ArjStatus::kRead: break;
    }
    *kind = {"arj", ArjSlice};
    return std::all_of(listing->entries.begin(), listing->entries.end(),
                       [](const HeaderEntry& e) { return e.method <= kArjLastMethod; });
  }
  if (format == ArchiveFormat::kLzh) {
    switch (ReadLzhHeaders(archive, limits.max_members, listing)) {
      case LzhStatus::kTooMany: *result = RefuseTooMany(limits); return false;
      case LzhStatus::kDamaged:
        *sound = false;  // the other readers still give the scanner what they can
        return false;
      case LzhStatus::kNotRead: return false;
      case LzhStatus::kRead: break;
    }
    *kind = {"lzh", LzhSlice};
    // The methods 7-Zip decodes: stored, LZH's sliding dictionary ones, and
    // directories; older ones (lh1 to lh3, LArc's) are left to unar.
    return std::all_of(listing->entries.begin(), listing->entries.end(), [](const HeaderEntry& e) {
      return e.method == 0 || (e.method >= 4 && e.method <= kLzhDirectoryMethod);
    });
  }
  return false;
}

}  // namespace

int ExtractArchive(ArchiveFormat format, const std::string& host_archive,
                   const std::string& host_target, const ExtractionLimits& limits) {
  FileReader archive;
  if (platform::HostLstatKind(host_archive) != platform::HostKind::kRegular ||
      archive.Open(host_archive) != platform::kOk) {
    Report("archive not found: " + host_archive);
    return kBadCommand;
  }
  platform::HostDir target;
  if (target.Open(host_target) != platform::kOk) {
    Report("target directory not found: " + host_target);
    return kBadCommand;
  }
  // Whatever ends the extraction, the private directory goes with all in it.
  PrivateDir private_dir;
  if (private_dir.Make(host_target, "kvx") != platform::kOk) {
    Report("cannot make a work directory in " + host_target);
    return kFailed;
  }
  // The names the target holds are taken; one made meanwhile is never
  // replaced either (exclusive creation).
  DosNameSet taken;
  {
    std::vector<platform::HostEntry> entries;
    (void)platform::HostListDirectory(host_target, &entries);
    for (const platform::HostEntry& e : entries) taken.Take(UpperAscii(e.name));
  }
  Members members(target, private_dir.path(), std::move(taken), limits);
  bool sound = true;
  int result = kDone;
  bool done = false;
  if (format == ArchiveFormat::kZip) {
    std::vector<ZipEntry> entries;
    switch (ReadZipDirectory(archive, limits.max_members, &entries)) {
      case ZipStatus::kTooMany: return RefuseTooMany(limits);
      case ZipStatus::kNotRead: break;  // lsar and unar judge it
      case ZipStatus::kRead:
        // A local entry the central directory does not show would reach the
        // downloader unscanned: damaged, though what is listed still comes out.
        // An archive that passed its test in this run, unchanged since, passed this check.
        if (!FormatTestMark(format, host_archive).PassedBefore() &&
            CheckZipStructure(host_archive, limits.max_members) != kDone) {
          sound = false;
        }
        if (std::all_of(entries.begin(), entries.end(), [](const ZipEntry& e) {
              return ReadsZipData(e) || !CarriesData(e.member);
            })) {
          result = ExtractZipHere(archive, entries, limits, &members, &sound);
          done = true;
        }
        break;
    }
  }
  if (!done) {
    HeaderListing listing;
    HeaderFormat kind{};
    if (ReadsHeaders(format, archive, limits, &listing, &kind, &result, &sound)) {
      result = ExtractByHeaders(format, kind, archive, host_archive, listing, limits, &members,
                                &sound);
      done = true;
    }
    if (result != kDone) return result;
  }
  if (!done) result = ExtractWithUnar(format, host_archive, private_dir.path(), limits, &members, &sound);
  if (result != kDone) return result;
  members.Commit();
  if (!members.all_moved()) sound = false;
  return sound ? kDone : kFailed;
}

}  // namespace tools
