// Owned files: flock on the open file for ownership, an unnamed file linked
// under its name once written and locked, so nobody sees it half made.

#include "platform/owned_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/fault_hook.h"

namespace platform {
namespace {

constexpr std::size_t kMostContent = 65536;

bool WriteAllAt(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = pwrite(fd, content.data() + done, content.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// True when fd is still the file at host (not removed, not replaced).
bool StillNamed(int fd, const std::string& host) {
  struct stat open_st, named_st;
  return fstat(fd, &open_st) == 0 && open_st.st_nlink > 0 && lstat(host.c_str(), &named_st) == 0 &&
         open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

int HostPathOf(std::string_view dos_path, std::string* host) {
  int error = HostPath(dos_path, host);
  return error == kInvalidDrive ? kPathNotFound : error;
}

}  // namespace

int CreateOwnedFile(OwnedFile& f, std::string_view dos_path, std::string_view content) {
  std::string host;
  int error = HostPathToChange(dos_path, &host);
  if (error == kInvalidDrive) error = kPathNotFound;
  if (error != kOk) return error;
  if (InjectedFault(FaultOp::kCreate, host) != 0) return kAccessDenied;
  const std::string dir = host.substr(0, host.rfind('/') == 0 ? 1 : host.rfind('/'));
  // Unnamed until written and locked; a file system without unnamed files
  // gets the file made under its name, locked at once.
  bool unnamed = true;
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return kPathNotFound;
    unnamed = false;
    fd = open(host.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ENOENT ? kPathNotFound : kAccessDenied;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (!unnamed) unlink(host.c_str());
    close(fd);
    return kAccessDenied;
  }
  const bool written =
      InjectedFault(FaultOp::kWrite, host) == 0 && WriteAllAt(fd, content) && fdatasync(fd) == 0;
  if (!written) {
    if (!unnamed) unlink(host.c_str());
    close(fd);
    return kWriteError;
  }
  if (unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int link_error = errno;
      close(fd);
      return link_error == ENOSPC ? kWriteError : kAccessDenied;
    }
  }
  f.fd = fd;
  f.host_path = host;
  return kOk;
}

int TakeOverOwnedFile(OwnedFile& f, std::string_view dos_path, std::string* content) {
  content->clear();
  std::string host;
  int error = HostPathOf(dos_path, &host);
  if (error != kOk) return error == kPathNotFound ? kFileNotFound : error;
  int fd = open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kFileNotFound : kAccessDenied;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return kAccessDenied;
  }
  // Another process may have taken it over and removed it meanwhile.
  if (!StillNamed(fd, host)) {
    close(fd);
    return kFileNotFound;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || content->size() + std::size_t(n) > kMostContent) break;
    content->append(buffer, std::size_t(n));
  }
  f.fd = fd;
  f.host_path = host;
  return kOk;
}

int RewriteOwnedFile(OwnedFile& f, std::string_view content) {
  if (f.fd < 0) return kFileNotOpen;
  // One write from the start: a content as long as the old one replaces it
  // whole, also for whoever reads it after this process is killed.
  if (InjectedFault(FaultOp::kWrite, f.host_path) != 0 || !WriteAllAt(f.fd, content) ||
      ftruncate(f.fd, off_t(content.size())) != 0 || fdatasync(f.fd) != 0) {
    return kWriteError;
  }
  return kOk;
}

int RemoveOwnedFile(OwnedFile& f) {
  if (f.fd < 0) return kFileNotOpen;
  int result = kOk;
  if (StillNamed(f.fd, f.host_path) && unlink(f.host_path.c_str()) != 0 && errno != ENOENT) {
    result = kAccessDenied;
  }
  close(f.fd);
  f.fd = -1;
  return result;
}

int CloseOwnedFile(OwnedFile& f) {
  if (f.fd < 0) return kFileNotOpen;
  close(f.fd);
  f.fd = -1;
  return kOk;
}

}  // namespace platform
