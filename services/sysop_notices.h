// The SysOp's notices of a failure: the error report file KELVORN.ERR in the
// start directory, and short messages in T.A.G.'s SHORTMSG.DAT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/pstring.h"

namespace services {

// One record of SHORTMSG.DAT: the text and the number of the user it is for.
inline constexpr std::size_t kShortMessageSize = 163;
inline constexpr common::TextField kShortMessageText{0, 160};
inline constexpr std::size_t kShortMessageUser = 161;  // 16-bit, low byte first

struct ShortMessageRecord {
  std::array<uint8_t, kShortMessageSize> bytes{};
};

// A record for user with text cut to 160 characters; unused bytes are 0.
ShortMessageRecord MakeShortMessage(int16_t user, std::string_view text);

// SHORTMSG.DAT in the GFILES directory (GfilesPath, with or without its
// trailing backslash).
std::string ShortMessagePath();

// Appends one record to the existing short-message file file_name; the file
// is never created. The record is written whole or not at all, under a lock
// over the file, so records of several nodes never share a slot. Returns
// kOk, the I/O error of the open (nothing written), kLockViolation, or that
// of the write or close.
int WriteShortMessage(std::string_view file_name, int16_t user, std::string_view text);

// Appends a report of code and text to KELVORN.ERR (created with its header
// when missing; one node makes it, whoever reports at the same time) and
// sends the SysOp (user 1) two short messages about it.
// Does nothing at all when code is 0. A report that cannot be written whole
// leaves the file as it was; a failure here is not reported further.
void WriteErrorReport(int16_t code, std::string_view text);

}  // namespace services
