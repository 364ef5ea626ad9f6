// T.A.G.'s user file USER.LST (one record per user), which the upload
// processor reads and writes back. The record keeps its raw bytes so a user
// record written back carries every byte this program does not know exactly
// as it was read. STATUS.DAT's layout is in common/status_record.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pstring.h"
#include "platform/files.h"

namespace services {

inline constexpr std::size_t kUserRecordSize = 585;

struct UserRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};
};

// Fields of a USER.LST record. The two address parts whose capacity T.A.G.
// does not state are read no further than the next known field.
namespace user_field {
inline constexpr common::TextField kHandle{0, 36};
inline constexpr common::TextField kRealName{37, 36};
inline constexpr common::TextField kStreet{74, 61};
inline constexpr common::TextField kAddress2{136, 30};
inline constexpr common::TextField kSysOpComment{167, 34};
inline constexpr std::size_t kUnread202 = 202;  // 17 bytes never read or shown
inline constexpr common::TextField kPhone{219, 12};
inline constexpr common::TextField kAddress3{232, 231};
inline constexpr std::size_t kUserNumber = 464;    // 16-bit signed
inline constexpr std::size_t kPrivatePosts = 466;  // 16-bit unsigned counters
inline constexpr std::size_t kPublicPosts = 468;
inline constexpr std::size_t kFeedback = 470;
inline constexpr std::size_t kCalls = 472;
inline constexpr std::size_t kUploads = 474;
inline constexpr std::size_t kDownloads = 476;
inline constexpr std::size_t kSl = 497;  // bytes
inline constexpr std::size_t kDsl = 498;
inline constexpr std::size_t kCallsToday = 502;
}  // namespace user_field

// Reads record n of USER.LST. REQUIRES: f open with kUserRecordSize.
// Returns kOk, or kReadError for a number outside the file (negative ones
// included), kLockViolation, or another I/O error. On a file open for
// writing the record stays locked from this read until the file is closed,
// so a record read, changed and written back is changed by no other node
// in between.
int ReadUserRecord(platform::RecordFile& f, int16_t n, UserRecord* record);

// Writes all 585 bytes of record back at record n, whole or not at all,
// under a lock of the record held until the file is closed.
// REQUIRES: n >= 0. Returns kOk, kLockViolation or the I/O error of the seek
// or the write.
int WriteUserRecord(platform::RecordFile& f, int16_t n, const UserRecord& record);

std::string UserText(const UserRecord& record, common::TextField field);
uint16_t UserWord(const UserRecord& record, std::size_t offset);
int16_t UserNumberOf(const UserRecord& record);
uint8_t UserSlOf(const UserRecord& record);
uint8_t UserDslOf(const UserRecord& record);
// Where USER.LST is: in GfilesPath when an ordinary file of that name is
// there, otherwise in SecondDataPath.
std::string UserFileLocation();

// Sets SL and DSL, leaving every other byte of the record as it is.
void SetUserLevels(UserRecord* record, uint8_t sl, uint8_t dsl);

}  // namespace services
