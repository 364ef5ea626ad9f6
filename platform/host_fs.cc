// Host file-system operations for the stand-ins: lstat-based, link-safe.

#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"

namespace platform {
namespace {

HostKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return HostKind::kRegular;
  if (S_ISDIR(mode)) return HostKind::kDirectory;
  if (S_ISLNK(mode)) return HostKind::kLink;
  return HostKind::kOther;
}

int RenameErrorToDos(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case EXDEV: return kNotSameDevice;
    default: return kAccessDenied;
  }
}

// Removes the entry name of the directory dir_fd and all below it.
bool RemoveAt(int dir_fd, const char* name, int depth) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
  if (depth > 256) return false;
  fchmodat(dir_fd, name, 0700, 0);
  int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    ok = RemoveAt(fd, e->d_name, depth + 1) && ok;
  }
  closedir(dir);
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 && ok;
}

// The lock file of a private directory, and the private directories this
// process owns, each with the descriptor that holds its lock.
constexpr const char* kOwnerFile = ".owner";

std::map<std::string, int>& OwnedPrivateDirs() {
  static std::map<std::string, int> owned;
  return owned;
}

// A private directory's name: "kv", lower-case letters and six random
// letters or digits, nothing else (an extracted member's name is upper case).
bool IsPrivateDirName(std::string_view name) {
  if (name.size() < 8 || name.size() > 16 || name.substr(0, 2) != "kv") return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// True when path still names the file open as fd: a lock taken on a file
// that its last holder removed meanwhile locks nothing.
bool StillNamed(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

HostKind HostLstatKind(const std::string& path, int64_t* size) {
  struct stat st;
  if (size != nullptr) *size = 0;
  if (lstat(path.c_str(), &st) != 0) return HostKind::kMissing;
  HostKind kind = KindOf(st.st_mode);
  if (size != nullptr && kind == HostKind::kRegular) *size = st.st_size;
  return kind;
}

int HostFileVersion(const std::string& path, std::string* version) {
  version->clear();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kFileNotFound;
  *version = std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
             std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_ctim.tv_sec) + "." +
             std::to_string(st.st_ctim.tv_nsec);
  return kOk;
}

bool HostIsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The entries of dir but . and ..; with sizes, each is looked at (a regular
// file's size is known); without, the kind is the one the listing tells,
// looked at only where the file system tells none.
int ListDirectory(const std::string& dir, bool sizes, std::vector<HostEntry>* entries) {
  entries->clear();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kPathNotFound;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return kPathNotFound;
  }
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    HostEntry entry;
    entry.name = std::string(name);
    const unsigned type = sizes ? unsigned{DT_UNKNOWN} : unsigned{e->d_type};
    switch (type) {
      case DT_REG: entry.kind = HostKind::kRegular; break;
      case DT_DIR: entry.kind = HostKind::kDirectory; break;
      case DT_LNK: entry.kind = HostKind::kLink; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          entry.kind = KindOf(st.st_mode);
          if (sizes && entry.kind == HostKind::kRegular) entry.size = st.st_size;
        }
        break;
      }
      default: entry.kind = HostKind::kOther; break;
    }
    entries->push_back(std::move(entry));
  }
  closedir(d);
  return kOk;
}

}  // namespace

int HostListDirectory(const std::string& dir, std::vector<HostEntry>* entries) {
  return ListDirectory(dir, true, entries);
}

int HostMakePrivateDir(const std::string& parent, std::string_view prefix, std::string* made) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (parent.empty()) return kAccessDenied;  // no temporary directory to be had
  HostRemoveDeadPrivateDirs(parent);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/" + std::string(prefix);
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    if (mkdir(path.c_str(), 0700) != 0) {
      if (errno != EEXIST) return kAccessDenied;
      continue;
    }
    // Until its .owner is locked, another process's sweep may take the new
    // directory away as dead; then the next name is tried.
    const std::string owner = path + "/" + kOwnerFile;
    int fd = open(owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      rmdir(path.c_str());
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(fd, owner)) {
      close(fd);  // a sweep holds it and removes the directory
      continue;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    ssize_t ignored = write(fd, pid.data(), pid.size());  // for the SysOp only
    (void)ignored;
    OwnedPrivateDirs()[path] = fd;
    *made = path;
    return kOk;
  }
  return kAccessDenied;
}

int HostRemoveDeadPrivateDirs(const std::string& parent) {
  std::vector<HostEntry> entries;
  if (HostListDirectory(parent, &entries) != kOk) return 0;
  int removed = 0;
  for (const HostEntry& e : entries) {
    if (e.kind != HostKind::kDirectory || !IsPrivateDirName(e.name)) continue;
    const std::string path = parent + "/" + e.name;
    if (OwnedPrivateDirs().count(path) != 0) continue;
    const std::string owner = path + "/" + kOwnerFile;
    int fd = open(owner.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // Never locked: only an empty one is its owner's, dead or just making it.
      if (errno == ENOENT && rmdir(path.c_str()) == 0) ++removed;
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, owner) &&
        RemoveAt(AT_FDCWD, path.c_str(), 0)) {
      ++removed;
    }
    close(fd);
  }
  return removed;
}

std::string HostSharedTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/' && HostIsDirectory(tmp)) return tmp;
  return "/tmp";
}

std::string HostTempDir() {
  const uid_t user = getuid();
  const std::string own = HostSharedTempDir() + "/kelvorn-" + std::to_string(user);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    HostDiagnostic("cannot make " + own + ": " + std::strerror(errno) + "; no temporary files");
    return "";
  }
  // Another local user may have made it first, or put a link in its place:
  // then it is not ours to work in, and nothing is put there.
  struct stat st;
  if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user ||
      (st.st_mode & 077) != 0) {
    HostDiagnostic(own + " is not this user's own directory (mode 0700): no temporary files");
    return "";
  }
  return own;
}

namespace {

// Renames from (in the directory from_dir) to to (in to_dir), which must
// not exist. kOk or the DOS error.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
  if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return kOk;
  if (errno != EINVAL) return RenameErrorToDos(errno);
  // No atomic no-replace rename here: a hard link is just as exclusive.
  if (linkat(from_dir, from, to_dir, to, 0) != 0) return RenameErrorToDos(errno);
  unlinkat(from_dir, from, 0);
  return kOk;
}

}  // namespace

int HostRenameNoReplace(const std::string& from, const std::string& to) {
  if (int injected = InjectedFault(FaultOp::kRename, from, to)) return RenameErrorToDos(injected);
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int HostRenameReplace(const std::string& from, const std::string& to) {
  if (int injected = InjectedFault(FaultOp::kRename, from, to)) return RenameErrorToDos(injected);
  if (rename(from.c_str(), to.c_str()) == 0) return kOk;
  return RenameErrorToDos(errno);
}

int HostRemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return kOk;
  return errno == ENOENT ? kFileNotFound : kAccessDenied;
}

int HostRemoveTree(const std::string& path) {
  bool removed = RemoveAt(AT_FDCWD, path.c_str(), 0);
  std::map<std::string, int>& owned = OwnedPrivateDirs();
  for (auto it = owned.begin(); it != owned.end();) {
    if (it->first == path || it->first.rfind(path + "/", 0) == 0) {
      close(it->second);
      it = owned.erase(it);
    } else {
      ++it;
    }
  }
  return removed ? kOk : kAccessDenied;
}

int HostCopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return kFileNotFound;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return kFileNotFound;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return kAccessDenied;
  }
  char buf[65536];
  int result = kOk;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = kReadError;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        result = kWriteError;
        break;
      }
      done += w;
    }
    if (result != kOk) break;
  }
  close(in);
  if (close(out) != 0 && result == kOk) result = kWriteError;
  if (result != kOk) unlink(to.c_str());
  return result;
}

int HostMakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 ? kOk : kAccessDenied;
}

int HostLinkFile(const std::string& from, const std::string& to) {
  struct stat before, made;
  if (lstat(from.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return kFileNotFound;
  // linkat without AT_SYMLINK_FOLLOW names a link itself, never its target:
  // what was made is checked to be the regular file that was looked at.
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    return errno == EXDEV ? kNotSameDevice : errno == ENOENT ? kFileNotFound : kAccessDenied;
  }
  if (lstat(to.c_str(), &made) != 0 || !S_ISREG(made.st_mode) || made.st_ino != before.st_ino ||
      made.st_dev != before.st_dev) {
    unlink(to.c_str());
    return kFileNotFound;
  }
  return kOk;
}

int HostCopyPermissions(const std::string& from, const std::string& to) {
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return kAccessDenied;
  return chmod(to.c_str(), st.st_mode & 07777) == 0 ? kOk : kAccessDenied;
}

HostReader::~HostReader() {
  if (fd_ >= 0) close(fd_);
}

int HostReader::Open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd_);
    fd_ = -1;
  }
  size_ = fd_ >= 0 ? int64_t(st.st_size) : 0;
  return fd_ >= 0 ? kOk : kFileNotFound;
}

int HostReader::ReadAt(int64_t offset, std::size_t n, std::string* data) const {
  // The buffer starts at what the file held at Open (and a byte more, to see
  // its end) and grows only for a file that has grown since: a large n on a
  // small file costs no clearing of memory that is never read into.
  const int64_t left = size_ > offset ? size_ - offset : 0;
  data->resize(std::min<std::size_t>(n, static_cast<std::size_t>(left) + 1));
  std::size_t got = 0;
  while (got < n) {
    if (got == data->size()) data->resize(std::min(n, 2 * data->size() + 4096));
    ssize_t r = pread(fd_, data->data() + got, data->size() - got, off_t(offset + int64_t(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      data->clear();
      return kReadError;
    }
    if (r == 0) break;
    got += std::size_t(r);
  }
  data->resize(got);
  return kOk;
}

std::string HostReader::ProcPath() const {
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
}

int HostReadFile(const std::string& path, int64_t limit, std::string* data) {
  data->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kFileNotFound;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kFileNotFound;
  }
  char buf[65536];
  int result = kOk;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = kReadError;
      break;
    }
    if (n == 0) break;
    if (int64_t(data->size()) + n > limit) {
      result = kReadError;
      break;
    }
    data->append(buf, std::size_t(n));
  }
  close(fd);
  return result;
}

int HostWriteNewFile(const std::string& path, std::string_view data) {
  if (InjectedFault(FaultOp::kCreate, path) != 0) return kAccessDenied;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kAccessDenied;
  const char* p = data.data();
  std::size_t left = data.size();
  bool ok = true;
  if (InjectedFault(FaultOp::kWrite, path) != 0) {
    left = 0;
    ok = false;
  }
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= std::size_t(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(path.c_str());
    return kWriteError;
  }
  return kOk;
}

HostDir::~HostDir() {
  if (fd_ >= 0) close(fd_);
}

int HostDir::Open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  path_ = fd_ >= 0 ? path : "";
  return fd_ >= 0 ? kOk : kPathNotFound;
}

std::string HostDir::PathOf(const std::string& name) const {
  return path_ == "/" ? "/" + name : path_ + "/" + name;
}

HostKind HostDir::Stat(const std::string& name, HostFileId* id) const {
  struct stat st;
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return HostKind::kMissing;
  if (id != nullptr) {
    *id = S_ISREG(st.st_mode) ? HostFileId{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size)}
                              : HostFileId{};
  }
  return KindOf(st.st_mode);
}

int HostDir::CreateNew(const std::string& name, int mode, bool* exists) const {
  *exists = false;
  int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) *exists = errno == EEXIST || errno == ELOOP;
  return fd;
}

int HostDir::Remove(const std::string& name) const {
  if (unlinkat(fd_, name.c_str(), 0) == 0) return kOk;
  return errno == ENOENT ? kFileNotFound : kAccessDenied;
}

int HostDir::MakeDir(const std::string& name) const {
  return mkdirat(fd_, name.c_str(), 0700) == 0 ? kOk : kAccessDenied;
}

int HostDir::LinkInto(const std::string& name, const HostFileId& expected, const HostDir& to,
                      const std::string& to_name) const {
  // linkat without AT_SYMLINK_FOLLOW names a link itself, never its target:
  // what was made is checked to be the regular file that was looked at.
  if (linkat(fd_, name.c_str(), to.fd_, to_name.c_str(), 0) != 0) {
    return errno == EXDEV ? kNotSameDevice : errno == ENOENT ? kFileNotFound : kAccessDenied;
  }
  struct stat made;
  if (fstatat(to.fd_, to_name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(made.st_mode) ||
      uint64_t(made.st_ino) != expected.inode || uint64_t(made.st_dev) != expected.device) {
    unlinkat(to.fd_, to_name.c_str(), 0);
    return kFileNotFound;
  }
  return kOk;
}

int HostDir::RenameInto(const std::string& name, const HostDir& to, const std::string& to_name) const {
  if (int injected = InjectedFault(FaultOp::kRename, PathOf(name), to.PathOf(to_name))) {
    return RenameErrorToDos(injected);
  }
  return RenameNoReplaceAt(fd_, name.c_str(), to.fd_, to_name.c_str());
}

namespace {

// HostFileVersion's text of st.
std::string VersionText(const struct stat& st) {
  return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
         std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

// Whether a and b are one version of one file (what VersionText holds).
bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A file's times come from a clock that may lag the real one by a tick
// (10 ms at the coarsest kernel setting): a change this close to a read
// may leave the times the read saw.
constexpr int64_t kCoarseClockNs = 20 * 1000000;

}  // namespace

int HostReadWholeFile(const std::string& path, int64_t limit,
                      const std::function<void(std::string_view)>& take, int64_t* size,
                      std::string* version) {
  if (version != nullptr) version->clear();
  *size = 0;
  struct timespec began;
  clock_gettime(CLOCK_REALTIME, &began);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return kFileNotFound;
  struct stat before;
  if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    close(fd);
    return kFileNotFound;
  }
  *size = before.st_size;
  int result = kOk;
  if (before.st_size <= limit) {
    const std::size_t block = std::size_t(std::clamp<int64_t>(before.st_size, 1, 1 << 20));
    std::unique_ptr<char[]> buffer(new char[block]);
    int64_t at = 0;
    while (at < before.st_size) {
      const ssize_t n =
          read(fd, buffer.get(), std::size_t(std::min<int64_t>(int64_t(block), before.st_size - at)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // an error, or the file ended early: it was cut meanwhile
        result = kReadError;
        break;
      }
      take(std::string_view(buffer.get(), std::size_t(n)));
      at += n;
    }
    // The same version after the last byte: nothing was written meanwhile,
    // and the file is no longer than the bytes read.
    struct stat after;
    if (result == kOk && (fstat(fd, &after) != 0 || !SameVersion(after, before))) {
      result = kReadError;
    }
  }
  close(fd);
  if (result != kOk) return result;
  // Any change moves the status change time, which no program can set.
  if (version != nullptr && Nanoseconds(before.st_ctim) + kCoarseClockNs < Nanoseconds(began)) {
    *version = VersionText(before);
  }
  return kOk;
}

int HostListDirectoryKinds(const std::string& dir, std::vector<HostEntry>* entries) {
  return ListDirectory(dir, false, entries);
}

}  // namespace platform
