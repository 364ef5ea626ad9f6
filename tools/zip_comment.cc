// ZN.EXE: the ZIP comment program. Sets the comment of a ZIP archive to the
// text of the file KELVORN_ZIP_COMMENT names, with zip's own comment option,
// on a copy that replaces the archive once it passed its test. The archive is the last word of the
// tail; the switches before it are accepted and have no meaning here.

#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/archive_formats.h"
#include "tools/dos_paths.h"
#include "tools/exit_codes.h"
#include "tools/file_io.h"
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

  // The comment is set on a copy in a private directory beside the archive,
  // where zip writes its temporary file too, and the tested copy replaces
  // the archive by a rename: a killed ZN leaves no zi...... next to the
  // upload, and two at work in one directory never meet.
  std::string slash_dir = archive.substr(0, archive.rfind('/'));
  if (slash_dir.empty()) slash_dir = "/";
  PrivateDir dir;
  if (dir.Make(slash_dir, "kvzn") != platform::kOk) {
    Report("cannot make a work directory beside " + positional.back());
    return kFailed;
  }
  const std::string copy = dir.path() + "/" + archive.substr(archive.rfind('/') + 1);
  if (platform::HostWriteNewFile(dir.path() + "/comment", CommentText(text)) != platform::kOk ||
      platform::HostCopyFile(archive, copy) != platform::kOk) {
    Report("cannot write a temporary file (disk full?)");
    return kFailed;
  }
  platform::HostCommand zip;
  zip.argv = {"zip", "-q", "-z", "-b", dir.path(), copy};
  zip.input = platform::HostInput::kFile;
  zip.input_path = dir.path() + "/comment";
  platform::HostResult r = platform::RunHost(zip);
  int result = kDone;
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing("zip");
    result = kToolMissing;
  } else if (!platform::Succeeded(r)) {
    Report("zip could not set the comment");
    result = kFailed;
  }
  if (result == kDone) result = TestArchive(ArchiveFormat::kZip, copy);
  if (result == kDone) {
    // The commented archive keeps the old one's permissions where it can.
    (void)platform::HostCopyPermissions(archive, copy);
    if (platform::HostRenameReplace(copy, archive) != platform::kOk) {
      Report("cannot replace " + positional.back());
      result = kFailed;
    }
  }
  return result;
}

}  // namespace tools
