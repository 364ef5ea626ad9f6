#include "tools/archive_formats.h"

#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/report.h"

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
    ReportToolMissing(argv[0]);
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

int TestArchive(ArchiveFormat format, const std::string& host_archive) {
  ArchiveListing listing;
  switch (ListArchive(host_archive, &listing)) {
    case ListStatus::kToolMissing:
      ReportToolMissing("lsar");
      return kToolMissing;
    case ListStatus::kNotAnArchive:
      Report(std::string("not a readable ") + std::string(FormatLabel(format)) + " archive");
      return kFailed;
    case ListStatus::kListed: break;
  }
  if (!ListedAs(format, listing.format)) {
    Report("not a " + std::string(FormatLabel(format)) + " archive but " + listing.format);
    return kFailed;
  }
  std::vector<std::vector<std::string>> tests;
  switch (format) {
    case ArchiveFormat::kZip: tests = {{"unzip", "-tqq", host_archive}}; break;
    case ArchiveFormat::kArj: tests = {{"arj", "t", "-y", host_archive}}; break;
    case ArchiveFormat::kLzh:
      tests = {{"lhasa", "t", host_archive}, {"lsar", "-t", "-nr", host_archive}};
      break;
    case ArchiveFormat::kArc: tests = {{"arc", "t", host_archive}}; break;
    case ArchiveFormat::kPak: tests = {{"nomarch", "-t", host_archive}}; break;
    case ArchiveFormat::kZoo: tests = {{"lsar", "-t", "-nr", host_archive}}; break;
  }
  for (const auto& argv : tests) {
    int result = RunTool(argv);
    if (result != kDone) return result;
  }
  return kDone;
}

}  // namespace tools
