// The archiver stand-ins: the command tails of PKUNZIP, PKZIP, ARJ, LHA,
// PKXARC, PAK and ZOO, read as those programs read them, onto safe
// extraction (extraction.h), strict tests and tested additions.

#include <string>

#include "platform/drives.h"
#include "platform/host_fs.h"
#include "tools/archive_add.h"
#include "tools/budget.h"
#include "tools/dos_paths.h"
#include "tools/exit_codes.h"
#include "tools/extraction.h"
#include "tools/report.h"
#include "tools/standins.h"
#include "tools/tail.h"

namespace tools {
namespace {

struct Tail {
  Words switches;    // upper-cased
  Words positional;  // DOS paths, as given
};

Tail ReadTail(const Words& words, std::size_t from = 0) {
  Tail t;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (IsSwitch(words[i])) t.switches.push_back(UpperAscii(words[i]));
    else t.positional.push_back(words[i]);
  }
  return t;
}

bool HasSwitch(const Tail& t, std::string_view a, std::string_view b = "") {
  for (const std::string& s : t.switches) {
    std::string_view body = std::string_view(s).substr(1);
    if (body == a || (!b.empty() && body == b)) return true;
  }
  return false;
}

int Usage(std::string_view usage) {
  Report("usage: " + std::string(usage));
  return kBadCommand;
}

int ArchivePath(const std::string& dos, std::string* host) {
  if (!HostPathOf(dos, host)) {
    Report("path not found: " + dos);
    return kBadCommand;
  }
  return kDone;
}

// archive [target directory]; the target defaults to the current directory.
int Extract(ArchiveFormat format, const Words& positional, std::string_view usage) {
  if (positional.empty() || positional.size() > 2) return Usage(usage);
  std::string archive, target;
  if (int e = ArchivePath(positional[0], &archive); e != kDone) return e;
  std::string dos_target = positional.size() == 2 ? positional[1] : platform::CurrentDir();
  if (int e = ArchivePath(dos_target, &target); e != kDone) return e;
  return BudgetedExtract(format, archive, target, LimitsFromEnvironment());
}

int Test(ArchiveFormat format, const Words& positional, std::string_view usage) {
  if (positional.size() != 1) return Usage(usage);
  std::string archive;
  if (int e = ArchivePath(positional[0], &archive); e != kDone) return e;
  if (platform::HostLstatKind(archive) != platform::HostKind::kRegular) {
    Report("archive not found: " + positional[0]);
    return kBadCommand;
  }
  int result = TestArchive(format, archive);
  if (result == kDone) Report("no errors: " + positional[0]);
  return result;
}

// archive and one or more file specifications (DOS wildcards allowed).
int Add(ArchiveFormat format, const Words& positional, std::string_view usage) {
  if (positional.size() < 2) return Usage(usage);
  std::string archive;
  if (int e = ArchivePath(positional[0], &archive); e != kDone) return e;
  std::vector<FoundFile> files;
  for (std::size_t i = 1; i < positional.size(); ++i) {
    if (!ExpandFileSpec(positional[i], &files)) {
      Report("no such file or directory: " + positional[i]);
      return kBadCommand;
    }
  }
  return AddToArchive(format, archive, files);
}

}  // namespace

int PkunzipMain(const Words& words) {
  constexpr std::string_view kUsage = "PKUNZIP [-o] zipfile [target\\]  or  PKUNZIP -t zipfile";
  Tail t = ReadTail(words);
  if (HasSwitch(t, "T")) return Test(ArchiveFormat::kZip, t.positional, kUsage);
  return Extract(ArchiveFormat::kZip, t.positional, kUsage);
}

int PkzipMain(const Words& words) {
  return Add(ArchiveFormat::kZip, ReadTail(words).positional, "PKZIP zipfile files...");
}

int ArjMain(const Words& words) {
  constexpr std::string_view kUsage =
      "ARJ e|x [-y] archive [target\\]  |  t archive  |  a [-e] [-y] archive files...  |"
      "  c archive -zcommentfile";
  Tail t = ReadTail(words);
  if (t.positional.empty()) return Usage(kUsage);
  std::string command = UpperAscii(t.positional[0]);
  Words args(t.positional.begin() + 1, t.positional.end());
  if (command == "E" || command == "X") return Extract(ArchiveFormat::kArj, args, kUsage);
  if (command == "T") return Test(ArchiveFormat::kArj, args, kUsage);
  if (command == "A") return Add(ArchiveFormat::kArj, args, kUsage);
  if (command == "C") {
    // The comment file is glued to its switch: -zC:\BBS\AD.TXT.
    std::string dos_comment;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (IsSwitch(words[i]) && words[i].size() > 2 && (words[i][1] == 'z' || words[i][1] == 'Z')) {
        dos_comment = words[i].substr(2);
      }
    }
    if (args.size() != 1 || dos_comment.empty()) return Usage(kUsage);
    std::string archive, comment;
    if (int e = ArchivePath(args[0], &archive); e != kDone) return e;
    if (int e = ArchivePath(dos_comment, &comment); e != kDone) return e;
    return CommentArjArchive(archive, comment);
  }
  return Usage(kUsage);
}

int LhaMain(const Words& words) {
  constexpr std::string_view kUsage = "LHA e|x archive [target\\]  |  t archive  |  a archive files...";
  Tail t = ReadTail(words);
  if (t.positional.empty()) return Usage(kUsage);
  std::string command = UpperAscii(t.positional[0]);
  Words args(t.positional.begin() + 1, t.positional.end());
  if (command == "E" || command == "X") return Extract(ArchiveFormat::kLzh, args, kUsage);
  if (command == "T") return Test(ArchiveFormat::kLzh, args, kUsage);
  if (command == "A") return Add(ArchiveFormat::kLzh, args, kUsage);
  return Usage(kUsage);
}

int PkxarcMain(const Words& words) {
  constexpr std::string_view kUsage = "PKXARC [-r] arcfile [target]  or  PKXARC -t arcfile";
  Tail t = ReadTail(words);
  if (HasSwitch(t, "T")) return Test(ArchiveFormat::kArc, t.positional, kUsage);
  return Extract(ArchiveFormat::kArc, t.positional, kUsage);
}

int PakMain(const Words& words) {
  constexpr std::string_view kUsage = "PAK e|x [/WA] pakfile [target]  or  PAK t pakfile";
  Tail t = ReadTail(words);
  if (t.positional.empty()) return Usage(kUsage);
  std::string command = UpperAscii(t.positional[0]);
  Words args(t.positional.begin() + 1, t.positional.end());
  if (command == "E" || command == "X") return Extract(ArchiveFormat::kPak, args, kUsage);
  if (command == "T") return Test(ArchiveFormat::kPak, args, kUsage);
  return Usage(kUsage);
}

int ZooMain(const Words& words) {
  constexpr std::string_view kUsage = "ZOO -extract zoofile [target]  or  ZOO -test zoofile";
  Tail t = ReadTail(words);
  if (t.switches.size() != 1) return Usage(kUsage);
  std::string_view command = std::string_view(t.switches[0]).substr(1);
  if (command == "EXTRACT" || command == "X" || command == "E") {
    return Extract(ArchiveFormat::kZoo, t.positional, kUsage);
  }
  if (command == "TEST" || command == "T") return Test(ArchiveFormat::kZoo, t.positional, kUsage);
  return Usage(kUsage);
}

}  // namespace tools
