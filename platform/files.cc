// Record files and text files over host file descriptors, with the DOS and
// run-time error numbers and the whole-or-nothing rule for failed writes.

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/fault_hook.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace platform {
namespace {

int g_file_mode = 2;

constexpr char kEofMark = 0x1A;
constexpr std::size_t kTextBufferSize = 4096;
constexpr std::size_t kMaxLine = 255;
// DOS looks for the end-of-file mark of a file it appends to in its last
// 128-byte block.
constexpr int64_t kMarkSearch = 128;

// kCreateNew: only a name nothing has (O_EXCL, which never follows a link).
enum class Open { kExisting, kCreate, kCreateNew };

// Opens host for access 0 (read), 1 (write) or 2 (both). For writing the
// last name is never followed as a link and read-only files are refused;
// truncate empties a regular file only after those checks.
int OpenHost(const std::string& host, int access, Open how, bool truncate, int* fd_out) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (access != 0) flags |= O_NOFOLLOW;
  if (how != Open::kExisting) flags |= O_CREAT;
  if (how == Open::kCreateNew) flags |= O_EXCL;
  int injected = how != Open::kExisting || truncate ? InjectedFault(FaultOp::kCreate, host) : 0;
  int fd = injected != 0 ? (errno = injected, -1) : open(host.c_str(), flags, 0666);
  if (fd < 0) {
    int error = errno;
    if (how != Open::kExisting && error == ENOENT) return kPathNotFound;
    if (how == Open::kCreateNew && error == EEXIST) return kFileExists;
    return OpenErrorToDos(error);
  }
  struct stat st;
  int error = kOk;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    error = kAccessDenied;
  } else if (access != 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    error = kAccessDenied;
  } else if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    error = kAccessDenied;
  }
  if (error == kOk) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = kAccessDenied;
  }
  if (error != kOk) {
    close(fd);
    return error;
  }
  *fd_out = fd;
  return kOk;
}

// The host path of a file to open; change: to make, write or truncate it,
// which a read-only drive refuses (kAccessDenied).
int HostPathForFile(std::string_view dos_path, std::string* host, bool change = false) {
  int error = change ? HostPathToChange(dos_path, host) : HostPath(dos_path, host);
  return error == kInvalidDrive ? kPathNotFound : error;
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileLength(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
}

// Writes all of data; returns how many bytes went out.
std::size_t WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += std::size_t(n);
  }
  return written;
}

// Reads up to size bytes; returns how many came, or -1 on an error.
ssize_t ReadAll(int fd, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += std::size_t(n);
  }
  return ssize_t(got);
}

void ResetText(TextFile& f) {
  f.fd = -1;
  f.writing = false;
  f.buffer.clear();
  f.length_at_open = 0;
  f.at_eof_mark = false;
  f.tail.clear();
  f.write_failed = false;
}

// Takes an open-file-description lock of type over [start, start + length)
// of fd (length 0: to any length). These locks conflict with every other
// open of the file, in this process too, and with the POSIX record locks of
// other processes; they end when fd closes. Waits for another holder at
// most kLockWaitMs.
int LockRange(int fd, short type, int64_t start, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(start);
  lock.l_len = off_t(length);
  const int64_t deadline = MonotonicMs() + kLockWaitMs;
  int64_t pause = 1;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return kOk;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return kAccessDenied;
    if (type == F_UNLCK || MonotonicMs() >= deadline) return kLockViolation;
    DelayUnscaled(pause);
    pause = std::min<int64_t>(pause * 2, 50);
  }
}

// Where DOS appends to the file open as fd: at the first end-of-file mark in
// its last 128 bytes, else at its end. *tail gets what stands from there on.
int64_t AppendPosition(int fd, std::string* tail) {
  const int64_t length = FileLength(fd);
  const int64_t from = std::max<int64_t>(0, length - kMarkSearch);
  std::string last(std::size_t(length - from), '\0');
  tail->clear();
  if (last.empty() || pread(fd, last.data(), last.size(), off_t(from)) != ssize_t(last.size())) {
    return length;
  }
  std::size_t mark = last.find(kEofMark);
  if (mark == std::string::npos) return length;
  *tail = last.substr(mark);
  return from + int64_t(mark);
}

// Readies fd, just opened for reading and writing, for appending: locked
// against other appenders, positioned at the first end-of-file mark of its
// last 128 bytes (or its end), with what stood from there on kept for a
// cut-back. Closes fd on failure.
int StartAppend(TextFile& f, int fd, const std::string& host) {
  if (IsRegular(fd)) {
    int error = LockRange(fd, F_WRLCK, 0, 0);
    if (error != kOk) {
      close(fd);
      return error;
    }
  }
  ResetText(f);
  f.fd = fd;
  f.writing = true;
  f.host_path = host;
  f.length_at_open = AppendPosition(fd, &f.tail);
  lseek(fd, off_t(f.length_at_open), SEEK_SET);
  return kOk;
}

// Undoes every write since the open: the file gets back its length and what
// stood from the place of writing on.
void CutBack(TextFile& f) {
  f.write_failed = true;
  f.buffer.clear();
  if (!IsRegular(f.fd)) return;
  if (ftruncate(f.fd, f.length_at_open) != 0) return;
  if (!f.tail.empty()) {
    if (pwrite(f.fd, f.tail.data(), f.tail.size(), f.length_at_open) != ssize_t(f.tail.size())) {
      return;
    }
  }
}

// After an append that wrote something: what stood after the first
// end-of-file mark and was not written over would show behind the new text.
int DropRestOfTail(TextFile& f) {
  if (f.tail.empty() || !IsRegular(f.fd)) return kOk;
  off_t end = lseek(f.fd, 0, SEEK_CUR);
  if (end <= off_t(f.length_at_open)) return kOk;  // nothing written: the file stays as it was
  if (end < off_t(f.length_at_open + int64_t(f.tail.size())) && ftruncate(f.fd, end) != 0) {
    return kWriteError;
  }
  return kOk;
}

int FlushText(TextFile& f) {
  if (f.buffer.empty()) return kOk;
  if (InjectedFault(FaultOp::kWrite, f.host_path) != 0 ||
      WriteAll(f.fd, f.buffer.data(), f.buffer.size()) != f.buffer.size()) {
    CutBack(f);
    return kWriteError;
  }
  f.buffer.clear();
  return kOk;
}

// Reads more of a text file into its buffer: kOk (*eof when nothing came)
// or kReadError.
int FillText(TextFile& f, bool* eof) {
  char chunk[kTextBufferSize];
  ssize_t n;
  do {
    n = read(f.fd, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kReadError;
  *eof = n == 0;
  f.buffer.append(chunk, std::size_t(n));
  return kOk;
}

}  // namespace

int OpenErrorToDos(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, ELOOP (a link)
  }
}

void SetFileMode(int mode) { g_file_mode = mode; }
int FileMode() { return g_file_mode; }

int OpenFile(RecordFile& f, std::string_view dos_path, std::size_t record_size) {
  if (f.fd >= 0) (void)CloseFile(f);  // a reopened file drops its old handle first
  int access = g_file_mode & 7;
  if (access > 2) return kInvalidAccess;
  std::string host;
  int error = HostPathForFile(dos_path, &host, access != 0);
  if (error != kOk) return error;
  int fd = -1;
  error = OpenHost(host, access, Open::kExisting, false, &fd);
  if (error != kOk) return error;
  f.fd = fd;
  f.record_size = record_size;
  f.mode = g_file_mode;
  f.host_path = host;
  return kOk;
}

namespace {

// Opens dos_path for reading and writing as a file made by this call: how
// (truncating or only a free name) and whether truncation is the point.
int CreateAs(RecordFile& f, std::string_view dos_path, std::size_t record_size, Open how,
             bool truncate) {
  if (f.fd >= 0) (void)CloseFile(f);  // a reopened file drops its old handle first
  std::string host;
  int error = HostPathForFile(dos_path, &host, true);
  if (error != kOk) return error;
  int fd = -1;
  error = OpenHost(host, 2, how, truncate, &fd);
  if (error != kOk) return error;
  f.fd = fd;
  f.record_size = record_size;
  f.mode = (g_file_mode & ~7) | 2;
  f.host_path = host;
  return kOk;
}

}  // namespace

int CreateFile(RecordFile& f, std::string_view dos_path, std::size_t record_size) {
  return CreateAs(f, dos_path, record_size, Open::kCreate, true);
}

int CreateNewFile(RecordFile& f, std::string_view dos_path, std::size_t record_size) {
  return CreateAs(f, dos_path, record_size, Open::kCreateNew, false);
}

int SeekRecord(RecordFile& f, int64_t record) {
  if (f.fd < 0) return kFileNotOpen;
  int64_t records = FileLength(f.fd) / int64_t(f.record_size);
  if (record < 0 || record > records) return kReadError;
  if (lseek(f.fd, off_t(record * int64_t(f.record_size)), SEEK_SET) < 0) return kReadError;
  return kOk;
}

int ReadRecords(RecordFile& f, void* buf, std::size_t count, std::size_t* done) {
  if (done != nullptr) *done = 0;
  if (f.fd < 0) return kFileNotOpen;
  if ((f.mode & 7) == 1) return kAccessDenied;
  std::size_t want = count * f.record_size;
  ssize_t got = ReadAll(f.fd, static_cast<char*>(buf), want);
  if (got < 0) return kReadError;
  std::size_t whole = std::size_t(got) / f.record_size;
  if (done != nullptr) *done = whole;
  if (std::size_t(got) == want) return kOk;
  std::size_t part = std::size_t(got) % f.record_size;
  if (part > 0) lseek(f.fd, -off_t(part), SEEK_CUR);
  return kReadError;
}

int WriteRecords(RecordFile& f, const void* buf, std::size_t count, std::size_t* done) {
  if (done != nullptr) *done = 0;
  if (f.fd < 0) return kFileNotOpen;
  if ((f.mode & 7) == 0) return kAccessDenied;
  off_t start = lseek(f.fd, 0, SEEK_CUR);
  int64_t length_before = FileLength(f.fd);
  std::size_t want = count * f.record_size;
  std::size_t written = InjectedFault(FaultOp::kWrite, f.host_path) != 0
                            ? 0
                            : WriteAll(f.fd, static_cast<const char*>(buf), want);
  std::size_t whole = written / f.record_size;
  if (done != nullptr) *done = whole;
  if (written == want) return kOk;
  if (start >= 0) {
    int64_t end = int64_t(start) + int64_t(whole * f.record_size);
    if (IsRegular(f.fd)) {
      if (ftruncate(f.fd, off_t(std::max(length_before, end))) != 0) return kWriteError;
    }
    lseek(f.fd, off_t(end), SEEK_SET);
  }
  return kWriteError;
}

int FileSizeRecords(RecordFile& f, int64_t* records) {
  if (f.fd < 0) return kFileNotOpen;
  *records = FileLength(f.fd) / int64_t(f.record_size);
  return kOk;
}

int TruncateRecords(RecordFile& f, int64_t records) {
  if (f.fd < 0) return kFileNotOpen;
  if ((f.mode & 7) == 0) return kAccessDenied;
  if (InjectedFault(FaultOp::kWrite, f.host_path) != 0) return kWriteError;
  return ftruncate(f.fd, off_t(records * int64_t(f.record_size))) == 0 ? kOk : kWriteError;
}

int FilePosRecords(RecordFile& f, int64_t* record) {
  if (f.fd < 0) return kFileNotOpen;
  off_t pos = lseek(f.fd, 0, SEEK_CUR);
  *record = pos < 0 ? 0 : int64_t(pos) / int64_t(f.record_size);
  return kOk;
}

int LockRecords(RecordFile& f, int64_t first, int64_t count) {
  if (f.fd < 0) return kFileNotOpen;
  short type = (f.mode & 7) == 0 ? F_RDLCK : F_WRLCK;
  return LockRange(f.fd, type, first * int64_t(f.record_size), count * int64_t(f.record_size));
}

int UnlockRecords(RecordFile& f, int64_t first, int64_t count) {
  if (f.fd < 0) return kFileNotOpen;
  return LockRange(f.fd, F_UNLCK, first * int64_t(f.record_size), count * int64_t(f.record_size));
}

int CloseFile(RecordFile& f) {
  if (f.fd < 0) return kFileNotOpen;
  int result = close(f.fd) == 0 || errno == EINTR ? kOk : kWriteError;
  f.fd = -1;
  return result;
}

void CloseUnwritten(RecordFile& f) { (void)CloseFile(f); }

int OpenTextRead(TextFile& f, std::string_view dos_path) {
  if (f.fd >= 0) (void)CloseText(f);  // a reopened file drops its old handle first
  std::string host;
  int error = HostPathForFile(dos_path, &host);
  if (error != kOk) return error;
  int fd = -1;
  error = OpenHost(host, 0, Open::kExisting, false, &fd);
  if (error != kOk) return error;
  ResetText(f);
  f.fd = fd;
  f.host_path = host;
  f.length_at_open = FileLength(fd);
  return kOk;
}

int CreateText(TextFile& f, std::string_view dos_path) {
  if (f.fd >= 0) (void)CloseText(f);  // a reopened file drops its old handle first
  std::string host;
  int error = HostPathForFile(dos_path, &host, true);
  if (error != kOk) return error;
  int fd = -1;
  error = OpenHost(host, 1, Open::kCreate, true, &fd);
  if (error != kOk) return error;
  ResetText(f);
  f.fd = fd;
  f.writing = true;
  f.host_path = host;
  return kOk;
}

int AppendText(TextFile& f, std::string_view dos_path) {
  if (f.fd >= 0) (void)CloseText(f);  // a reopened file drops its old handle first
  std::string host;
  int error = HostPathForFile(dos_path, &host, true);
  if (error != kOk) return error;
  int fd = -1;
  error = OpenHost(host, 2, Open::kExisting, false, &fd);
  if (error != kOk) return error;
  return StartAppend(f, fd, host);
}

int AppendOrCreateText(TextFile& f, std::string_view dos_path, bool* created) {
  *created = false;
  if (f.fd >= 0) (void)CloseText(f);  // a reopened file drops its old handle first
  std::string host;
  int error = HostPathForFile(dos_path, &host, true);
  if (error != kOk) return error;
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) return AppendText(f, dos_path);
  if (int injected = InjectedFault(FaultOp::kCreate, host)) {
    return injected == ENOENT || injected == ENOTDIR ? kPathNotFound : OpenErrorToDos(injected);
  }
  // The new file is made nameless, locked, and only then given its name.
  std::size_t slash = host.rfind('/');
  std::string parent = slash == 0 ? "/" : host.substr(0, slash);
  int fd = open(parent.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (LockRange(fd, F_WRLCK, 0, 0) == kOk &&
        linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), AT_FDCWD, host.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      ResetText(f);
      f.fd = fd;
      f.writing = true;
      f.host_path = host;
      *created = true;
      return kOk;
    }
    close(fd);
  } else if (errno == ENOENT || errno == ENOTDIR) {
    return kPathNotFound;
  }
  // Where a nameless file cannot be made or named: made by name, at once
  // locked; only an appender that comes within that moment can write first.
  fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *created = true;
    return StartAppend(f, fd, host);
  }
  if (errno != EEXIST) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessDenied;
  return AppendText(f, dos_path);
}

bool AppendStartsLine(TextFile& f) {
  if (f.length_at_open <= 0) return true;
  char before = 0;
  return pread(f.fd, &before, 1, off_t(f.length_at_open - 1)) != 1 || before == '\n';
}

bool TextEof(TextFile& f) {
  if (f.fd < 0 || f.writing || f.at_eof_mark) return true;
  if (f.buffer.empty()) {
    bool eof = false;
    if (FillText(f, &eof) != kOk || eof) return true;
  }
  if (f.buffer[0] == kEofMark) {
    f.at_eof_mark = true;
    return true;
  }
  return false;
}

int ReadLine(TextFile& f, std::string* line) {
  line->clear();
  if (f.fd < 0) return kFileNotOpen;
  if (f.writing) return kFileNotOpenForInput;
  if (TextEof(f)) return kReadError;
  bool cr_pending = false;  // a CR is kept only when no LF follows it
  auto keep = [&](char ch) {
    if (line->size() < kMaxLine) line->push_back(ch);
  };
  for (;;) {
    std::size_t i = 0;
    for (; i < f.buffer.size(); ++i) {
      char ch = f.buffer[i];
      if (ch == '\n') {
        f.buffer.erase(0, i + 1);
        return kOk;
      }
      if (ch == kEofMark) {
        f.buffer.erase(0, i);
        f.at_eof_mark = true;
        return kOk;
      }
      if (cr_pending) keep('\r');
      cr_pending = ch == '\r';
      if (!cr_pending) keep(ch);
    }
    f.buffer.clear();
    bool eof = false;
    if (FillText(f, &eof) != kOk) return kReadError;
    if (eof) return kOk;
  }
}

int WriteText(TextFile& f, std::string_view text) {
  if (f.fd < 0) return kFileNotOpen;
  if (!f.writing) return kFileNotOpenForOutput;
  if (f.write_failed) return kWriteError;
  f.buffer.append(text);
  if (f.buffer.size() >= kTextBufferSize) return FlushText(f);
  return kOk;
}

int WriteLine(TextFile& f, std::string_view text) {
  int error = WriteText(f, text);
  if (error != kOk) return error;
  return WriteText(f, "\r\n");
}

int CloseText(TextFile& f) {
  if (f.fd < 0) return kFileNotOpen;
  int result = kOk;
  if (f.writing) {
    result = f.write_failed ? kWriteError : FlushText(f);
    if (result == kOk) result = DropRestOfTail(f);
  }
  close(f.fd);
  ResetText(f);
  return result;
}

void CloseUnwritten(TextFile& f) { (void)CloseText(f); }

PathKind KindOfPath(std::string_view dos_path) {
  std::string host;
  struct stat st;
  if (HostPathForFile(dos_path, &host) != kOk || stat(host.c_str(), &st) != 0) {
    return PathKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::kOrdinaryFile;
  return S_ISDIR(st.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

bool IsOrdinaryFile(const TextFile& f) { return f.fd >= 0 && IsRegular(f.fd); }

bool LastLineUnended(std::string_view dos_path) {
  std::string host;
  int fd = -1;
  if (HostPathForFile(dos_path, &host) != kOk || OpenHost(host, 0, Open::kExisting, false, &fd) != kOk) {
    return false;
  }
  // What an append would follow: the byte before its place of writing.
  std::string tail;
  const int64_t at = AppendPosition(fd, &tail);
  char before = '\n';
  if (at > 0 && pread(fd, &before, 1, off_t(at - 1)) != 1) before = '\n';
  close(fd);
  return before != '\n';
}

void IoCheck(int status) {
  if (status != kOk) RuntimeErrorHalt(status);
}

}  // namespace platform
