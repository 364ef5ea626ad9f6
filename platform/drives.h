// Drives and paths: how DOS paths ("C:\BBS\DL\FOO.ZIP") reach host files.
//
// A drive exists only where KELVORN_DRIVES maps it to a host directory
// ("C=/srv/c;D=/x"), and Z:, unless KELVORN_DRIVES names it, is the installed
// stand-ins' directory (process.h): no drive is the host root, so nothing on
// the DOS side names a host file outside the mapped drives. That implicit Z:
// is read-only: nothing is made, written, renamed or deleted there (error 5),
// so no setting or request can change what the host runs. A Z: that
// KELVORN_DRIVES maps is a drive like any other. Letter case never
// matters: every name is found ignoring ASCII case (an exact match first), and
// a new name is created as given. Blanks at the end of a name are not part of
// it. The current drive and the current directory of every drive are this
// layer's own state, with DOS semantics ("..", "." and drive-relative paths).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Reads KELVORN_DRIVES and sets the current drive and directory from the host
// working directory (the drive with the longest matching root). Called once
// by the machine's start-up (the first use of any drive operation does it
// too, from the environment); tests call it again with their own mapping.
// REQUIRES: mapping is in the KELVORN_DRIVES syntax; unknown entries are ignored;
// a relative host directory is taken from the host working directory.
void InitDrives(std::string_view mapping);
void InitDrivesFromEnvironment();

// The host directory of drive letter (A..Z, either case), or "" when unmapped.
std::string DriveRoot(char letter);

// Turns a DOS path, absolute or relative to the current drive and directory,
// into the canonical DOS form "C:\DIR\NAME" in upper case drive letter, with
// "." and ".." resolved and the trailing blanks of each name dropped. Names
// keep their case. Returns kOk, or kInvalidDrive (15) for an unmapped drive.
[[nodiscard]] int FullDosPath(std::string_view dos_path, std::string* full);

// Maps a DOS path to the host path. Every existing component is found
// ignoring case; components that do not exist are taken as given. Returns kOk,
// kInvalidDrive for an unmapped drive, or kPathNotFound when a component
// before the last does not exist as a directory.
[[nodiscard]] int HostPath(std::string_view dos_path, std::string* host);

// HostPath for a path about to be changed: a file made, opened for
// writing, truncated, renamed or deleted, its attributes set, a directory
// made or removed. kAccessDenied (5) on a read-only drive (the implicit Z:,
// above), with a host diagnostic line; else as HostPath.
[[nodiscard]] int HostPathToChange(std::string_view dos_path, std::string* host);

// True when drive letter (either case) is mapped and read-only.
bool IsReadOnlyDrive(char letter);

// The DOS form of a host path: the drive whose root is the longest prefix of
// it. Returns "" for a relative host path and for one outside every drive.
std::string DosPathOfHost(std::string_view host_path);

// 1 for A: .. 26 for Z:.
int CurrentDrive();

// The current directory of drive (0 = current drive, 1 = A:), in DOS form:
// "C:\" at the root, "C:\BBS\DL" below it (no trailing backslash); "" for
// a drive that is not mapped.
std::string CurrentDir(int drive = 0);

// Changes the current directory; a path that names a drive also makes that
// drive current. Returns kOk, kPathNotFound or kInvalidDrive; "" and a path
// of blanks only are kPathNotFound, as on DOS.
[[nodiscard]] int ChangeDir(std::string_view dos_path);

// True when the DOS paths a and b (absolute or relative) both name one
// existing directory, however they are spelt (case, "..", a link on the way).
bool SameDirectory(std::string_view a, std::string_view b);

// Makes a directory. Returns kOk, kAccessDenied (exists already, or cannot be
// made) or kPathNotFound (also for "" and blanks, which name none).
[[nodiscard]] int MakeDir(std::string_view dos_path);

// Removes an empty directory. Returns kOk, kPathNotFound (missing, or "" and
// blanks), or kAccessDenied (not empty, or the current directory of its drive).
[[nodiscard]] int RemoveDirectory(std::string_view dos_path);

// Renames a file (or a directory) within its drive, into another directory
// of the drive if asked. Returns kOk, kFileNotFound, kPathNotFound,
// kAccessDenied (target exists) or kNotSameDevice (another drive).
[[nodiscard]] int RenameFile(std::string_view from, std::string_view to);

// Deletes a file (a symbolic link itself, never its target). Read-only files
// are refused with kAccessDenied, as DOS does, even when the host would allow
// it. Returns kOk, kFileNotFound, kPathNotFound or kAccessDenied.
[[nodiscard]] int DeleteFile(std::string_view dos_path);

// True when the last name of dos_path is a symbolic link on the host. DOS
// knows no links, so such an entry is never an ordinary file of the board:
// whatever it points to lies outside what the board put there.
bool IsSymbolicLink(std::string_view dos_path);

// Free bytes of drive (0 = current drive, 1 = A:); -1 when it is not mapped.
int64_t DiskFree(int drive);

}  // namespace platform
