#include "common/status_record.h"

#include <cassert>

#include "platform/dos_error.h"

namespace common {

int ReadStatusRecord(platform::RecordFile& f, StatusRecord* record) {
  assert(f.record_size == kStatusRecordSize);
  if (int status = platform::SeekRecord(f, 0); status != platform::kOk) return status;
  return platform::ReadRecords(f, record->bytes.data());
}

std::string StatusText(const StatusRecord& record, TextField field) {
  return ReadPString(record.bytes, field);
}

}  // namespace common
