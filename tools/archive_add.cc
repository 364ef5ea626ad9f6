#include "tools/archive_add.h"

#include <map>
#include <unordered_set>

#include "platform/host_fs.h"
#include "tools/exit_codes.h"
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

int WriteMembers(ArchiveFormat format, const std::string& archive,
                 const std::vector<std::string>& files) {
  if (format == ArchiveFormat::kZip) {
    std::vector<std::string> argv = {"zip", "-q", "-j", "-X", "-D", "-nw", archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunTool(argv);
  }
  if (format == ArchiveFormat::kArj) {
    std::vector<std::string> argv = {"arj", "a", "-e", "-y", archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunTool(argv);
  }
  // jlha (Java) turns a name that is no UTF-8 into another one and writes
  // the archive there: under a DOS name in code page 437 it is not started.
  if (!IsPlainAscii(archive)) {
    Report("jlha cannot write an archive under this name: " + archive);
    return kFailed;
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
  int result = WriteMembers(format, host_archive, host_files);
  ArchiveListing listing;
  if (result == kDone) result = TestArchive(format, host_archive, &listing);
  if (result == kDone && !HoldsAll(listing, host_files)) result = kFailed;
  if (result != kDone && !existed) platform::HostRemoveFile(host_archive);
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
  int result = RunTool({"arj", "c", host_archive, "-y", "-z" + host_comment});
  if (result != kDone) return result;
  return TestArchive(ArchiveFormat::kArj, host_archive);
}

}  // namespace tools
