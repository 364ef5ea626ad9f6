// The GIF utilities. GIFLITE.EXE optimises a GIF losslessly in place with
// gifsicle, and keeps the result only when it is smaller, so a picture is
// made smaller or left exactly as it was. 2JPG.EXE converts a GIF with
// ImageMagick into a JPEG of the same base name with the extension .JPG,
// beside it, and removes the GIF once the JPEG is there ("/K" keeps it).
// Both take the switches of the tail without meaning (except "/K") and the
// file name as the last word, usually bare: they run in the upload directory.

#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/dos_paths.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/report.h"
#include "tools/standins.h"
#include "tools/tail.h"

namespace tools {
namespace {

// gifsicle holds every frame whole, and a GIF of a few bytes may declare a
// picture of 65535 x 65535; no picture of a file area needs more than this.
constexpr int64_t kGifsicleMemory = int64_t(512) << 20;

struct Picture {
  std::string dos;   // as the tail gives it
  std::string host;
  std::string host_dir;
};

int FindPicture(const Words& positional, std::string_view usage, Picture* p) {
  if (positional.empty()) {
    Report("usage: " + std::string(usage));
    return kBadCommand;
  }
  // The picture is the last word; words before it belong to the switches.
  p->dos = positional.back();
  if (!HostPathOf(p->dos, &p->host) ||
      platform::HostLstatKind(p->host) != platform::HostKind::kRegular) {
    Report("file not found: " + p->dos);
    return kBadCommand;
  }
  p->host_dir = p->host.substr(0, p->host.rfind('/'));
  if (p->host_dir.empty()) p->host_dir = "/";
  return kDone;
}

int ToolResult(const platform::HostResult& r, std::string_view tool) {
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing(tool);
    return kToolMissing;
  }
  if (!platform::Succeeded(r)) {
    Report(std::string(tool) + " could not read the picture");
    return kFailed;
  }
  return kDone;
}

}  // namespace

int GifliteMain(const Words& words) {
  Words positional;
  for (const std::string& w : words) {
    if (!IsSwitch(w)) positional.push_back(w);
  }
  Picture p;
  if (int e = FindPicture(positional, "GIFLITE [switches] file.gif", &p); e != kDone) return e;
  std::string work;
  if (platform::HostMakePrivateDir(p.host_dir, "kvgif", &work) != platform::kOk) {
    Report("cannot make a work directory beside " + p.dos);
    return kFailed;
  }
  std::string out = work + "/out.gif";
  platform::HostCommand c;
  c.argv = {"gifsicle", "--no-warnings", "-O3", p.host, "-o", out};
  c.input = platform::HostInput::kNull;
  c.memory_limit = kGifsicleMemory;
  int result = ToolResult(platform::RunHost(c), "gifsicle");
  if (result == kDone) {
    int64_t before = 0, after = 0;
    platform::HostLstatKind(p.host, &before);
    if (platform::HostLstatKind(out, &after) == platform::HostKind::kRegular && after > 0 &&
        after < before) {
      (void)platform::HostCopyPermissions(p.host, out);  // kept where it can be
      if (platform::HostRenameReplace(out, p.host) != platform::kOk) {
        Report("cannot replace " + p.dos);
        result = kFailed;
      } else {
        Report(p.dos + ": " + std::to_string(before) + " bytes to " + std::to_string(after));
      }
    } else {
      Report(p.dos + " is as small as it gets; left as it was");
    }
  }
  (void)platform::HostRemoveTree(work);  // private; a dead one is swept by the next run
  return result;
}

int ToJpgMain(const Words& words) {
  Words positional;
  bool keep = false;
  for (const std::string& w : words) {
    if (!IsSwitch(w)) positional.push_back(w);
    else if (UpperAscii(w).substr(1) == "K") keep = true;
  }
  Picture p;
  if (int e = FindPicture(positional, "2JPG [/K] file.gif", &p); e != kDone) return e;
  std::size_t slash = p.dos.find_last_of("\\/:");
  std::size_t dot = p.dos.rfind('.');
  std::string dos_jpg =
      (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? p.dos
                                                                              : p.dos.substr(0, dot)) +
      ".JPG";
  std::string host_jpg;
  if (!HostPathOf(dos_jpg, &host_jpg) ||
      platform::HostLstatKind(host_jpg) != platform::HostKind::kMissing) {
    Report(dos_jpg + " exists already: nothing converted");
    return kFailed;
  }
  std::string work;
  if (platform::HostMakePrivateDir(p.host_dir, "kvjpg", &work) != platform::kOk) {
    Report("cannot make a work directory beside " + p.dos);
    return kFailed;
  }
  // The coder prefixes keep ImageMagick to reading a GIF and writing a JPEG;
  // [0] is the first picture of an animation. The picture comes on standard
  // input and the JPEG goes to standard output, because ImageMagick reads
  // "%d" and the like in a file name as a frame number and would take
  // another file of the directory for the upload.
  std::string out = work + "/out.jpg";
  platform::HostCommand c;
  c.argv = {"convert", "-limit", "memory", "256MiB", "-limit", "disk", "1GiB",
            "gif:-[0]", "jpg:-"};
  c.input = platform::HostInput::kFile;
  c.input_path = p.host;
  c.output = platform::HostOutput::kNewFile;
  c.output_path = out;
  int result = ToolResult(platform::RunHost(c), "convert");
  int64_t size = 0;
  if (result == kDone &&
      (platform::HostLstatKind(out, &size) != platform::HostKind::kRegular || size == 0)) {
    Report("convert wrote no picture");
    result = kFailed;
  }
  if (result == kDone) {
    (void)platform::HostCopyPermissions(p.host, out);  // kept where it can be
    if (platform::HostRenameNoReplace(out, host_jpg) != platform::kOk) {
      Report("cannot write " + dos_jpg);
      result = kFailed;
    } else if (!keep) {
      // The JPEG is in place; a GIF that cannot go stays beside it.
      (void)platform::HostRemoveFile(p.host);
    }
  }
  (void)platform::HostRemoveTree(work);  // private; a dead one is swept by the next run
  return result;
}

}  // namespace tools
