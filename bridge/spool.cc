#include "bridge/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/fault_hook.h"

namespace bridge {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string FileName(std::string_view base, std::string_view extension) {
  return std::string(base) + "." + std::string(extension);
}

std::string NodeBase(int node) { return "NODE" + std::to_string(node); }

std::string OpenSpoolDir(const std::string& host, SpoolDir* dir) {
  CloseSpoolDir(dir);
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno(host);
  dir->fd = fd;
  dir->host = host;
  return "";
}

void CloseSpoolDir(SpoolDir* dir) {
  if (dir->fd >= 0) close(dir->fd);
  dir->fd = -1;
}

bool SpoolReplaced(const SpoolDir& dir) {
  struct stat held, named;
  if (fstat(dir.fd, &held) != 0 || held.st_nlink == 0) return true;
  if (stat(dir.host.c_str(), &named) != 0) return true;
  return held.st_dev != named.st_dev || held.st_ino != named.st_ino;
}

std::string ScanSpool(const SpoolDir& dir, std::map<std::string, NodeFiles>* nodes) {
  nodes->clear();
  // A directory stream of its own, from the start, each time.
  const int fd = openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    std::string error = Errno(dir.host);
    if (fd >= 0) close(fd);
    return error;
  }
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string upper = Upper(name);
    std::size_t dot = upper.find('.');
    // NODE and one to four characters, a dot and the extension.
    if (dot == std::string::npos || dot < 5 || dot > 8 || upper.compare(0, 4, "NODE") != 0) {
      continue;
    }
    const std::string base = upper.substr(0, dot);
    const std::string extension = upper.substr(dot + 1);
    std::string NodeFiles::*slot = nullptr;
    if (extension == "TMP") slot = &NodeFiles::tmp;
    if (extension == "REQ") slot = &NodeFiles::req;
    if (extension == "WRK") slot = &NodeFiles::wrk;
    if (extension == "RUN") slot = &NodeFiles::run;
    if (extension == "NEW") slot = &NodeFiles::fresh_answer;
    if (extension == "BAT") slot = &NodeFiles::answer;
    if (slot != nullptr) (*nodes)[base].*slot = name;
    errno = 0;
  }
  const int read_error = errno;
  closedir(d);
  if (read_error != 0) return dir.host + ": " + std::strerror(read_error);
  return "";
}

Step NextStep(const NodeFiles& files) {
  if (!files.wrk.empty()) {
    if (files.run.empty()) return Step::kProcess;
    return files.answer.empty() ? Step::kUnfinished : Step::kAnswered;
  }
  if (!files.run.empty()) return Step::kDropRunMarker;
  if (!files.req.empty()) return Step::kClaim;
  return Step::kNone;
}

void SyncDirectory(const SpoolDir& dir) {
  // A file system that cannot flush a directory (some network shares) has
  // made the change visible all the same; nothing better can be done.
  (void)fsync(dir.fd);
}

std::string WriteFileAtomically(const SpoolDir& dir, const std::string& name,
                                const std::string& temp_name, std::string_view bytes) {
  const std::string temp = dir.host + "/" + temp_name;
  const std::string target = dir.host + "/" + name;
  auto failed = [&](int error, const std::string& path) {
    unlinkat(dir.fd, temp_name.c_str(), 0);
    return path + ": " + std::strerror(error);
  };
  if (int fault = platform::InjectedFault(platform::FaultOp::kCreate, temp); fault != 0) {
    return failed(fault, temp);
  }
  int fd = openat(dir.fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0644);
  if (fd < 0) return Errno(temp);
  int fault = platform::InjectedFault(platform::FaultOp::kWrite, temp);
  if (fault != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
    const int error = fault != 0 ? fault : errno;
    close(fd);
    return failed(error, temp);
  }
  if (close(fd) != 0) return failed(errno, temp);
  fault = platform::InjectedFault(platform::FaultOp::kRename, temp, target);
  if (fault != 0 || renameat(dir.fd, temp_name.c_str(), dir.fd, name.c_str()) != 0) {
    return failed(fault != 0 ? fault : errno, target);
  }
  SyncDirectory(dir);
  return "";
}

std::string RenameInSpool(const SpoolDir& dir, const std::string& from, const std::string& to,
                          bool* gone) {
  *gone = false;
  if (renameat(dir.fd, from.c_str(), dir.fd, to.c_str()) != 0) {
    *gone = errno == ENOENT;
    return Errno(dir.host + "/" + from);
  }
  return "";
}

std::string RemoveFromSpool(const SpoolDir& dir, const std::string& name) {
  if (unlinkat(dir.fd, name.c_str(), 0) != 0 && errno != ENOENT) return Errno(dir.host + "/" + name);
  return "";
}

std::string ReadSmallFile(const SpoolDir& dir, const std::string& name, std::size_t limit,
                          std::string* bytes) {
  const std::string path = dir.host + "/" + name;
  int fd = openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Errno(path);
  bytes->clear();
  char buffer[4096];
  while (bytes->size() <= limit) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = Errno(path);
      close(fd);
      return error;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (bytes->size() > limit) bytes->resize(limit + 1);
  return "";
}

long long ProcessStartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  // The command name in parentheses may hold blanks; the fields after it
  // are plain numbers, the start time the 20th of them.
  std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close_paren + 1));
  std::string field;
  for (int i = 0; i < 20; ++i) {
    if (!(fields >> field)) return -1;
    // The first field is the state: a process that has ended but is not
    // reaped yet (Z) or is being removed (X) is not running.
    if (i == 0 && (field == "Z" || field == "X")) return -1;
  }
  try {
    return std::stoll(field);
  } catch (...) {
    return -1;
  }
}

std::string RunMarkerText(int pid) {
  return std::to_string(pid) + " " + std::to_string(ProcessStartTime(pid)) + "\n";
}

bool RunMarkerProcessAlive(std::string_view marker) {
  std::istringstream in{std::string(marker)};
  long long pid = 0, start = 0;
  if (!(in >> pid >> start) || pid <= 0 || start < 0) return false;
  return ProcessStartTime(static_cast<int>(pid)) == start;
}

int LockSpool(const SpoolDir& dir, std::string* error) {
  const std::string path = dir.host + "/KVBRIDGE.LCK";
  int fd = openat(dir.fd, "KVBRIDGE.LCK", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Errno(path);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? dir.host + ": another kelvbridge serves this spool"
                                  : Errno(path);
    close(fd);
    return -1;
  }
  return fd;
}

bool LockStillInPlace(const SpoolDir& dir, int lock) {
  struct stat held, named;
  if (fstat(lock, &held) != 0 || fstatat(dir.fd, "KVBRIDGE.LCK", &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace bridge
