// DOS and run-time I/O error numbers: the return convention of every platform
// operation. 0 is success; any other value is the number DOS or the language
// run time would have reported.
#pragma once

namespace platform {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidEnvironment = 10;
inline constexpr int kInvalidFormat = 11;
inline constexpr int kInvalidAccess = 12;  // file mode not 0, 1 or 2
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;  // rename across drives
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kLockViolation = 33;  // another process holds a lock over it
inline constexpr int kFileExists = 80;     // create-new: the name is taken
inline constexpr int kReadError = 100;   // read past the end, short read
inline constexpr int kWriteError = 101;  // short write: disk full
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;

}  // namespace platform
