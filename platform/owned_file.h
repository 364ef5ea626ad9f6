// Files owned by a process for its life: a small record of work in progress
// (a run's journal) that others can tell apart as the work of a live process
// or the leftover of one that ended, however it ended (a kill included).
// Ownership is an advisory lock on the open file, which the system releases
// when the owner closes it or dies; no process id is trusted.
//
// Every operation returns a DOS error number (dos_error.h), 0 on success.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct OwnedFile {
  int fd = -1;
  std::string host_path;
};

// Makes the file dos_path with content, owned by this process: no other
// process ever sees it without its content or unowned while this one lives.
// kAccessDenied when a file of that name exists (or it cannot be made),
// kPathNotFound when its directory does not exist, kWriteError when the disk
// is full (nothing is left then).
[[nodiscard]] int CreateOwnedFile(OwnedFile& f, std::string_view dos_path, std::string_view content);

// Takes over the existing file dos_path when its owner has ended, and reads
// its content. kAccessDenied while a live process owns it; kFileNotFound when
// it is missing or was removed before it could be taken (by another process
// that took it first).
[[nodiscard]] int TakeOverOwnedFile(OwnedFile& f, std::string_view dos_path, std::string* content);

// Replaces the whole content of an owned file. kWriteError when the disk is
// full; the file then holds its earlier content or the new one, never a mix
// of both, as far as this process can see to it.
[[nodiscard]] int RewriteOwnedFile(OwnedFile& f, std::string_view content);

// Deletes an owned file and gives it up. kOk also when it was gone already.
[[nodiscard]] int RemoveOwnedFile(OwnedFile& f);

// Gives an owned file up and leaves it where it is (for another process to
// take over). kFileNotOpen when f is not open.
[[nodiscard]] int CloseOwnedFile(OwnedFile& f);

}  // namespace platform
