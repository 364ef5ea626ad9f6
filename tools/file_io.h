// Reading an archive and writing what comes out of it through open
// descriptors, for the extraction: an archive is read in large blocks at
// known offsets, and each member goes into a file that this program creates
// itself (never through a link, never over a file that is there).
// Every operation returns a DOS error number (platform/dos_error.h), 0 on
// success.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

#include "platform/host_fs.h"

namespace tools {

// A regular file opened for reading. A link in its place is not followed.
class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // kOk; kFileNotFound when path is missing or not a regular file.
  // may_release: the file is one of this program's own, whose start
  // ReleaseStart may give back.
  [[nodiscard]] int Open(const std::string& path, bool may_release = false);
  int64_t size() const { return size_; }
  // Reads up to count bytes from offset into buffer: the number read (0 at
  // the end of the file), or -1 on a read error.
  int64_t ReadAt(int64_t offset, void* buffer, std::size_t count);
  // Gives the disk space of the first length bytes back to the file system
  // while the rest is still to be read (the file keeps its size and reads
  // as zeros there), once more than a few megabytes are to be given back.
  // Where the file system cannot, nothing changes.
  void ReleaseStart(int64_t length);

 private:
  // Reads of at most kSmallRead bytes come from a window of kWindow bytes.
  static constexpr std::size_t kSmallRead = std::size_t(16) << 10;
  static constexpr std::size_t kWindow = std::size_t(128) << 10;
  int64_t Pread(int64_t offset, void* buffer, std::size_t count);

  int fd_ = -1;
  int64_t size_ = 0;
  std::string window_;  // the file's bytes from window_start_
  int64_t window_start_ = 0;
  // The start given back so far, in steps of at least kReleaseStep bytes.
  static constexpr int64_t kReleaseStep = int64_t(4) << 20;
  int64_t released_ = 0;
};

// Reads a FileReader's file in order from an offset up to an end, through a
// buffer of its own, so that a long file is read in a few large reads.
class SequentialReader {
 public:
  // REQUIRES: file stays open while this reader is used.
  SequentialReader(FileReader& file, int64_t offset, int64_t end);

  // The next byte without taking it, or -1 at the end (or after an error).
  int Peek() { return pos_ < buffer_.size() || Refill() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }
  // The next byte, or -1 at the end.
  int Get() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // The next count bytes into out: false when fewer are there.
  bool Read(void* out, std::size_t count);
  // Passes over count bytes: false when fewer are there.
  bool Skip(int64_t count);
  // Where the next byte is read from.
  int64_t offset() const { return buffer_start_ + int64_t(pos_); }
  // True when a read of the file failed (rather than ended).
  bool failed() const { return failed_; }

 private:
  bool Refill();

  FileReader& file_;
  int64_t end_;
  int64_t buffer_start_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A new file written from the start. Create makes it with mode (less the
// umask); it must not exist, and a link in its place is not followed.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();  // closes a file still open

  // kOk or kAccessDenied.
  [[nodiscard]] int Create(const std::string& path, int mode);
  // The same for the file name of dir: kOk; kFileExists when something of
  // that name is there (never replaced, never followed); kAccessDenied.
  // *id: which file was made.
  [[nodiscard]] int CreateIn(const platform::HostDir& dir, const std::string& name, int mode,
                             platform::HostFileId* id);
  // Writes all count bytes: kOk or kWriteError (disk full).
  [[nodiscard]] int Write(const void* data, std::size_t count);
  // kOk, or kWriteError when what was written did not reach the disk.
  [[nodiscard]] int Close();
  int64_t written() const { return written_; }

 private:
  int fd_ = -1;
  int64_t written_ = 0;
};

// A directory of this program's own, readable by this user only, removed
// with everything in it when the object goes.
class PrivateDir {
 public:
  PrivateDir() = default;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir();

  // Makes it below parent, named prefix and six random characters: kOk or
  // kAccessDenied.
  [[nodiscard]] int Make(const std::string& parent, const std::string& prefix);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The CRC-32 of ZIP and ARJ, and the CRC-16 of LZH, ARC and ZOO (reflected,
// polynomial A001 hex, starting from 0), continued from crc over data.
uint32_t Crc32Update(uint32_t crc, const void* data, std::size_t size);
uint16_t Crc16Update(uint16_t crc, const void* data, std::size_t size);

}  // namespace tools
