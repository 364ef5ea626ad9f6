#include "setup/status_dat.h"

#include <cassert>

#include "platform/dos_error.h"

namespace setup {

int ReadStatusRecord(platform::RecordFile& f, StatusRecord* record) {
  assert(f.record_size == kStatusRecordSize);
  if (int status = platform::SeekRecord(f, 0); status != platform::kOk) return status;
  return platform::ReadRecords(f, record->bytes.data());
}

}  // namespace setup
