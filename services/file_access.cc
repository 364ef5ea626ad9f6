/*
 * Opens, searches, writes and measures files through the platform layer, whose status codes it
 * passes on or reduces to a yes, no or size. Both the existence test and the size lookup rest on
 * the two helpers at the top. The file mode is process-wide state, so it is changed just around an
 * open and put back straight after.
 */
#include "services/file_access.h"

#include <limits>

#include "platform/ascii.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "services/log.h"

namespace services {

int OpenRecords(platform::RecordFile& f, std::string_view dos_path,
                std::size_t record_size, int access) {
  int saved = platform::FileMode();
  // The low three bits hold the access and the rest stay: a saved mode of 0x42 opened for reading
  // becomes 0x40.
  platform::SetFileMode((saved & ~0x07) | access);
  int status = platform::OpenFile(f, dos_path, record_size);
  platform::SetFileMode(saved);
  return status;
}

int SearchOrdinaryFile(std::string_view dos_path) {
  platform::SearchRec rec;
  return platform::FindFirst(dos_path, 0, rec);
}

int WriteLinesAndClose(platform::TextFile& f, std::initializer_list<std::string_view> lines) {
  int status = platform::kOk;
  for (std::string_view line : lines) {
    int written = platform::WriteLine(f, line);
    // A failed line does not end the loop, so the close below is reached on each path and the
    // earliest error wins over later ones.
    if (status == platform::kOk) status = written;
  }
  int closed = platform::CloseText(f);
  return status != platform::kOk ? status : closed;
}

void RemoveIfEmptyFile(std::string_view dos_path) {
  platform::SearchRec rec;
  if (platform::FindFirst(dos_path, platform::kAttrHidden | platform::kAttrSystem, rec) ==
          platform::kOk &&
      rec.size == 0) {
    (void)platform::DeleteFile(dos_path);  // what cannot go stays, empty and harmless
  }
}

bool OpenListFile(platform::TextFile& list, std::string_view dos_path) {
  const int status = platform::OpenTextRead(list, dos_path);
  if (status == platform::kOk && platform::IsOrdinaryFile(list)) return true;
  if (status == platform::kOk) (void)platform::CloseText(list);  // read nothing: nothing to lose
  const platform::PathKind kind = platform::KindOfPath(dos_path);
  if (kind == platform::PathKind::kDirectory || kind == platform::PathKind::kOther) {
    LogLine(ColorCode(7) + "  " + std::string(dos_path) +
            " is not an ordinary file, taken as a missing list");
  }
  return false;
}

bool FileExists(std::string_view path) { return SearchOrdinaryFile(path) == platform::kOk; }

int64_t FileSizeOf(std::string_view path) {
  // Opened for reading (the sharing mode kept), so that a read-only file has
  // its size too.
  platform::RecordFile file;
  if (OpenRecords(file, path, 1, kReadAccess) != platform::kOk) return 0;
  int64_t size = 0;
  if (platform::FileSizeRecords(file, &size) != platform::kOk) size = 0;
  platform::CloseUnwritten(file);
  return size;
}

bool NotEnoughSpace(std::string_view path, int factor) {
  int drive = 0;
  if (!path.empty()) {
    char letter = path[0];
    letter = platform::UpperAscii(letter);
    if (letter >= 'A' && letter <= 'N') drive = letter - 'A' + 1;
  }
  const int64_t free = platform::DiskFree(drive);
  const int64_t size = FileSizeOf(path);
  int64_t needed = 0;
  // A product beyond 64 bits is clamped to the limit of its sign, so a huge requirement cannot
  // wrap round to a small one.
  if (__builtin_mul_overflow(static_cast<int64_t>(factor), size, &needed)) {
    needed = factor < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  // Equality counts as too little space. A file that cannot be opened has size 0, so it needs
  // nothing beyond one free byte.
  return free <= needed;
}

}  // namespace services
