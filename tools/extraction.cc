#include "tools/extraction.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/dos_names.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/tail.h"
#include "tools/tool_paths.h"

namespace tools {
namespace {

struct Extracted {
  std::string temp_path;  // in the private directory
  std::string dos_name;   // the name it gets in the target
};

// Removes the private directory and reports why the extraction stopped.
int Abandon(const std::string& private_dir, int code, const std::string& why) {
  platform::HostRemoveTree(private_dir);
  Report(why);
  return code;
}

}  // namespace

int ExtractArchive(ArchiveFormat format, const std::string& host_archive,
                   const std::string& host_target, const ExtractionLimits& limits) {
  if (platform::HostLstatKind(host_archive) != platform::HostKind::kRegular) {
    Report("archive not found: " + host_archive);
    return kBadCommand;
  }
  if (!platform::HostIsDirectory(host_target)) {
    Report("target directory not found: " + host_target);
    return kBadCommand;
  }
  ArchiveListing listing;
  switch (ListArchive(host_archive, &listing)) {
    case ListStatus::kToolMissing:
      Report("lsar is not installed");
      return kToolMissing;
    case ListStatus::kNotAnArchive:
      Report("not a readable " + std::string(FormatLabel(format)) + " archive");
      return kFailed;
    case ListStatus::kListed: break;
  }
  if (!ListedAs(format, listing.format)) {
    Report("not a " + std::string(FormatLabel(format)) + " archive but " + listing.format);
    return kFailed;
  }

  // Refuse what the listing already shows to be too much, before writing.
  std::vector<const ArchiveMember*> files;
  int64_t declared = 0;
  for (const ArchiveMember& m : listing.members) {
    if (m.kind != MemberKind::kFile) {
      if (m.kind != MemberKind::kDirectory) Report("skipped (not a plain file): " + m.name);
      continue;
    }
    files.push_back(&m);
    // Added only while within the limit, so huge declared sizes cannot wrap
    // the sum round to a small one.
    if (m.size > 0 && declared <= limits.max_bytes) {
      declared += std::min(m.size, limits.max_bytes + 1);
    }
  }
  if (int64_t(files.size()) > limits.max_members) {
    Report("refused: " + std::to_string(files.size()) + " members, more than the limit of " +
           std::to_string(limits.max_members));
    return kOverLimit;
  }
  if (declared > limits.max_bytes) {
    Report("refused: the members declare more bytes than the limit of " +
           std::to_string(limits.max_bytes));
    return kOverLimit;
  }

  // The format's own test tells a damaged archive; unar does not check every
  // format's checksums when it writes to standard output.
  int test = TestArchive(format, host_archive);
  if (test == kToolMissing) return test;
  bool sound = test == kDone;

  std::string private_dir;
  if (platform::HostMakePrivateDir(host_target, "kvx", &private_dir) != platform::kOk) {
    Report("cannot make a work directory in " + host_target);
    return kFailed;
  }
  std::vector<Extracted> extracted;
  int64_t written = 0;
  for (const ArchiveMember* m : files) {
    platform::HostCommand c;
    c.argv = {"unar", "-q", "-nr", "-o", "-", "-i", ToolPath(host_archive), std::to_string(m->index)};
    c.input = platform::HostInput::kNull;
    c.output = platform::HostOutput::kNewFile;
    c.output_path = private_dir + "/" + std::to_string(m->index);
    c.output_mode = 0644;
    c.output_limit = limits.max_bytes - written;
    platform::HostResult r = platform::RunHost(c);
    if (r.dos_error == platform::kFileNotFound) {
      return Abandon(private_dir, kToolMissing, "unar is not installed");
    }
    if (r.over_limit) {
      return Abandon(private_dir, kOverLimit,
                     "refused: more than the limit of " + std::to_string(limits.max_bytes) +
                         " bytes written");
    }
    if (r.output_error != platform::kOk || r.dos_error != platform::kOk) {
      return Abandon(private_dir, kFailed, "cannot write the members (disk full?)");
    }
    written += r.output_bytes;
    if (!platform::Succeeded(r) || (m->size >= 0 && r.output_bytes != m->size)) {
      Report("damaged member: " + m->name);
      platform::HostRemoveFile(c.output_path);
      sound = false;
      continue;
    }
    extracted.push_back({c.output_path, MakeDosName(m->name)});
  }

  // Name every member, in archive order, among what the target holds.
  std::vector<platform::HostEntry> entries;
  platform::HostListDirectory(host_target, &entries);
  std::set<std::string> taken;
  for (const platform::HostEntry& e : entries) taken.insert(UpperAscii(e.name));
  for (const Extracted& x : extracted) {
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
      std::string name = UniqueDosName(x.dos_name, taken);
      taken.insert(name);
      int error = platform::HostRenameNoReplace(x.temp_path, host_target + "/" + name);
      if (error == platform::kOk) moved = true;
      else if (error != platform::kAccessDenied) break;
    }
    if (!moved) {
      Report("cannot move a member into " + host_target);
      sound = false;
    }
  }
  platform::HostRemoveTree(private_dir);
  return sound ? kDone : kFailed;
}

}  // namespace tools
