#include "tools/archive_add.h"

#include <map>
#include <unordered_set>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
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
                         const std::vector<std::string>& files, const std::string& work) {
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
  // kDone; kFailed (reported); kCannotLink when a file lies on another file
  // system than work, or may not be linked, and cannot be gathered without
  // a copy.
  int Gather(const std::string& work, const std::vector<std::string>& files) {
    std::vector<std::unordered_set<std::string>> taken;
    for (const std::string& f : files) {
      const std::string name = LastName(f);
      std::size_t batch = 0;
      while (batch < taken.size() && taken[batch].count(name) != 0) ++batch;
      if (batch == taken.size()) {
        const std::string dir = work + "/m" + std::to_string(batch);
        if (platform::HostMakeDir(dir) != platform::kOk) {
          Report("cannot make a work directory in " + work);
          return kFailed;
        }
        dirs_.push_back(dir);
        names_.emplace_back();
        taken.emplace_back();
      }
      const int linked = platform::HostLinkFile(f, dirs_[batch] + "/" + name);
      if (linked == platform::kFileNotFound) {
        Report("cannot add " + name + ": not a regular file");
        return kFailed;
      }
      // Another file system, or a file this user may read but not link.
      if (linked != platform::kOk) return kCannotLink;
      taken[batch].insert(name);
      names_[batch].push_back(name);
    }
    return kDone;
  }
  const std::vector<std::string>& dirs() const { return dirs_; }
  const std::vector<std::string>& names(std::size_t batch) const { return names_[batch]; }

 private:
  std::vector<std::string> dirs_;  // below work, removed with it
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
                 const std::vector<std::string>& files, const std::string& work) {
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
  for (std::size_t batch = 0; batch < gathered.dirs().size(); ++batch) {
    const std::string& dir = gathered.dirs()[batch];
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
bool HoldsAll(const ArchiveListing& listing, const std::vector<std::string>& files) {
  auto key = [](const std::string& name, int64_t size) {
    return UpperAscii(LastName(name)) + '\0' + std::to_string(size);
  };
  std::unordered_set<std::string> listed;
  for (const ArchiveMember& m : listing.members) {
    if (m.kind != MemberKind::kDirectory && m.kind != MemberKind::kVolumeLabel) {
      listed.insert(key(m.name, m.size));
    }
  }
  for (const std::string& f : files) {
    int64_t size = 0;
    platform::HostLstatKind(f, &size);
    if (listed.count(key(f, size)) == 0) {
      Report("the archive does not hold " + LastName(f) + " as it should");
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

}  // namespace

int AddToArchive(ArchiveFormat format, const std::string& host_archive,
                 const std::vector<std::string>& host_files) {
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
  ArchiveCopy archive;
  int result = archive.Begin(host_archive, true);
  if (result == kDone) {
    result =
        RunTool({"arj", "c", archive.copy(), "-y", "-w" + archive.work(), "-z" + host_comment});
  }
  if (result == kDone) result = TestArchive(ArchiveFormat::kArj, archive.copy());
  if (result == kDone) result = archive.Finish(true);
  return result;
}

}  // namespace tools
