#include "tools/archive_formats.h"

#include <vector>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/arj_archive.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/lzh_archive.h"
#include "tools/file_io.h"
#include "tools/report.h"
#include "tools/tested_archives.h"
#include "tools/tool_paths.h"
#include "tools/zip_archive.h"
#include "tools/zip_structure.h"

namespace tools {

// The most entries a test lists for its caller (an archive a stand-in has
// just written).
constexpr int64_t kMaxListed = int64_t(1) << 20;

std::string_view FormatLabel(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip: return "ZIP";
    case ArchiveFormat::kArj: return "ARJ";
    case ArchiveFormat::kLzh: return "LZH";
    case ArchiveFormat::kArc: return "ARC";
    case ArchiveFormat::kPak: return "PAK";
    case ArchiveFormat::kZoo: return "ZOO";
    case ArchiveFormat::kRar: return "RAR";
    case ArchiveFormat::kSevenZip: return "7-Zip";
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
    case ArchiveFormat::kRar: return lsar_format == "RAR" || lsar_format == "RAR 5";
    case ArchiveFormat::kSevenZip: return lsar_format == "7-Zip";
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

namespace {

// This program's own reading of ZIP and ARJ headers: kListed, or
// kNotAnArchive when it does not take the archive (lsar then decides).
ListStatus ListHere(ArchiveFormat format, const std::string& host_archive, int64_t max_members,
                    ArchiveListing* listing) {
  FileReader file;
  if (file.Open(host_archive) != platform::kOk) return ListStatus::kNotAnArchive;
  if (format == ArchiveFormat::kZip) {
    std::vector<ZipEntry> entries;
    ZipStatus s = ReadZipDirectory(file, max_members, listing != nullptr ? &entries : nullptr);
    if (s == ZipStatus::kTooMany) return ListStatus::kTooMany;
    if (s != ZipStatus::kRead) return ListStatus::kNotAnArchive;
    if (listing != nullptr) {
      listing->format = "Zip";
      for (ZipEntry& e : entries) listing->members.push_back(std::move(e.member));
    }
    return ListStatus::kListed;
  }
  if (format == ArchiveFormat::kArj) {
    HeaderListing headers;
    ArjStatus s = ReadArjHeaders(file, max_members, listing != nullptr ? &headers : nullptr);
    if (s == ArjStatus::kTooMany) return ListStatus::kTooMany;
    if (s != ArjStatus::kRead) return ListStatus::kNotAnArchive;
    if (listing != nullptr) {
      listing->format = "ARJ";
      for (HeaderEntry& e : headers.entries) listing->members.push_back(std::move(e.member));
    }
    return ListStatus::kListed;
  }
  if (format == ArchiveFormat::kLzh) {
    HeaderListing headers;
    LzhStatus s = ReadLzhHeaders(file, max_members, listing != nullptr ? &headers : nullptr);
    if (s == LzhStatus::kTooMany) return ListStatus::kTooMany;
    if (s == LzhStatus::kDamaged) {
      Report("damaged: an LZH header fails its checksum or is cut short");
      return ListStatus::kDamaged;
    }
    if (s != LzhStatus::kRead) return ListStatus::kNotAnArchive;
    if (listing != nullptr) {
      listing->format = "LZH";
      for (HeaderEntry& e : headers.entries) listing->members.push_back(std::move(e.member));
    }
    return ListStatus::kListed;
  }
  return ListStatus::kNotAnArchive;
}

}  // namespace

ListStatus ListAs(ArchiveFormat format, const std::string& host_archive, int64_t max_members,
                  ArchiveListing* listing) {
  ArchiveListing own;
  ArchiveListing* to = listing != nullptr ? listing : &own;
  *to = ArchiveListing{};
  ListStatus status = ListHere(format, host_archive, max_members, listing);
  if (status != ListStatus::kNotAnArchive) return status;
  PrivateDir scratch;
  if (scratch.Make(platform::HostTempDir(), "kvl") != platform::kOk) {
    Report("cannot make a work directory in " + platform::HostTempDir());
    return ListStatus::kNotAnArchive;
  }
  status = ListArchive(host_archive, scratch.path(), max_members, to);
  switch (status) {
    case ListStatus::kToolMissing: ReportToolMissing("lsar"); return status;
    case ListStatus::kNotAnArchive:
      Report("not a readable " + std::string(FormatLabel(format)) + " archive");
      return status;
    case ListStatus::kTooMany:
    case ListStatus::kDamaged: return status;
    case ListStatus::kListed: break;
  }
  if (!ListedAs(format, to->format)) {
    Report("not a " + std::string(FormatLabel(format)) + " archive but " + to->format);
    *to = ArchiveListing{};
    return ListStatus::kNotAnArchive;
  }
  if (listing == nullptr) *to = ArchiveListing{};
  return ListStatus::kListed;
}

namespace {

// The format's own test, by the tools that know it best; lsar opens the
// archive as archive.
std::vector<std::vector<std::string>> FormatTests(ArchiveFormat format,
                                                  const std::string& host_archive,
                                                  const ToolFile& archive) {
  switch (format) {
    case ArchiveFormat::kZip: return {{"unzip", "-tqq", host_archive}};
    case ArchiveFormat::kArj: return {{"arj", "t", "-y", host_archive}};
    case ArchiveFormat::kLzh: return {{"lhasa", "t", host_archive}};
    case ArchiveFormat::kArc: return {{"arc", "t", host_archive}};
    case ArchiveFormat::kPak: return {{"nomarch", "-t", host_archive}};
    case ArchiveFormat::kZoo:
    case ArchiveFormat::kRar:
    case ArchiveFormat::kSevenZip: return {{"lsar", "-t", "-nr", archive.path()}};
  }
  return {};
}

// The archive could not be listed as this format. When the format's own
// tool finds it sound, the listing tools cannot read this form of it: the
// archive cannot be checked here, which is no sign that it is damaged.
int Unlisted(ArchiveFormat format, const std::string& host_archive) {
  const ToolFile archive(host_archive);
  const std::vector<std::string> own = FormatTests(format, host_archive, archive).front();
  if (own.front() == "lsar" || RunTool(own) != kDone) return kFailed;
  Report("the " + std::string(FormatLabel(format)) + " archive cannot be listed, which " +
         own.front() + " finds sound: it cannot be checked");
  return kCannotCheck;
}

}  // namespace

int TestArchive(ArchiveFormat format, const std::string& host_archive, ArchiveListing* listing) {
  // How many entries there are does not decide whether the archive is sound.
  switch (ListAs(format, host_archive, listing != nullptr ? kMaxListed : INT64_MAX, listing)) {
    case ListStatus::kToolMissing: return kToolMissing;
    case ListStatus::kNotAnArchive: return Unlisted(format, host_archive);
    case ListStatus::kTooMany:
      Report("more entries than can be checked");
      return kFailed;
    case ListStatus::kDamaged: return kFailed;
    case ListStatus::kListed: break;
  }
  return RunFormatTest(format, host_archive);
}

int RunFormatTest(ArchiveFormat format, const std::string& host_archive) {
  // Tested already in this run and unchanged since: it passed.
  const FormatTestMark mark(format, host_archive);
  if (mark.PassedBefore()) return kDone;
  if (format == ArchiveFormat::kZip && CheckZipStructure(host_archive, INT64_MAX) != kDone) {
    return kFailed;
  }
  const ToolFile archive(host_archive);
  std::vector<std::vector<std::string>> tests = FormatTests(format, host_archive, archive);
  if (format == ArchiveFormat::kLzh) {
    // lhasa lets a damaged header pass: the headers are checked here, and
    // where this program does not read them, by lsar.
    FileReader file;
    LzhStatus headers = file.Open(host_archive) == platform::kOk
                            ? ReadLzhHeaders(file, INT64_MAX, nullptr)
                            : LzhStatus::kNotRead;
    if (headers == LzhStatus::kDamaged) {
      Report("damaged: an LZH header fails its checksum or is cut short");
      return kFailed;
    }
    if (headers != LzhStatus::kRead) tests.push_back({"lsar", "-t", "-nr", archive.path()});
  }
  for (const auto& argv : tests) {
    int result = RunTool(argv);
    if (result != kDone) return result;
  }
  mark.NotePassed();
  return kDone;
}

}  // namespace tools
