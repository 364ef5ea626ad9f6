#include "tools/archive_add.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/arj_archive.h"
#include "tools/exit_codes.h"
#include "tools/file_io.h"
#include "tools/host_tools.h"
#include "tools/report.h"
#include "tools/tail.h"
#include "tools/tool_paths.h"

namespace tools {
namespace {

std::string LastName(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DirectoryOf(const std::string& host_path) {
  std::size_t cut = host_path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : host_path.substr(0, cut);
}

// Files on a file system other than the archive's, or that this user may
// not link, cannot be gathered without a copy: they are given as paths, as
// they are.
int WriteMembersOneByOne(ArchiveFormat format, const std::string& archive,
                         const std::vector<FoundFile>& found, const std::string& work) {
  std::vector<std::string> files;
  for (const FoundFile& f : found) files.push_back(f.path);
  if (format == ArchiveFormat::kZip) {
    std::vector<std::string> argv = {"zip", "-q", "-j", "-X", "-D", "-nw", "-b", work, archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunTool(argv);
  }
  if (format == ArchiveFormat::kArj) {
    std::vector<std::string> argv = {"arj", "a", "-e", "-y", "-w" + work, archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunTool(argv);
  }
  // jlha keeps the paths it is given, so it is given bare names in the
  // files' own directory.
  std::map<std::string, std::vector<std::string>> by_directory;
  for (const std::string& f : files) by_directory[DirectoryOf(f)].push_back(LastName(f));
  for (const auto& [dir, names] : by_directory) {
    std::vector<std::string> argv = {"jlha", "a", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    int result = RunTool(argv, dir);
    if (result != kDone) return result;
  }
  return kDone;
}

// The files to add, gathered for the archivers under their own names in
// directories of the private work directory that hold nothing else: second names (hard links) of
// the regular files, checked once made, so that no link can be taken. Each
// archiver is then handed them all at once, the way it is fastest (zip a
// directory, arj a wildcard, jlha the bare names), never one path per file:
// arj's work grows with the square of the paths it is given. A name that
// comes twice (from two directories) goes into a later directory, which is
// added after, so the later file replaces the earlier as it would have.
// What Gather returns for a file it cannot link into work.
constexpr int kCannotLink = -1;

class Gathered {
 public:
  Gathered() = default;
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  // The second names go as soon as the archiver is done with them (the
  // work directory, removed later, then holds the empty directories only).
  ~Gathered() {
    for (std::size_t batch = 0; batch < dirs_.size(); ++batch) {
      for (const std::string& name : names_[batch]) (void)dirs_[batch]->Remove(name);
    }
  }
  // kDone; kFailed (reported); kCannotLink when a file lies on another file
  // system than work, or may not be linked, and cannot be gathered without
  // a copy.
  int Gather(const std::string& work, const std::vector<FoundFile>& files) {
    platform::HostDir work_dir;
    if (work_dir.Open(work) != platform::kOk) {
      Report("cannot make a work directory in " + work);
      return kFailed;
    }
    std::vector<std::unordered_set<std::string>> taken;
    for (const FoundFile& f : files) {
      std::size_t batch = 0;
      while (batch < taken.size() && taken[batch].count(f.name) != 0) ++batch;
      if (batch == taken.size()) {
        const std::string name = "m" + std::to_string(batch);
        auto dir = std::make_unique<platform::HostDir>();
        if (work_dir.MakeDir(name) != platform::kOk || dir->Open(work_dir.PathOf(name)) != platform::kOk) {
          Report("cannot make a work directory in " + work);
          return kFailed;
        }
        dirs_.push_back(std::move(dir));
        names_.emplace_back();
        taken.emplace_back();
      }
      // The file found, still the same regular file, linked by its name in
      // its directory.
      const int linked = f.dir->LinkInto(f.name, f.id, *dirs_[batch], f.name);
      if (linked == platform::kFileNotFound) {
        Report("cannot add " + f.name + ": not a regular file");
        return kFailed;
      }
      // Another file system, or a file this user may read but not link.
      if (linked != platform::kOk) return kCannotLink;
      taken[batch].insert(f.name);
      names_[batch].push_back(f.name);
    }
    return kDone;
  }
  std::size_t batches() const { return dirs_.size(); }
  const std::string& dir(std::size_t batch) const { return dirs_[batch]->path(); }
  const std::vector<std::string>& names(std::size_t batch) const { return names_[batch]; }

 private:
  std::vector<std::unique_ptr<platform::HostDir>> dirs_;  // below work, removed with it
  std::vector<std::vector<std::string>> names_;
};

// True when zip can read every name from a list of lines: none holds a
// line end, and none begins or ends with a blank, which zip would drop.
bool ZipTakesNames(const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (n.find_first_of("\r\n") != std::string::npos || n.front() == ' ' || n.back() == ' ') {
      return false;
    }
  }
  return true;
}

// zip -@ in dir, the names on its standard input: the members in the order
// given (zip of the directory would take them in the file system's order).
int RunZipOverNames(const std::string& archive, const std::string& work, const std::string& dir,
                    const std::vector<std::string>& names) {
  platform::HostCommand c;
  c.argv = {"zip", "-q", "-j", "-X", "-D", "-nw", "-b", work, archive, "-@"};
  c.cwd = dir;
  // The list in a file of the private work directory: far longer than a
  // pipe takes at once.
  std::string list;
  for (const std::string& n : names) list += n + "\n";
  c.input = platform::HostInput::kFile;
  c.input_path = dir + ".names";
  if (platform::HostWriteNewFile(c.input_path, list) != platform::kOk) {
    Report("cannot write the list of members (disk full?)");
    return kFailed;
  }
  const platform::HostResult r = platform::RunHost(c);
  if (r.dos_error == platform::kFileNotFound || r.dos_error == platform::kAccessDenied) {
    ReportToolMissing("zip");
    return kToolMissing;
  }
  if (platform::Succeeded(r)) return kDone;
  Report(r.dos_error != platform::kOk ? "zip could not be started"
         : r.exit_kind != 0           ? "zip was ended by a signal"
                                      : "zip ended with exit code " + std::to_string(r.exit_code));
  return kFailed;
}

// Writes the files into archive, the tools' temporary files going to the
// directory work.
int WriteMembers(ArchiveFormat format, const std::string& archive,
                 const std::vector<FoundFile>& files, const std::string& work) {
  // jlha (Java) turns a name that is no UTF-8 into another one and writes
  // the archive there: the copy has a name of our own, but a directory on
  // the way may still hold such a name, and jlha is then not started.
  if (format == ArchiveFormat::kLzh && !IsPlainAscii(archive)) {
    Report("jlha cannot write an archive under this name: " + archive);
    return kFailed;
  }
  Gathered gathered;
  const int gather = gathered.Gather(work, files);
  if (gather == kCannotLink) return WriteMembersOneByOne(format, archive, files, work);
  if (gather != kDone) return gather;
  for (std::size_t batch = 0; batch < gathered.batches(); ++batch) {
    const std::string& dir = gathered.dir(batch);
    std::vector<std::string> argv;
    if (format == ArchiveFormat::kZip && ZipTakesNames(gathered.names(batch))) {
      // The names on standard input, in the order given, read literally.
      const int result = RunZipOverNames(archive, work, dir, gathered.names(batch));
      if (result != kDone) return result;
      continue;
    }
    if (format == ArchiveFormat::kZip) {
      argv = {"zip", "-q", "-j", "-r", "-X", "-D", "-nw", "-b", work, archive, dir};
    } else if (format == ArchiveFormat::kArj) {
      argv = {"arj", "a", "-e", "-y", "-w" + work, archive, "*"};  // in dir: all it holds
    } else {
      // jlha keeps the paths it is given: the bare names, in their directory.
      argv = {"jlha", "a", archive};
      argv.insert(argv.end(), gathered.names(batch).begin(), gathered.names(batch).end());
    }
    const int result = RunTool(argv, dir);
    if (result != kDone) return result;
  }
  return kDone;
}

// True when the listing holds every file under its own name with its size.
bool HoldsAll(const ArchiveListing& listing, const std::vector<FoundFile>& files) {
  auto key = [](const std::string& name, int64_t size) {
    return UpperAscii(LastName(name)) + '\0' + std::to_string(size);
  };
  std::unordered_set<std::string> listed;
  for (const ArchiveMember& m : listing.members) {
    if (m.kind != MemberKind::kDirectory && m.kind != MemberKind::kVolumeLabel) {
      listed.insert(key(m.name, m.size));
    }
  }
  for (const FoundFile& f : files) {
    if (listed.count(key(f.name, f.id.size)) == 0) {
      Report("the archive does not hold " + f.name + " as it should");
      return false;
    }
  }
  return true;
}

// The copy's own name: NEW and the archive's extension. The tools never
// meet the upload's name, which need not be one they can take (jlha turns a
// DOS name in code page 437 into another).
std::string CopyName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return "NEW" + (IsPlainAscii(extension) ? extension : "");
}

// An archive being rewritten: a copy in a private directory beside it,
// where the tools also write their temporary files (ARJTEMP.$00, zip's
// zi......), so that two stand-ins at work in one directory never meet and
// a killed one leaves nothing in it that a later run could take for an
// upload. Only a finished, tested copy replaces the archive, by a rename.
class ArchiveCopy {
 public:
  // Makes the private directory; the copy starts as the archive when it
  // exists, else as nothing. kDone or kFailed (reported).
  int Begin(const std::string& host_archive, bool existed) {
    archive_ = host_archive;
    if (work_.Make(DirectoryOf(host_archive), "kvarc") != platform::kOk) {
      Report("cannot make a work directory beside " + host_archive);
      return kFailed;
    }
    copy_ = work_.path() + "/" + CopyName(LastName(host_archive));
    if (existed && platform::HostCopyFile(host_archive, copy_) != platform::kOk) {
      Report("cannot copy " + host_archive + " (disk full?)");
      return kFailed;
    }
    return kDone;
  }
  const std::string& work() const { return work_.path(); }
  const std::string& copy() const { return copy_; }
  // Puts the copy in the archive's place: over it when it existed, else
  // only while the name is still free, so another upload's archive made
  // meanwhile is never replaced. kDone or kFailed (reported).
  int Finish(bool existed) {
    int error = platform::kOk;
    if (existed) {
      // The new archive keeps the old one's permissions where it can.
      (void)platform::HostCopyPermissions(archive_, copy_);
      error = platform::HostRenameReplace(copy_, archive_);
    } else {
      error = platform::HostRenameNoReplace(copy_, archive_);
    }
    if (error == platform::kOk) return kDone;
    Report(existed ? "cannot replace " + archive_
                   : "cannot write " + archive_ + ": another file of that name is there");
    return kFailed;
  }

 private:
  std::string archive_, copy_;
  PrivateDir work_;  // removed with all it holds when the copy goes
};

// The most entries of an archive that a comment's check compares; an
// archive of more is tested by arj instead.
constexpr int64_t kMaxComparedEntries = int64_t(1) << 20;

// ARJ keeps a comment of this many bytes whole; of a longer one it keeps
// the whole lines that fit, or none.
constexpr std::size_t kArjWholeComment = 2000;

// True when ARJ's stored comment is what "arj c -z" makes of the comment
// file that starts with text: the text up to a NUL, whole when it is short,
// else a run of its first whole lines.
bool IsCommentOf(const std::string& stored, std::string text) {
  text.resize(std::min(text.find('\0'), text.size()));
  if (text.size() <= kArjWholeComment) return stored == text;
  return text.compare(0, stored.size(), stored) == 0 &&
         (stored.size() == text.size() || stored.empty() || stored.back() == '\n');
}

// The entries' stored data of two archives, in order, compared byte for
// byte. REQUIRES: a and b hold as many entries of equal stored sizes.
bool SameStoredData(FileReader& a_file, const HeaderListing& a, FileReader& b_file,
                    const HeaderListing& b) {
  SequentialReader a_in(a_file, 0, a_file.size()), b_in(b_file, 0, b_file.size());
  std::string a_block(std::size_t(64) << 10, '\0'), b_block(a_block.size(), '\0');
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (!a_in.Skip(a.entries[i].data_begin - a_in.offset()) ||
        !b_in.Skip(b.entries[i].data_begin - b_in.offset())) {
      return false;
    }
    for (int64_t left = a.entries[i].end - a.entries[i].data_begin; left > 0;) {
      const std::size_t n = std::size_t(std::min<int64_t>(left, int64_t(a_block.size())));
      if (!a_in.Read(a_block.data(), n) || !b_in.Read(b_block.data(), n) ||
          std::memcmp(a_block.data(), b_block.data(), n) != 0) {
        return false;
      }
      left -= int64_t(n);
    }
  }
  return true;
}

// The check of an archive that "arj c" rewrote, in place of a second full
// decode: a comment leaves the members' headers and data as they were, so
// the copy must hold, behind sound headers (every CRC-32 checked), the same
// members in the same order with the same names, sizes, CRC-32s and
// methods, each member's stored bytes those of the original, and the
// comment asked for. kDone or kFailed (reported).
int CheckCommentedCopy(FileReader& original, const HeaderListing& before,
                       const std::string& copy, const std::string& host_comment) {
  FileReader commented;
  HeaderListing after;
  std::string stored, asked;
  if (commented.Open(copy) != platform::kOk ||
      ReadArjHeaders(commented, kMaxComparedEntries, &after) != ArjStatus::kRead ||
      !ReadArjComment(commented, &stored)) {
    Report("arj left a damaged archive after the comment");
    return kFailed;
  }
  bool same = after.entries.size() == before.entries.size();
  for (std::size_t i = 0; same && i < after.entries.size(); ++i) {
    const HeaderEntry& b = before.entries[i];
    const HeaderEntry& a = after.entries[i];
    same = a.member.name == b.member.name && a.member.dos_name == b.member.dos_name &&
           a.member.size == b.member.size && a.member.kind == b.member.kind &&
           a.member.crc == b.member.crc && a.method == b.method && a.data_size == b.data_size &&
           a.link_text == b.link_text && a.end - a.data_begin == b.end - b.data_begin;
  }
  if (!same || !SameStoredData(original, before, commented, after)) {
    Report("arj changed the members while adding the comment");
    return kFailed;
  }
  FileReader comment_file;
  asked.resize(2 * kArjWholeComment + 2);
  const int64_t got = comment_file.Open(host_comment) == platform::kOk
                          ? comment_file.ReadAt(0, asked.data(), asked.size())
                          : -1;
  if (got < 0) {
    Report("cannot read the comment file " + host_comment);
    return kFailed;
  }
  asked.resize(std::size_t(got));
  if (!IsCommentOf(stored, asked)) {
    Report("the archive does not hold the comment of " + host_comment);
    return kFailed;
  }
  return kDone;
}

}  // namespace

int AddToArchive(ArchiveFormat format, const std::string& host_archive,
                 const std::vector<FoundFile>& host_files) {
  if (host_files.empty()) {
    Report("no files to add");
    return kBadCommand;
  }
  platform::HostKind kind = platform::HostLstatKind(host_archive);
  if (kind != platform::HostKind::kMissing && kind != platform::HostKind::kRegular) {
    Report("the archive is not a file: " + host_archive);
    return kBadCommand;
  }
  bool existed = kind == platform::HostKind::kRegular;
  ArchiveCopy archive;
  int result = archive.Begin(host_archive, existed);
  if (result == kDone) result = WriteMembers(format, archive.copy(), host_files, archive.work());
  ArchiveListing listing;
  if (result == kDone) result = TestArchive(format, archive.copy(), &listing);
  if (result == kDone && !HoldsAll(listing, host_files)) result = kFailed;
  if (result == kDone) result = archive.Finish(existed);
  return result;
}

int CommentArjArchive(const std::string& host_archive, const std::string& host_comment) {
  if (platform::HostLstatKind(host_archive) != platform::HostKind::kRegular) {
    Report("archive not found: " + host_archive);
    return kBadCommand;
  }
  if (platform::HostLstatKind(host_comment) != platform::HostKind::kRegular) {
    Report("comment file not found: " + host_comment);
    return kBadCommand;
  }
  // The archive as it is before the comment, held open: what the commented
  // copy is compared with.
  FileReader original;
  HeaderListing before;
  const bool readable = original.Open(host_archive) == platform::kOk &&
                        ReadArjHeaders(original, kMaxComparedEntries, &before) == ArjStatus::kRead;
  ArchiveCopy archive;
  int result = archive.Begin(host_archive, true);
  if (result == kDone) {
    result =
        RunTool({"arj", "c", archive.copy(), "-y", "-w" + archive.work(), "-z" + host_comment});
  }
  if (result == kDone) {
    // An archive this program's reader does not take is tested by arj.
    result = readable ? CheckCommentedCopy(original, before, archive.copy(), host_comment)
                      : TestArchive(ArchiveFormat::kArj, archive.copy());
  }
  if (result == kDone) result = archive.Finish(true);
  return result;
}

}  // namespace tools
