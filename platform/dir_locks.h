// Directories that the runs of several nodes share: a lock that lets one run
// at a time use a directory, and the sweep of the private directories that
// dead outside programs left in one. Every lock here ends with the process
// that holds it, however it ends, so a run that died never blocks the next.
// (Record and append locks of files are in files.h.)
#pragma once

#include <string_view>

namespace platform {

// Takes the lock of the directory dos_dir (which need not exist) without
// waiting: a hidden file beside it, its name with ".LCK" added
// (C:\BBS\DL\$VSCAN$.LCK), locked while this process holds it. Returns kOk
// when this process holds the lock now (also when it held it already),
// kLockViolation when another live process holds it, kPathNotFound or
// kAccessDenied when the lock file cannot be made (the parent is missing or
// not writable), kInvalidDrive for an unmapped drive.
[[nodiscard]] int TryLockDir(std::string_view dos_dir);

// True when this process holds the lock of dos_dir.
bool HoldsDirLock(std::string_view dos_dir);

// Gives up the lock of dos_dir and removes its lock file; nothing when this
// process does not hold it.
void UnlockDir(std::string_view dos_dir);

// Gives up every directory lock this process holds, as a halt does.
void UnlockAllDirs();

// Removes the private directories of outside programs in dos_dir whose
// owners have ended (host_fs.h, HostRemoveDeadPrivateDirs); returns how many.
// A directory that cannot be reached has none.
int RemoveDeadPrivateDirs(std::string_view dos_dir);

}  // namespace platform
