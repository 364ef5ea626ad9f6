#include "tools/file_io.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

#include <array>

#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace tools {

FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

int FileReader::Open(const std::string& path, bool may_release) {
  int fd = open(path.c_str(), (may_release ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return platform::kFileNotFound;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return platform::kFileNotFound;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  size_ = st.st_size;
  return platform::kOk;
}

int64_t FileReader::ReadAt(int64_t offset, void* buffer, std::size_t count) {
  if (fd_ < 0 || offset < 0) return -1;
  // Small reads, such as a header and then the data of a small member just
  // after it, are served from one window read ahead, not a read each.
  if (count <= kSmallRead && offset < size_) {
    const int64_t window_end = window_start_ + int64_t(window_.size());
    if (offset < window_start_ || offset + int64_t(count) > window_end) {
      window_.resize(std::size_t(std::min<int64_t>(int64_t(kWindow), size_ - offset)));
      const int64_t n = Pread(offset, window_.data(), window_.size());
      if (n < 0) {
        window_.clear();
        return -1;
      }
      window_.resize(std::size_t(n));
      window_start_ = offset;
    }
    const std::size_t n =
        std::size_t(std::min<int64_t>(int64_t(count), window_start_ + int64_t(window_.size()) - offset));
    std::memcpy(buffer, window_.data() + (offset - window_start_), n);
    return int64_t(n);
  }
  return Pread(offset, buffer, count);
}

int64_t FileReader::Pread(int64_t offset, void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += std::size_t(n);
  }
  return int64_t(done);
}

void FileReader::ReleaseStart(int64_t length) {
  // Given back in steps, not at every small member: what is held beyond
  // the part still to be read stays below one step.
  if (fd_ < 0 || length - released_ < kReleaseStep) return;
  // Best effort: without hole punching the space comes back when the file is removed.
  (void)fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, length);
  released_ = length;
}

namespace {
constexpr std::size_t kReadBlock = std::size_t(256) << 10;
}  // namespace

SequentialReader::SequentialReader(FileReader& file, int64_t offset, int64_t end)
    : file_(file), end_(std::min(end, file.size())), buffer_start_(offset) {}

bool SequentialReader::Refill() {
  buffer_start_ += int64_t(pos_);
  pos_ = 0;
  buffer_.clear();
  if (failed_ || buffer_start_ >= end_) return false;
  buffer_.resize(std::size_t(std::min<int64_t>(int64_t(kReadBlock), end_ - buffer_start_)));
  int64_t n = file_.ReadAt(buffer_start_, buffer_.data(), buffer_.size());
  if (n <= 0) {
    failed_ = n < 0;
    buffer_.clear();
    return false;
  }
  buffer_.resize(std::size_t(n));
  return true;
}

bool SequentialReader::Read(void* out, std::size_t count) {
  char* to = static_cast<char*>(out);
  while (count > 0) {
    if (pos_ >= buffer_.size() && !Refill()) return false;
    std::size_t n = std::min(count, buffer_.size() - pos_);
    std::memcpy(to, buffer_.data() + pos_, n);
    to += n;
    pos_ += n;
    count -= n;
  }
  return true;
}

bool SequentialReader::Skip(int64_t count) {
  if (count < 0) return false;
  int64_t in_buffer = int64_t(buffer_.size() - pos_);
  if (count <= in_buffer) {
    pos_ += std::size_t(count);
    return true;
  }
  int64_t target = offset() + count;
  if (target > end_) return false;
  buffer_start_ = target;
  pos_ = 0;
  buffer_.clear();
  return true;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) close(fd_);
}

int FileWriter::Create(const std::string& path, int mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return platform::kAccessDenied;
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  written_ = 0;
  return platform::kOk;
}

int FileWriter::CreateIn(const platform::HostDir& dir, const std::string& name, int mode,
                         platform::HostFileId* id) {
  bool exists = false;
  int fd = dir.CreateNew(name, mode, &exists);
  if (fd < 0) return exists ? platform::kFileExists : platform::kAccessDenied;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    (void)dir.Remove(name);
    return platform::kAccessDenied;
  }
  *id = {uint64_t(st.st_dev), uint64_t(st.st_ino), 0};
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  written_ = 0;
  return platform::kOk;
}

int FileWriter::Write(const void* data, std::size_t count) {
  if (fd_ < 0) return platform::kWriteError;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, static_cast<const char*>(data) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return platform::kWriteError;
    done += std::size_t(n);
  }
  written_ += int64_t(count);
  return platform::kOk;
}

int FileWriter::Close() {
  if (fd_ < 0) return platform::kOk;
  int result = close(fd_);
  fd_ = -1;
  return result == 0 ? platform::kOk : platform::kWriteError;
}

PrivateDir::~PrivateDir() {
  // A directory left by a failed removal is dead once we end: the next
  // private directory made beside it sweeps it.
  if (!path_.empty()) (void)platform::HostRemoveTree(path_);
}

int PrivateDir::Make(const std::string& parent, const std::string& prefix) {
  return platform::HostMakePrivateDir(parent, prefix, &path_);
}

uint32_t Crc32Update(uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    uInt n = uInt(std::min<std::size_t>(size, std::size_t(1) << 30));
    crc = uint32_t(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

uint16_t Crc16Update(uint16_t crc, const void* data, std::size_t size) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t v = uint16_t(i);
      for (int b = 0; b < 8; ++b) v = uint16_t((v & 1) ? (v >> 1) ^ 0xA001 : v >> 1);
      t[i] = v;
    }
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) crc = uint16_t((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

}  // namespace tools
