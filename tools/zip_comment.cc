// ZN.EXE: the ZIP comment program. Sets the comment of a ZIP archive to the
// text of the file KELVORN_ZIP_COMMENT names, with zip's own comment option,
// and tests the archive afterwards. The archive is the last word of the
// tail; the switches before it are accepted and have no meaning here.

#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/archive_formats.h"
#include "tools/dos_paths.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/report.h"
#include "tools/settings.h"
#include "tools/standins.h"
#include "tools/tail.h"

namespace tools {
namespace {

constexpr std::size_t kMaxZipComment = 65535;

// The comment text as ZIP stores it: what comes before an end-of-file mark
// (1A hex), at most 65535 bytes.
std::string CommentText(std::string text) {
  std::size_t eof = text.find('\x1a');
  if (eof != std::string::npos) text.resize(eof);
  if (text.size() > kMaxZipComment) text.resize(kMaxZipComment);
  return text;
}

}  // namespace

int ZnMain(const Words& words) {
  Words positional;
  for (const std::string& w : words) {
    if (!IsSwitch(w)) positional.push_back(w);
  }
  if (positional.empty()) {
    Report("usage: ZN [switches] zipfile");
    return kBadCommand;
  }
  // The archive is the last word; words before it belong to the switches.
  std::string archive;
  if (!HostPathOf(positional.back(), &archive) ||
      platform::HostLstatKind(archive) != platform::HostKind::kRegular) {
    Report("archive not found: " + positional.back());
    return kBadCommand;
  }
  // The setting is a host path, or a DOS path with its drive ("C:\BBS\AD.TXT").
  std::string setting = EnvText("KELVORN_ZIP_COMMENT");
  std::string comment_file = setting;
  if (setting.size() >= 2 && setting[1] == ':' && !HostPathOf(setting, &comment_file)) {
    comment_file.clear();
  }
  std::string text;
  if (setting.empty() ||
      platform::HostReadFile(comment_file, 16 << 20, &text) != platform::kOk) {
    Report(setting.empty() ? "KELVORN_ZIP_COMMENT names no comment file"
                           : "comment file not readable: " + setting);
    return kBadCommand;
  }

  std::string dir;
  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvzn", &dir) != platform::kOk ||
      platform::HostWriteNewFile(dir + "/comment", CommentText(text)) != platform::kOk) {
    platform::HostRemoveTree(dir);
    Report("cannot write a temporary file");
    return kFailed;
  }
  platform::HostCommand zip;
  zip.argv = {"zip", "-q", "-z", archive};
  zip.input = platform::HostInput::kFile;
  zip.input_path = dir + "/comment";
  platform::HostResult r = platform::RunHost(zip);
  platform::HostRemoveTree(dir);
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing("zip");
    return kToolMissing;
  }
  if (!platform::Succeeded(r)) {
    Report("zip could not set the comment");
    return kFailed;
  }
  return TestArchive(ArchiveFormat::kZip, archive);
}

}  // namespace tools
