// Directory locks over flock on a lock file beside the directory, and the
// DOS side of the private-directory sweep.

#include "platform/dir_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"
#include "platform/process.h"

namespace platform {
namespace {

// The lock files this process holds, by host path, with their descriptors.
std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> held;
  return held;
}

// The host path of dos_dir's lock file. Mapped as a DOS name of its own, so
// every node finds the same file whatever letter case it was made in.
int LockFilePath(std::string_view dos_dir, std::string* host) {
  std::string dir(dos_dir);
  while (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  return HostPath(dir + ".LCK", host);
}

bool StillNamed(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

int TryLockDir(std::string_view dos_dir) {
  std::string host;
  int error = LockFilePath(dos_dir, &host);
  if (error != kOk) return error;
  // The lock file is made beside the directory: not on a read-only drive.
  if (std::string unused; HostPathToChange(std::string(dos_dir) + ".LCK", &unused) != kOk) {
    return kAccessDenied;
  }
  if (HeldLocks().count(host) != 0) return kOk;
  // A holder removes the file before it lets go; a lock taken on a file
  // removed meanwhile is worth nothing, and the open is tried again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessDenied;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return kAccessDenied;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int lock_error = errno;
      close(fd);
      return lock_error == EWOULDBLOCK ? kLockViolation : kAccessDenied;
    }
    if (!StillNamed(fd, host)) {
      close(fd);
      continue;
    }
    // Hidden and system, so that DOS's directory listings and the trash
    // lists pass it by; the holder's process number for the SysOp.
    (void)fsetxattr(fd, "user.DOSATTRIB", "0x6", 3, 0);
    const std::string pid = std::to_string(getpid()) + "\r\n";
    if (ftruncate(fd, 0) == 0) {
      ssize_t ignored = pwrite(fd, pid.data(), pid.size(), 0);
      (void)ignored;
    }
    static const bool handler_added = [] {
      AddExitHandler(UnlockAllDirs);
      return true;
    }();
    (void)handler_added;
    HeldLocks()[host] = fd;
    return kOk;
  }
  return kLockViolation;
}

bool HoldsDirLock(std::string_view dos_dir) {
  std::string host;
  return LockFilePath(dos_dir, &host) == kOk && HeldLocks().count(host) != 0;
}

void UnlockDir(std::string_view dos_dir) {
  std::string host;
  if (LockFilePath(dos_dir, &host) != kOk) return;
  auto it = HeldLocks().find(host);
  if (it == HeldLocks().end()) return;
  unlink(host.c_str());
  close(it->second);
  HeldLocks().erase(it);
}

void UnlockAllDirs() {
  for (const auto& [path, fd] : HeldLocks()) {
    unlink(path.c_str());
    close(fd);
  }
  HeldLocks().clear();
}

int RemoveDeadPrivateDirs(std::string_view dos_dir) {
  std::string host;
  if (HostPath(dos_dir, &host) != kOk) return 0;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return HostRemoveDeadPrivateDirs(host);
}

}  // namespace platform
