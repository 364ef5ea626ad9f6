/*
 * Records a passed test as an empty file named after the format and the archive's version, so a
 * changed archive finds no mark.
 */
#include "tools/tested_archives.h"

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/test_marks.h"

namespace tools {

FormatTestMark::FormatTestMark(ArchiveFormat format, const std::string& host_archive)
    : host_archive_(host_archive) {
  const std::string dir = platform::TestMarksDir();
  // Returning early leaves mark_ empty, which makes PassedBefore false and NotePassed do nothing.
  if (dir.empty() || dir[0] != '/') return;
  if (platform::HostFileVersion(host_archive, &version_) != platform::kOk) return;
  mark_ = dir + "/" + std::string(FormatLabel(format)) + "-" + version_;
}

bool FormatTestMark::PassedBefore() const {
  // Anything but a regular file under that name counts as not yet tested.
  return !mark_.empty() && platform::HostLstatKind(mark_) == platform::HostKind::kRegular;
}

void FormatTestMark::NotePassed() const {
  std::string now;
  if (mark_.empty() || platform::HostFileVersion(host_archive_, &now) != platform::kOk ||
      now != version_) {
    return;
  }
  // A mark that cannot be written costs a second test, nothing more.
  (void)platform::HostWriteNewFile(mark_, "");
}

}  // namespace tools
