#include "services/tag_files.h"

#include <cassert>

#include "common/text.h"
#include "platform/dos_error.h"
#include "services/file_access.h"
#include "services/run_state.h"

namespace services {

int ReadUserRecord(platform::RecordFile& f, int16_t n, UserRecord* record) {
  assert(f.record_size == kUserRecordSize);
  if (n < 0) return platform::kReadError;
  if ((f.mode & 7) != 0) {
    if (int status = platform::LockRecords(f, n, 1); status != platform::kOk) return status;
  }
  if (int status = platform::SeekRecord(f, n); status != platform::kOk) return status;
  return platform::ReadRecords(f, record->bytes.data());
}

int WriteUserRecord(platform::RecordFile& f, int16_t n, const UserRecord& record) {
  assert(f.record_size == kUserRecordSize);
  assert(n >= 0);
  if (n < 0) return platform::kReadError;
  if (int status = platform::LockRecords(f, n, 1); status != platform::kOk) return status;
  if (int status = platform::SeekRecord(f, n); status != platform::kOk) return status;
  return platform::WriteRecords(f, record.bytes.data());
}

std::string UserText(const UserRecord& record, common::TextField field) {
  return common::ReadPString(record.bytes, field);
}

uint16_t UserWord(const UserRecord& record, std::size_t offset) {
  return common::ReadWord(record.bytes, offset);
}

int16_t UserNumberOf(const UserRecord& record) {
  return common::ReadInt16(record.bytes, user_field::kUserNumber);
}

uint8_t UserSlOf(const UserRecord& record) { return record.bytes[user_field::kSl]; }

uint8_t UserDslOf(const UserRecord& record) { return record.bytes[user_field::kDsl]; }

void SetUserLevels(UserRecord* record, uint8_t sl, uint8_t dsl) {
  record->bytes[user_field::kSl] = sl;
  record->bytes[user_field::kDsl] = dsl;
}

std::string UserFileLocation() {
  std::string in_gfiles = common::JoinPath(State.GfilesPath, "USER.LST");
  if (SearchOrdinaryFile(in_gfiles) == platform::kOk) return in_gfiles;
  return common::JoinPath(State.SecondDataPath, "USER.LST");
}

}  // namespace services
