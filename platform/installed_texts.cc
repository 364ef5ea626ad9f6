/*
 * Locates the directory of the installed texts and copies a host file to a DOS path that does not
 * exist yet. The search starts from an environment setting or the running program's own location.
 * The copy maps its target through the drives, creates it exclusively and removes it again if a
 * later step fails.
 */
#include "platform/installed_texts.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace platform {

namespace {

std::string ProgramDirectory() {
  std::vector<char> buf(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  const std::string exe(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 is taken as failure too, or the loop could spin without progress.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string InstalledTextsDir() {
  if (const char* set = std::getenv("KELVORN_TEXTS"); set != nullptr && *set != '\0') {
    // A setting that is no directory gives "" at once, without trying the program's own location.
    return HostIsDirectory(set) ? std::string(set) : "";
  }
  const std::string own = ProgramDirectory();
  if (own.empty()) return "";
  for (const std::string& dir : {own + "/../share/kelvorn/texts", own + "/texts"}) {
    if (HostIsDirectory(dir)) return dir;
  }
  return "";
}

int CopyHostFileToNew(const std::string& host_path, std::string_view dos_path) {
  std::string target;
  if (const int error = HostPathToChange(dos_path, &target); error != kOk) {
    return error == kAccessDenied ? error : kPathNotFound;
  }
  const int in = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return kFileNotFound;
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    // Saved first, as close may change errno.
    const int error = errno;
    close(in);
    return error == EEXIST ? kAccessDenied : (error == ENOENT ? kPathNotFound : kAccessDenied);
  }
  int status = kOk;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = kReadError;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      status = kWriteError;
      break;
    }
  }
  close(in);
  // close can report a write error that was held back; an earlier error is kept.
  if (close(out) != 0 && status == kOk) status = kWriteError;
  // Only a file created by this call gets here, so nothing that existed before is removed.
  if (status != kOk) unlink(target.c_str());
  return status;
}

}  // namespace platform
