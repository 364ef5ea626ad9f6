/*
 * Recognises archives by their first bytes and unpacks them into a private directory, so that a
 * scan can reach what they hold. The first level comes from the target, filtered by name and by
 * what ClamAV reads; each later level comes from what the level before unpacked, without that
 * filter. The work ends when a level has no archives, the nesting limit is passed or a failure
 * stops it. The outcome is left in the Opening, whose directory the caller scans and removes.
 */
#include "tools/scan_archives.h"

#include <vector>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "tools/budget.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/settings.h"
#include "tools/tail.h"

namespace tools {
namespace {

constexpr int kMaxDirectoryDepth = 16;

struct Found {
  std::string path;
  ArchiveFormat format;
};

// With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// An ARC or PAK member header: the 1A hex mark, a method (1 to 11; 0 ends
// the archive), and a file name of up to 12 characters ended by a zero.
bool LooksLikeArc(std::string_view b, bool* pak) {
  if (b.size() < 29 || b[0] != '\x1a' || b[1] < 1 || b[1] > 11) return false;
  // The name starts at index 2, so end is 2 plus its length: A.TXT gives 7, twelve characters give
  // 14, an empty name gives 2.
  std::size_t end = b.find('\0', 2);
  if (end == std::string_view::npos || end == 2 || end > 14) return false;
  for (std::size_t i = 2; i < end; ++i) {
    // Where char is signed, a name byte of 0x80 or more would be negative and be refused here
    // without the cast.
    if (static_cast<unsigned char>(b[i]) < 0x20) return false;
  }
  *pak = b[1] >= 10;  // crushed and distilled are PAK's own
  return true;
}

// The files of target that the scan opens itself.
void Candidates(const std::string& path, int depth, const std::function<ClamavReads()>& reads,
                std::vector<Found>* found) {
  std::vector<platform::HostEntry> entries;
  if (platform::HostListDirectory(path, &entries) != platform::kOk) return;
  for (const platform::HostEntry& e : entries) {
    const std::string full = path + "/" + e.name;
    if (e.kind == platform::HostKind::kDirectory && depth < kMaxDirectoryDepth) {
      Candidates(full, depth + 1, reads, found);
      continue;
    }
    ArchiveFormat format;
    if (e.kind != platform::HostKind::kRegular || !ArchiveFormatOf(full, &format)) continue;
    // A name the nested search does not take is enough for opening here. Under a name it takes the
    // format decides, and reads is called last: a RAR named INNER.ZIP asks it, GAME.RAR does not.
    if (!NestedSearchTakes(e.name) || format == ArchiveFormat::kArc ||
        format == ArchiveFormat::kPak || format == ArchiveFormat::kZoo ||
        (format == ArchiveFormat::kRar && !reads().rar) ||
        (format == ArchiveFormat::kSevenZip && !reads().seven_zip)) {
      found->push_back({full, format});
    }
  }
}

// Every archive among what an opened archive held; false when what it held
// cannot be listed, so that the scan is not called whole.
bool ArchivesIn(const std::string& dir, std::vector<Found>* found) {
  std::vector<platform::HostEntry> entries;
  if (platform::HostListDirectory(dir, &entries) != platform::kOk) return false;
  for (const platform::HostEntry& e : entries) {
    ArchiveFormat format;
    const std::string full = dir + "/" + e.name;
    // The name is not tested here as it is in Candidates: INNER.ZIP out of an opened archive is
    // opened too.
    if (e.kind == platform::HostKind::kRegular && ArchiveFormatOf(full, &format)) {
      found->push_back({full, format});
    }
  }
  return true;
}

}  // namespace

// LooksLikeArc is the loosest test and must stay last: an LZH beginning 1A 05 -lh5- 30 00 would
// pass it too, with "-lh5-0" taken for the name. When the result is false, format is left as it
// was.
bool ArchiveFormatOf(const std::string& host_file, ArchiveFormat* format) {
  platform::HostReader file;
  std::string b;
  if (file.Open(host_file) != platform::kOk || file.ReadAt(0, 64, &b) != platform::kOk) {
    return false;
  }
  bool pak = false;
  // The marks with zero bytes need explicit lengths, or the string would end at the zero. The
  // later tests at offsets 2 and 20 check the size first, since compare throws when it starts past
  // the end.
  if (b.compare(0, 7, std::string("Rar!\x1a\x07\x00", 7)) == 0 ||
      b.compare(0, 8, std::string("Rar!\x1a\x07\x01\x00", 8)) == 0) {
    *format = ArchiveFormat::kRar;  // RAR 1.5 to 4, and RAR 5
  } else if (b.compare(0, 6, "7z\xbc\xaf\x27\x1c") == 0) {
    *format = ArchiveFormat::kSevenZip;
  } else if (b.size() >= 4 && b.compare(0, 2, "PK") == 0 &&
      (b.compare(2, 2, "\x03\x04") == 0 || b.compare(2, 2, "\x05\x06") == 0 ||
       b.compare(0, 6, std::string("PK00PK", 6)) == 0)) {
    *format = ArchiveFormat::kZip;
  } else if (b.size() >= 4 && b[0] == '\x60' && b[1] == '\xea' &&
             (uint8_t(b[2]) | uint8_t(b[3]) << 8) <= 2600) {
    *format = ArchiveFormat::kArj;
  } else if (b.size() >= 21 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z') &&
             b[6] == '-') {
    *format = ArchiveFormat::kLzh;
  } else if (b.size() >= 24 && b.compare(20, 4, "\xdc\xa7\xc4\xfd") == 0) {
    *format = ArchiveFormat::kZoo;
  } else if (LooksLikeArc(b, &pak)) {
    *format = pak ? ArchiveFormat::kPak : ArchiveFormat::kArc;
  } else {
    return false;
  }
  return true;
}

bool NestedSearchTakes(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // Only the last dot counts: A.ZIP.DAT gives DAT, and "X." gives an empty extension that matches
  // nothing.
  const std::string extension = UpperAscii(name.substr(dot + 1));
  for (const char* taken : {"ARC", "ARJ", "ICE", "LZH", "PAK", "ZIP", "ZOO"}) {
    if (extension == taken) return true;
  }
  return false;
}

void OpenArchivesForScan(const std::string& target, const std::function<ClamavReads()>& reads,
                         Opening* opening) {
  *opening = Opening{};
  const bool directory = platform::HostLstatKind(target) == platform::HostKind::kDirectory;
  std::vector<Found> level;
  if (directory) {
    Candidates(target, 0, reads, &level);
  } else {
    ArchiveFormat format;
    if (ArchiveFormatOf(target, &format)) level.push_back({target, format});
  }
  if (level.empty()) return;

  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvscan", &opening->dir) !=
      platform::kOk) {
    Report("cannot make a directory to open the archives in");
    opening->dir.clear();
    opening->complete = false;
    return;
  }
  const ExtractionLimits limits = LimitsFromEnvironment();
  // The target's own archives are depth 1. An ARC inside seven ZIPs is opened at depth 8; inside
  // eight it comes up at depth 9 and ends the run.
  for (int depth = 1; !level.empty(); ++depth) {
    if (depth > kMaxOpenedLevels) {
      Report(LastName(level.front().path) + " lies deeper than " +
             std::to_string(kMaxOpenedLevels) + " archives: not opened, the scan is not whole");
      opening->complete = false;
      return;
    }
    std::vector<Found> next;
    for (const Found& a : level) {
      std::string made;
      if (platform::HostMakePrivateDir(opening->dir, "a", &made) != platform::kOk) {
        opening->complete = false;
        return;
      }
      Report("opening " + LastName(a.path) + " as " + std::string(FormatLabel(a.format)) +
             ", by its content");
      const int code = BudgetedExtract(a.format, a.path, made, limits);
      // An archive opened whole is deleted from depth 2 on; at depth 1 it is the target's own file
      // and must stay.
      if (code != kDone) {
        Report(LastName(a.path) + " looks like " + std::string(FormatLabel(a.format)) +
               " but cannot be opened whole: the scan is not whole");
        opening->complete = false;
        // These two codes end the run. After another failure the loop goes on, and what did come
        // out of the archive is still searched for more.
        if (code == kOverLimit || code == kToolMissing) return;
      } else if (depth > 1) {
        // Opened here, it is scanned in what it held: ClamAV reading it
        // again would only meet its own limits sooner.
        (void)platform::HostRemoveFile(a.path);  // in the private directory, removed with it
      }
      if (!ArchivesIn(made, &next)) opening->complete = false;
    }
    level = std::move(next);
  }
}

}  // namespace tools
