// kvorn695's own exit codes. RunExitCode holds the last status recorded and
// becomes the exit code, of which DOS passes the low 8 bits; besides these it
// carries I/O and DOS error numbers and outside programs' exit codes.
#pragma once

#include <cstdint>

namespace services {

inline constexpr int16_t kExitOk = 0;
// A virus was found in the upload (or in an archive nested in it); the run
// ends with the restart, whose status is kExitRestarted.
inline constexpr int16_t kExitVirusFound = 1;
// The virus scanner is not on the DOS PATH.
inline constexpr int16_t kExitScannerNotFound = 22;
// The machine was restarted after a virus.
inline constexpr int16_t kExitRestarted = 24;
// The drive has too little free space for the GIF utility.
inline constexpr int16_t kExitNoSpaceForGif = 31;
// A command line too long for its 128-character field was not run (the number
// DOS gives a name too long).
inline constexpr int16_t kCommandTooLong = 206;
// A start-up failure of the command line or the serial port. DOS passes its
// low byte, so the BBS sees 0.
inline constexpr int16_t kExitStartUpFailed = 256;

}  // namespace services
