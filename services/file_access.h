// The two ways start-up and the notices reach their files: a search for an
// ordinary file, and an open with a stated access that does not depend on the
// file mode an earlier step left set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/files.h"

namespace services {

inline constexpr int kReadAccess = 0;
inline constexpr int kReadWriteAccess = 2;

// Opens an existing file of record_size records with access (kReadAccess or
// kReadWriteAccess). The sharing bits of the current file mode are kept and
// the file mode is the same afterwards. Returns as platform::OpenFile.
int OpenRecords(platform::RecordFile& f, std::string_view dos_path,
                std::size_t record_size, int access);

// The DOS error of a directory search for an ordinary file (read-only and
// archive files count; hidden and system files and directories do not):
// kOk when found, else kFileNotFound, kPathNotFound or kNoMoreFiles.
int SearchOrdinaryFile(std::string_view dos_path);

// Writes the lines (each with CR LF) and closes the file; returns the first
// I/O error of them all. The close writes the lines whole or cuts the file
// back to its length at open, so a failure leaves the file as it was.
int WriteLinesAndClose(platform::TextFile& f, std::initializer_list<std::string_view> lines);

// Deletes the file at dos_path when it is an empty file, hidden or not: what a
// file this program made is left as when writing it failed. Anything else
// (a file with content, a directory, a device) is left alone.
void RemoveIfEmptyFile(std::string_view dos_path);

// Opens the list file at dos_path (NoScan.Lst, KV-TRASH.DEL, ...) for
// reading. True when it is open on an ordinary file. A list that is missing
// or unreadable gives false; one that names a device, a pipe or a directory
// gives false too, with a log line, since reading a device may never end.
bool OpenListFile(platform::TextFile& list, std::string_view dos_path);

// True when an ordinary file of that name exists (hidden, system files and
// directories do not count).
bool FileExists(std::string_view path);

// The size of the file in bytes; 0 when it cannot be opened.
int64_t FileSizeOf(std::string_view path);

// True when the drive of path (first character A to N, else the current
// drive) has no more free bytes than factor times the file's size.
bool NotEnoughSpace(std::string_view path, int factor);

}  // namespace services
