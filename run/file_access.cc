#include "run/file_access.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"

namespace run {

int OpenRecords(platform::RecordFile& f, std::string_view dos_path,
                std::size_t record_size, int access) {
  int saved = platform::FileMode();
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
    platform::DeleteFile(dos_path);
  }
}

}  // namespace run
