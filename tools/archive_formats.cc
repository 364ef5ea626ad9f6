#include "tools/archive_formats.h"

#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/settings.h"
#include "tools/tool_paths.h"
#include "tools/zip_structure.h"

namespace tools {

std::string_view FormatLabel(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip: return "ZIP";
    case ArchiveFormat::kArj: return "ARJ";
    case ArchiveFormat::kLzh: return "LZH";
    case ArchiveFormat::kArc: return "ARC";
    case ArchiveFormat::kPak: return "PAK";
    case ArchiveFormat::kZoo: return "ZOO";
  }
  return "";
}

bool ListedAs(ArchiveFormat format, std::string_view lsar_format) {
  switch (format) {
    case ArchiveFormat::kZip: return lsar_format == "Zip";
    case ArchiveFormat::kArj: return lsar_format == "ARJ";
    case ArchiveFormat::kLzh: return lsar_format == "LZH";
    case ArchiveFormat::kArc: return lsar_format == "ARC";
    case ArchiveFormat::kPak: return lsar_format == "ARC" || lsar_format == "PAK";
    case ArchiveFormat::kZoo: return lsar_format == "Zoo";
  }
  return false;
}

int RunTool(const std::vector<std::string>& argv, const std::string& cwd) {
  platform::HostCommand c;
  c.argv = argv;
  c.cwd = cwd;
  c.input = platform::HostInput::kNull;
  platform::HostResult r = platform::RunHost(c);
  if (r.dos_error == platform::kFileNotFound || r.dos_error == platform::kAccessDenied) {
    Report(argv[0] + " is not installed");
    return kToolMissing;
  }
  if (platform::Succeeded(r)) return kDone;
  if (r.dos_error != platform::kOk) {
    Report(argv[0] + " could not be started (DOS error " + std::to_string(r.dos_error) + ")");
  } else if (r.exit_kind != 0) {
    Report(argv[0] + " was ended by a signal");
  } else {
    Report(argv[0] + " ended with exit code " + std::to_string(r.exit_code));
  }
  return kFailed;
}

namespace {

// The format's own test, by the tool that knows it best.
std::vector<std::vector<std::string>> FormatTests(ArchiveFormat format,
                                                  const std::string& host_archive) {
  switch (format) {
    case ArchiveFormat::kZip: return {{"unzip", "-tqq", host_archive}};
    case ArchiveFormat::kArj: return {{"arj", "t", "-y", host_archive}};
    case ArchiveFormat::kLzh:
      return {{"lhasa", "t", host_archive}, {"lsar", "-t", "-nr", ToolPath(host_archive)}};
    case ArchiveFormat::kArc: return {{"arc", "t", host_archive}};
    case ArchiveFormat::kPak: return {{"nomarch", "-t", host_archive}};
    case ArchiveFormat::kZoo: return {{"lsar", "-t", "-nr", ToolPath(host_archive)}};
  }
  return {};
}

// lsar could not list the archive. When the format's own tool finds it
// sound, lsar cannot read this form of it (a ZIP64 archive, say): the
// archive cannot be checked here, which is no sign that it is damaged.
int Unlisted(ArchiveFormat format, const std::string& host_archive) {
  const std::vector<std::string> own = FormatTests(format, host_archive).front();
  if (own.front() != "lsar" && RunTool(own) == kDone) {
    Report("lsar cannot read this " + std::string(FormatLabel(format)) +
           " archive, which " + own.front() + " finds sound: it cannot be checked");
    return kCannotCheck;
  }
  Report("not a readable " + std::string(FormatLabel(format)) + " archive");
  return kFailed;
}

}  // namespace

int TestArchive(ArchiveFormat format, const std::string& host_archive) {
  if (format == ArchiveFormat::kZip) {
    int structure = CheckZipStructure(host_archive, LimitsFromEnvironment().max_members);
    if (structure != kDone) return structure;
  }
  ArchiveListing listing;
  switch (ListArchive(host_archive, &listing)) {
    case ListStatus::kToolMissing:
      Report("lsar is not installed");
      return kToolMissing;
    case ListStatus::kNotAnArchive: return Unlisted(format, host_archive);
    case ListStatus::kListed: break;
  }
  if (!ListedAs(format, listing.format)) {
    Report("not a " + std::string(FormatLabel(format)) + " archive but " + listing.format);
    return kFailed;
  }
  for (const auto& argv : FormatTests(format, host_archive)) {
    int result = RunTool(argv);
    if (result != kDone) return result;
  }
  return kDone;
}

}  // namespace tools
