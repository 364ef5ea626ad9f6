// The exit codes of the stand-ins. kvorn695 reads 0 as success and anything
// else as failure; the codes tell the SysOp's log which failure it was.
#pragma once

namespace tools {

inline constexpr int kDone = 0;         // done: extracted, sound, written
inline constexpr int kFailed = 1;       // damaged or foreign archive, a tool's failure
inline constexpr int kBadCommand = 2;   // wrong command tail, a named file or directory missing
inline constexpr int kOverLimit = 3;    // extraction refused: KELVORN_MAX_MEMBERS or KELVORN_MAX_BYTES
inline constexpr int kToolMissing = 4;  // a host tool that is needed is not installed
// The archive could not be checked: a host tool cannot read this form of it
// although the format's own test finds it sound, or a bound of the upload
// (its time above all) was reached before the check. No sign of damage: as
// for kToolMissing, the upload is unchecked, which kvorn695 holds.
inline constexpr int kCannotCheck = 5;

// SCAN.EXE, as virus scanners answer.
inline constexpr int kScanClean = 0;
inline constexpr int kScanInfected = 1;
inline constexpr int kScanFailed = 2;

}  // namespace tools
