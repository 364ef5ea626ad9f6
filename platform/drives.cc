// Drives and paths: the drive table, the current drive and directories, and
// the case-insensitive walk from a DOS path to a host path.

#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;

struct Drive {
  std::string root;       // host directory, "" when unmapped; no trailing '/'
  Names root_names;       // root split into its names, for prefix matching
  Names real_root_names;  // the same for the root with its links resolved
  Names cwd;              // current directory below the root, as names
  bool read_only = false;  // the stand-ins' own Z:, which no mapping named
};

struct DriveTable {
  bool initialised = false;
  std::array<Drive, 26> drive;
  int current = 26;  // 1 = A: .. 26 = Z:
};

DriveTable& Table() {
  static DriveTable table;
  if (!table.initialised) {
    table.initialised = true;
    InitDrivesFromEnvironment();
  }
  return table;
}

// Splits a host path at '/' and resolves "." and ".." lexically.
Names SplitHost(std::string_view path) {
  Names names;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view name = path.substr(i, j - i);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    i = j + 1;
  }
  return names;
}

std::string JoinHost(const Names& names) {
  std::string path;
  for (const std::string& n : names) path += "/" + n;
  return path.empty() ? "/" : path;
}

std::string HostCwd() {
  std::vector<char> buf(PATH_MAX);
  if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
  return buf.data();
}

int DriveIndex(char letter) {
  char u = UpperAscii(letter);
  return (u >= 'A' && u <= 'Z') ? u - 'A' : -1;
}

// Splits a DOS path into its drive (1..26) and the names from the drive's
// root, with ".", ".." and trailing blanks handled as DOS does.
int ResolveDos(std::string_view dos_path, int* drive, Names* names) {
  DriveTable& t = Table();
  int d = t.current;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    int index = DriveIndex(dos_path[0]);
    if (index < 0) return kInvalidDrive;
    d = index + 1;
    dos_path.remove_prefix(2);
  }
  const Drive& drive_entry = t.drive[d - 1];
  if (drive_entry.root.empty()) {
    HostDiagnostic(std::string("drive ") + static_cast<char>('A' + d - 1) +
                   ": is not mapped (set KELVORN_DRIVES)");
    return kInvalidDrive;
  }
  Names result;
  if (dos_path.empty() || (dos_path[0] != '\\' && dos_path[0] != '/')) {
    result = drive_entry.cwd;
  }
  std::size_t i = 0;
  while (i <= dos_path.size()) {
    std::size_t j = dos_path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = dos_path.size();
    std::string_view name = dos_path.substr(i, j - i);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.find('\0') != std::string_view::npos) return kPathNotFound;
    if (name == "..") {
      if (!result.empty()) result.pop_back();
    } else if (!name.empty() && name != ".") {
      result.emplace_back(name);
    }
    i = j + 1;
  }
  *drive = d;
  *names = std::move(result);
  return kOk;
}

std::string DosForm(int drive, const Names& names) {
  std::string path(1, char('A' + drive - 1));
  path += ":\\";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += '\\';
    path += names[i];
  }
  return path;
}

// The name of the entry of host_dir that DOS name stands for: the exact name
// when it exists, else the first (in byte order) that equals it ignoring
// ASCII case, else "". *plain_dir: the exact name is a directory itself,
// not a link to one.
std::string FindEntryName(const std::string& host_dir, const std::string& name,
                          bool* plain_dir) {
  *plain_dir = false;
  std::string exact = host_dir == "/" ? "/" + name : host_dir + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *plain_dir = S_ISDIR(st.st_mode);
    return name;
  }
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return "";
  std::string best;
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) {
      best = entry;
    }
  }
  closedir(dir);
  return best;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool StartsWith(const Names& path, const Names& prefix) {
  return prefix.size() <= path.size() &&
         std::equal(prefix.begin(), prefix.end(), path.begin());
}

// kAccessDenied, said once on the host's side, when drive (1..26) is read-only.
int RefuseChangeOn(int drive) {
  if (!Table().drive[drive - 1].read_only) return kOk;
  HostDiagnostic(std::string("drive ") + static_cast<char>('A' + drive - 1) +
                 ": holds the installed stand-ins and is read-only (map it in KELVORN_DRIVES "
                 "to write there)");
  return kAccessDenied;
}

}  // namespace

void InitDrives(std::string_view mapping) {
  DriveTable& t = Table();
  t = DriveTable{};
  t.initialised = true;
  std::string cwd = HostCwd();
  std::size_t i = 0;
  while (i < mapping.size()) {
    std::size_t j = mapping.find(';', i);
    if (j == std::string_view::npos) j = mapping.size();
    std::string_view entry = mapping.substr(i, j - i);
    i = j + 1;
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    if (entry.size() < 3 || entry[1] != '=' || DriveIndex(entry[0]) < 0) continue;
    std::string_view dir = entry.substr(2);
    Drive& d = t.drive[DriveIndex(entry[0])];
    d.root_names = SplitHost(dir[0] == '/' ? std::string(dir) : cwd + "/" + std::string(dir));
    d.root = JoinHost(d.root_names);
  }
  // No drive reaches the host root: Z: is the stand-ins' own directory,
  // unless the mapping names Z: itself.
  Drive& z = t.drive[25];
  if (z.root.empty() && !InstalledStandIns().directory.empty()) {
    z.root_names = SplitHost(InstalledStandIns().directory);
    z.root = JoinHost(z.root_names);
    // What the host runs lives here: nothing on the DOS side may change it
    // (an upload "directory" Z:\ would otherwise delete a stand-in's link).
    z.read_only = true;
  }
  for (Drive& d : t.drive) {
    if (d.root.empty()) continue;
    d.real_root_names = d.root_names;
    if (char* real = realpath(d.root.c_str(), nullptr)) {
      d.real_root_names = SplitHost(real);
      std::free(real);
    }
  }
  t.current = 26;
  std::string start = DosPathOfHost(cwd);
  if (!start.empty()) {
    int drive = 0;
    Names names;
    if (ResolveDos(start, &drive, &names) == kOk) {
      t.current = drive;
      t.drive[drive - 1].cwd = names;
    }
  } else {
    for (int d = 1; d <= 26; ++d) {
      if (!t.drive[d - 1].root.empty()) {
        t.current = d;
        break;
      }
    }
  }
}

void InitDrivesFromEnvironment() {
  const char* mapping = std::getenv("KELVORN_DRIVES");
  InitDrives(mapping != nullptr ? mapping : "");
}

std::string DriveRoot(char letter) {
  int index = DriveIndex(letter);
  return index < 0 ? "" : Table().drive[index].root;
}

int FullDosPath(std::string_view dos_path, std::string* full) {
  int drive = 0;
  Names names;
  int error = ResolveDos(dos_path, &drive, &names);
  if (error != kOk) return error;
  *full = DosForm(drive, names);
  return kOk;
}

int HostPath(std::string_view dos_path, std::string* host) {
  int drive = 0;
  Names names;
  int error = ResolveDos(dos_path, &drive, &names);
  if (error != kOk) return error;
  std::string path = Table().drive[drive - 1].root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    bool plain_dir = false;
    std::string found = FindEntryName(path, names[i], &plain_dir);
    if (found.empty()) {
      if (!last) return kPathNotFound;
      found = names[i];
    }
    path = path == "/" ? "/" + found : path + "/" + found;
    // A directory needs no second look; a link is followed to see where it leads.
    if (!last && !plain_dir && !IsHostDirectory(path)) return kPathNotFound;
  }
  *host = path;
  return kOk;
}

int HostPathToChange(std::string_view dos_path, std::string* host) {
  int drive = 0;
  Names names;
  int error = ResolveDos(dos_path, &drive, &names);
  if (error != kOk) return error;
  error = RefuseChangeOn(drive);
  if (error != kOk) return error;
  return HostPath(dos_path, host);
}

bool IsReadOnlyDrive(char letter) {
  const int index = DriveIndex(letter);
  return index >= 0 && Table().drive[index].read_only;
}

std::string DosPathOfHost(std::string_view host_path) {
  if (host_path.empty() || host_path[0] != '/') return "";
  Names names = SplitHost(host_path);
  const DriveTable& t = Table();
  int best = -1;
  std::size_t best_length = 0;
  for (int d = 0; d < 26; ++d) {
    const Drive& drive = t.drive[d];
    if (drive.root.empty()) continue;
    for (const Names* root : {&drive.root_names, &drive.real_root_names}) {
      if (StartsWith(names, *root) && (best < 0 || root->size() > best_length)) {
        best = d;
        best_length = root->size();
      }
    }
  }
  if (best < 0) return "";
  return DosForm(best + 1, Names(names.begin() + best_length, names.end()));
}

int CurrentDrive() { return Table().current; }

std::string CurrentDir(int drive) {
  const DriveTable& t = Table();
  int d = drive == 0 ? t.current : drive;
  if (d < 1 || d > 26 || t.drive[d - 1].root.empty()) return "";
  return DosForm(d, t.drive[d - 1].cwd);
}

int ChangeDir(std::string_view dos_path) {
  // DOS refuses a path of nothing, or of blanks only: it names no directory,
  // and taken as "here" it would let a blank setting act on the current one.
  if (dos_path.find_first_not_of(' ') == std::string_view::npos) return kPathNotFound;
  int drive = 0;
  Names names;
  int error = ResolveDos(dos_path, &drive, &names);
  if (error != kOk) return error;
  std::string host;
  error = HostPath(DosForm(drive, names), &host);
  if (error == kInvalidDrive) return error;
  if (error != kOk || !IsHostDirectory(host)) return kPathNotFound;
  DriveTable& t = Table();
  t.drive[drive - 1].cwd = names;
  if (dos_path.size() >= 2 && dos_path[1] == ':') t.current = drive;
  return kOk;
}

bool SameDirectory(std::string_view a, std::string_view b) {
  std::string host_a, host_b;
  if (HostPath(a, &host_a) != kOk || HostPath(b, &host_b) != kOk) return false;
  struct stat st_a, st_b;
  return stat(host_a.c_str(), &st_a) == 0 && stat(host_b.c_str(), &st_b) == 0 &&
         S_ISDIR(st_a.st_mode) && S_ISDIR(st_b.st_mode) && st_a.st_dev == st_b.st_dev &&
         st_a.st_ino == st_b.st_ino;
}

int MakeDir(std::string_view dos_path) {
  if (dos_path.find_first_not_of(' ') == std::string_view::npos) return kPathNotFound;
  std::string host;
  int error = HostPathToChange(dos_path, &host);
  if (error != kOk) return error == kInvalidDrive ? kPathNotFound : error;
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) return kAccessDenied;
  if (int injected = InjectedFault(FaultOp::kCreate, host)) {
    errno = injected;
  } else if (mkdir(host.c_str(), 0777) == 0) {
    return kOk;
  }
  return (errno == ENOENT || errno == ENOTDIR) ? kPathNotFound : kAccessDenied;
}

int RemoveDirectory(std::string_view dos_path) {
  if (dos_path.find_first_not_of(' ') == std::string_view::npos) return kPathNotFound;
  int drive = 0;
  Names names;
  int error = ResolveDos(dos_path, &drive, &names);
  if (error != kOk) return kPathNotFound;
  if (RefuseChangeOn(drive) != kOk) return kAccessDenied;
  std::string host;
  error = HostPath(DosForm(drive, names), &host);
  if (error != kOk) return kPathNotFound;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  if (names.empty()) return kAccessDenied;  // the drive's root
  std::string current;
  if (HostPath(CurrentDir(drive), &current) == kOk && current == host) {
    return kAccessDenied;
  }
  if (rmdir(host.c_str()) == 0) return kOk;
  return errno == ENOENT ? kPathNotFound : kAccessDenied;
}

int RenameFile(std::string_view from, std::string_view to) {
  int from_drive = 0, to_drive = 0;
  Names from_names, to_names;
  int error = ResolveDos(from, &from_drive, &from_names);
  if (error != kOk) return kPathNotFound;
  error = ResolveDos(to, &to_drive, &to_names);
  if (error != kOk) return kPathNotFound;
  if (from_drive != to_drive) return kNotSameDevice;
  if (from_names.empty() || to_names.empty()) return kAccessDenied;
  if (RefuseChangeOn(from_drive) != kOk) return kAccessDenied;
  std::string host_from, host_to;
  error = HostPath(DosForm(from_drive, from_names), &host_from);
  if (error != kOk) return error;
  struct stat st;
  if (lstat(host_from.c_str(), &st) != 0) return kFileNotFound;
  error = HostPath(DosForm(to_drive, to_names), &host_to);
  if (error != kOk) return error;
  if (lstat(host_to.c_str(), &st) == 0) return kAccessDenied;
  if (int injected = InjectedFault(FaultOp::kRename, host_from, host_to)) {
    errno = injected;
  } else if (renameat2(AT_FDCWD, host_from.c_str(), AT_FDCWD, host_to.c_str(),
                       RENAME_NOREPLACE) == 0) {
    return kOk;
  } else if (errno == EINVAL) {
    // File systems without the no-replace flag. A file is linked under its
    // new name first, which fails rather than replace anything; a directory
    // (or a file system without hard links) falls back on the check above.
    struct stat from_st;
    bool is_dir = lstat(host_from.c_str(), &from_st) == 0 && S_ISDIR(from_st.st_mode);
    if (!is_dir && link(host_from.c_str(), host_to.c_str()) == 0) {
      unlink(host_from.c_str());
      return kOk;
    }
    if (is_dir || errno == EPERM || errno == EOPNOTSUPP) {
      if (rename(host_from.c_str(), host_to.c_str()) == 0) return kOk;
    }
  }
  switch (errno) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EXDEV: return kNotSameDevice;
    default: return kAccessDenied;
  }
}

int DeleteFile(std::string_view dos_path) {
  std::string host;
  int error = HostPathToChange(dos_path, &host);
  if (error != kOk) return error == kInvalidDrive ? kPathNotFound : error;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    return errno == ENOENT ? kFileNotFound : kPathNotFound;
  }
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) return kAccessDenied;
  if (unlink(host.c_str()) == 0) return kOk;
  return errno == ENOENT ? kFileNotFound : kAccessDenied;
}

bool IsSymbolicLink(std::string_view dos_path) {
  std::string host;
  struct stat st;
  return HostPath(dos_path, &host) == kOk && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t DiskFree(int drive) {
  const DriveTable& t = Table();
  int d = drive == 0 ? t.current : drive;
  if (d < 1 || d > 26 || t.drive[d - 1].root.empty()) return -1;
  if (int64_t injected = 0; InjectedFreeSpace(t.drive[d - 1].root, &injected)) return injected;
  struct statvfs vfs;
  if (statvfs(t.drive[d - 1].root.c_str(), &vfs) != 0) return -1;
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

}  // namespace platform
