// Files with the semantics of DOS and its language run time: record files
// (fixed-size records, seek by record) and text files (CR LF lines).
//
// Every operation returns a DOS/run-time I/O number (dos_error.h): 0 on
// success. Opening for writing or truncation never follows a symbolic link
// (kAccessDenied); read-only files (the owner write bit) cannot be opened for
// writing or truncated (kAccessDenied), whoever runs the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The DOS file mode used by OpenFile: access in the low three bits (0 read,
// 1 write, 2 read and write), the sharing mode in bits 4 to 6 (66 = read and
// write, deny none). The sharing mode is accepted and recorded only. Starts
// at 2.
void SetFileMode(int mode);
int FileMode();

struct RecordFile {
  int fd = -1;
  std::size_t record_size = 1;
  int mode = 0;  // the file mode it was opened with
  std::string host_path;
};

// Opens an existing file with the current file mode. Returns kOk,
// kFileNotFound, kPathNotFound, kAccessDenied, kTooManyOpenFiles, or
// kInvalidAccess for an access code above 2. Directories, pipes and sockets
// are refused (kAccessDenied); character devices are allowed. An f that is
// still open is closed first, as the run time does.
// REQUIRES: record_size > 0.
[[nodiscard]] int OpenFile(RecordFile& f, std::string_view dos_path, std::size_t record_size);

// Creates the file, or truncates an existing one, open for reading and
// writing. Returns kOk, kPathNotFound or kAccessDenied.
[[nodiscard]] int CreateFile(RecordFile& f, std::string_view dos_path, std::size_t record_size);

// Creates a new file, open for reading and writing, as DOS's create-new
// does: kFileExists (80) when anything has the name already, a symbolic link
// too (dangling or not; it is never followed), so the file is this caller's
// own from the create on and nothing of another is ever written over.
// Returns kOk, kFileExists, kPathNotFound or kAccessDenied.
[[nodiscard]] int CreateNewFile(RecordFile& f, std::string_view dos_path, std::size_t record_size);

// Positions at record n (0 = first). Seeking past the end is kReadError.
[[nodiscard]] int SeekRecord(RecordFile& f, int64_t record);

// Reads count records into buf. A record that is not there in full is
// kReadError (100), and *done, when given, says how many whole records came;
// the position is then just after them. A file opened with access 1 (write
// only) gives kAccessDenied, as DOS does.
[[nodiscard]] int ReadRecords(RecordFile& f, void* buf, std::size_t count = 1,
                std::size_t* done = nullptr);

// Writes count records from buf. A short write (disk full) is kWriteError
// (101); the file is then cut back to the end of the last whole record
// written (never below its length before the call), so a record is written
// whole or not at all. *done as for ReadRecords. A file opened with access
// 0 (read only) gives kAccessDenied, as DOS does.
[[nodiscard]] int WriteRecords(RecordFile& f, const void* buf, std::size_t count = 1,
                 std::size_t* done = nullptr);

// Length of the file in whole records.
[[nodiscard]] int FileSizeRecords(RecordFile& f, int64_t* records);
// Cuts the file to its first records records (a record list that lost an
// entry). kAccessDenied for a file opened read only, kWriteError when the
// system refuses.
[[nodiscard]] int TruncateRecords(RecordFile& f, int64_t records);
// Current position in records.
[[nodiscard]] int FilePosRecords(RecordFile& f, int64_t* record);

// Closes the file. kFileNotOpen (103) when it is not open.
[[nodiscard]] int CloseFile(RecordFile& f);
// Closes a file through which nothing was written (opened for reading, or
// for reading and writing but left unchanged). Its close has nothing to
// lose, so its status is dropped here rather than at every caller.
void CloseUnwritten(RecordFile& f);

// Locks records [first, first + count) of f (count 0: from first on, however
// long the file grows) against every other process's locks, as DOS SHARE's
// lock region does: for writing when f was opened for writing, else for
// reading. Waits while another process holds a lock over any of them, at
// most kLockWaitMs, then gives kLockViolation (33). The lock ends with
// UnlockRecords, CloseFile or the process. kFileNotOpen when f is not open.
[[nodiscard]] int LockRecords(RecordFile& f, int64_t first, int64_t count);
int UnlockRecords(RecordFile& f, int64_t first, int64_t count);

// The longest wait for another process's lock: a node that holds one longer
// is taken to hang.
inline constexpr int64_t kLockWaitMs = 60000;

struct TextFile {
  int fd = -1;
  bool writing = false;
  std::string host_path;
  std::string buffer;          // reading: unread bytes; writing: unwritten bytes
  int64_t length_at_open = 0;  // writing: where writing began, what a failed write cuts back to
  bool at_eof_mark = false;    // reading: the 1A hex mark has been reached
  std::string tail;            // appending: what stood from the end-of-file mark on
  bool write_failed = false;   // writing: cut back already; later writes fail
};

// Opens an existing text file for reading. The open calls close an f that
// is still open first; their errors are those of OpenFile and CreateFile.
[[nodiscard]] int OpenTextRead(TextFile& f, std::string_view dos_path);
// Creates or truncates a text file for writing.
[[nodiscard]] int CreateText(TextFile& f, std::string_view dos_path);
// Opens an existing text file for appending (kFileNotFound when missing). As
// DOS does, writing starts at the first end-of-file mark (1A hex) in the
// file's last 128 bytes, or at the end when there is none; what stood from
// that mark on (only marks, or text no DOS reader ever saw) is gone once a
// line is written, and comes back when the write fails. The file stays
// locked against every other appender from the open to CloseText (waiting
// for another one at most kLockWaitMs, then kLockViolation), so lines of
// several nodes never overwrite or run into each other.
[[nodiscard]] int AppendText(TextFile& f, std::string_view dos_path);

// AppendText, but a missing file is made first; *created says whether this
// call made it. A file made here appears already locked, so what is written
// into it first (a header) stays first whoever appends at the same time.
// Errors of AppendText and CreateText.
[[nodiscard]] int AppendOrCreateText(TextFile& f, std::string_view dos_path, bool* created);

// True when text appended to f begins a line of its own: the file holds
// nothing before the place of writing, or a line end (LF) right before it.
// REQUIRES: f opened by AppendText or AppendOrCreateText, nothing written yet.
bool AppendStartsLine(TextFile& f);

// Reads one line (CR LF or LF ends it; a lone CR is part of the line). Keeps
// the first 255 characters of a longer line and skips the rest. Reading ends
// at an end-of-file mark; a last line without a line end is a line.
// kReadError past the end; kFileNotOpenForInput on a file opened for writing.
[[nodiscard]] int ReadLine(TextFile& f, std::string* line);
// True when nothing is left to read (the end of file or a 1A hex mark).
bool TextEof(TextFile& f);

// Writes text, or text and CR LF. Writes are buffered; a write error is
// reported by the write that meets it or by CloseText.
[[nodiscard]] int WriteText(TextFile& f, std::string_view text);
[[nodiscard]] int WriteLine(TextFile& f, std::string_view text);

// Writes out what is buffered and closes. A text file written or appended to
// is written whole or not at all: when the disk fills (kWriteError) the file
// is cut back to its length at open. kFileNotOpen when it is not open.
[[nodiscard]] int CloseText(TextFile& f);
// CloseUnwritten for a text file opened for reading.
void CloseUnwritten(TextFile& f);

// What a path names, following links: an ordinary file, a directory, or
// anything else (a device, a pipe, a socket); kMissing when nothing is there
// or it cannot be looked at.
enum class PathKind { kMissing, kOrdinaryFile, kDirectory, kOther };
PathKind KindOfPath(std::string_view dos_path);

// True when f is open on an ordinary file, not on a device: a reader that
// needs its input to end asks this of the file it opened.
bool IsOrdinaryFile(const TextFile& f);

// True when the text file at dos_path ends in a line without its line end
// (what stands from the end-of-file mark where AppendText would write on
// does not count): a line appended to it would run on from that last line.
// A file that is empty, missing or cannot be read counts as ended.
// AppendStartsLine answers the same for a file open for appending.
bool LastLineUnended(std::string_view dos_path);

// The automatic I/O check of the run time: on a non-zero status it halts
// with N through the exit handlers and prints "Runtime error N" on standard
// error (RuntimeErrorHalt, process.h).
void IoCheck(int status);

}  // namespace platform
