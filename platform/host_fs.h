// Host file-system operations for the outside-program stand-ins, which work
// on host paths (the real tools' view) after mapping DOS paths through the
// drives. None of them follows a symbolic link unless it says so, so a link
// planted in a directory can never redirect a write or a removal.
//
// Every operation returns a DOS error number (dos_error.h), 0 on success.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HostKind { kMissing, kRegular, kDirectory, kLink, kOther };

// What path itself is (a link is kLink, never what it points to); *size, when
// given, is the size of a regular file and 0 otherwise.
HostKind HostLstatKind(const std::string& path, int64_t* size = nullptr);

// The version of the regular file at path (never through a link), as one
// text: its device, inode, size, and the times of its last change of data
// and of status to the nanosecond. A write, truncation, rename or
// replacement of the file gives it another version. kOk, or kFileNotFound
// when path is missing, a link or no regular file.
[[nodiscard]] int HostFileVersion(const std::string& path, std::string* version);

// True when path is a directory, following links (the path a SysOp configured
// may well pass through a link).
bool HostIsDirectory(const std::string& path);

struct HostEntry {
  std::string name;
  HostKind kind = HostKind::kMissing;
  int64_t size = 0;  // regular files only
};

// The entries of dir ("." and ".." left out), in no particular order.
// Returns kOk or kPathNotFound.
[[nodiscard]] int HostListDirectory(const std::string& dir, std::vector<HostEntry>* entries);

// Makes a new private directory below parent, readable and writable by this
// user only, named prefix and six random characters, and owned by this
// process for as long as it exists: it holds the file .owner locked until
// HostRemoveTree removes the directory or the process ends, however it ends,
// so another process can tell a live owner from a dead one. The dead private
// directories of parent are removed first (HostRemoveDeadPrivateDirs).
// Returns kOk (and its path in *made) or kAccessDenied (also for an empty
// parent).
// REQUIRES: prefix is "kv" followed by lower-case letters.
[[nodiscard]] int HostMakePrivateDir(const std::string& parent, std::string_view prefix, std::string* made);

// Removes from parent every private directory whose owner has ended (its
// .owner is not locked), with all it holds, and the empty ones whose owner
// ended before it could lock one. Other directories, files and links are
// never touched, nor private directories of a live owner. Returns how many
// were removed.
int HostRemoveDeadPrivateDirs(const std::string& parent);

// The host's directory for temporary files that every program shares: TMPDIR
// when it names a directory, else /tmp.
std::string HostSharedTempDir();

// Kelvorn's own directory for temporary files, one per user:
// HostSharedTempDir()/kelvorn-UID, made with mode 0700 when missing. It is
// used only when it is a directory (no link) owned by this user with no
// rights for anyone else, so that another local user cannot make it first
// and see or change what is put there; else "" (said on standard error),
// and HostMakePrivateDir in "" fails. Every private directory of Kelvorn's
// lives here, and the sweep of dead ones never touches the shared directory.
std::string HostTempDir();

// Renames from to to, which must not exist (kAccessDenied when it does, also
// on a file system without an atomic no-replace rename). kFileNotFound when
// from is missing, kNotSameDevice across file systems.
[[nodiscard]] int HostRenameNoReplace(const std::string& from, const std::string& to);

// Renames from over to, replacing a file that is there (atomically).
// Returns kOk, kFileNotFound, kNotSameDevice or kAccessDenied.
[[nodiscard]] int HostRenameReplace(const std::string& from, const std::string& to);

// Removes a file or a link (never its target). kOk, kFileNotFound or
// kAccessDenied (a directory, or not allowed).
[[nodiscard]] int HostRemoveFile(const std::string& path);

// Removes path and, for a directory, everything below it, without following
// any link. kOk when nothing is left (also when nothing was there), else
// kAccessDenied. The private directories of this process at or below path
// are given up.
[[nodiscard]] int HostRemoveTree(const std::string& path);

// Copies the regular file from to to, which must not exist (kAccessDenied
// when it does; a link in its place is not followed), with mode 0600.
// kFileNotFound when from is missing or not a regular file; kWriteError when
// the disk is full (to is then removed).
[[nodiscard]] int HostCopyFile(const std::string& from, const std::string& to);

// Makes the directory path, readable and writable by this user only (for a
// directory inside a private one, which needs no owner of its own). kOk, or
// kAccessDenied (also when something is there).
[[nodiscard]] int HostMakeDir(const std::string& path);

// Makes to a second name (a hard link) of the regular file from, never of a
// link: to must not exist. kOk; kFileNotFound when from is missing or no
// regular file; kNotSameDevice when the two lie on different file systems;
// kAccessDenied otherwise.
[[nodiscard]] int HostLinkFile(const std::string& from, const std::string& to);

// Gives to the permission bits of from. kOk or kAccessDenied.
[[nodiscard]] int HostCopyPermissions(const std::string& from, const std::string& to);

// Reads a regular file, at most limit bytes (longer files: kReadError).
// kFileNotFound when missing or not a regular file.
[[nodiscard]] int HostReadFile(const std::string& path, int64_t limit, std::string* data);

// A regular file open for reading at any offset. Never opened through a
// link, so what is read is the file that was named.
class HostReader {
 public:
  HostReader() = default;
  ~HostReader();
  HostReader(const HostReader&) = delete;
  HostReader& operator=(const HostReader&) = delete;

  // kOk, or kFileNotFound when path is missing, a link or no regular file.
  int Open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  int64_t size() const { return size_; }
  // Up to n bytes from offset into *data, fewer where the file ends. kOk, or
  // kReadError. REQUIRES: is_open().
  int ReadAt(int64_t offset, std::size_t n, std::string* data) const;
  // The path by which another program opens this very file while the
  // reader is open: /proc/<pid>/fd/<n>. REQUIRES: is_open().
  std::string ProcPath() const;

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// Creates path with data, mode 0600; it must not exist (kAccessDenied), and
// a link in its place is not followed. kWriteError when the disk is full (the
// file is then removed).
[[nodiscard]] int HostWriteNewFile(const std::string& path, std::string_view data);

// Which file a name stood for when it was looked at: its device and inode,
// and its size.
struct HostFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
};

// A directory held open: the names in it are reached through the handle,
// one component each, never by a whole path resolved again, and the
// directory stays the one opened even if its path changes meanwhile. No
// operation follows a link in the directory.
class HostDir {
 public:
  HostDir() = default;
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  // Opens the directory path (links on the way followed, as HostIsDirectory
  // does). kOk or kPathNotFound.
  [[nodiscard]] int Open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // path()/name.
  std::string PathOf(const std::string& name) const;

  // What name is (a link is kLink); *id, when given, is filled for a
  // regular file. REQUIRES: is_open() (also for the calls below).
  HostKind Stat(const std::string& name, HostFileId* id = nullptr) const;
  // Creates the new file name for writing with mode (less the umask): it
  // must not exist, and a link in its place is not followed. The open
  // descriptor (the caller closes it), or -1; *exists tells whether
  // something of that name was there.
  int CreateNew(const std::string& name, int mode, bool* exists) const;
  // Removes the file or link name (never a directory). kOk, kFileNotFound
  // or kAccessDenied.
  [[nodiscard]] int Remove(const std::string& name) const;
  // Makes the directory name, readable and writable by this user only. kOk
  // or kAccessDenied.
  [[nodiscard]] int MakeDir(const std::string& name) const;
  // Makes to_name in to a second name of the regular file name of this
  // directory, which must still be the file looked at (expected), never a
  // link: checked once made, and removed again when it is not. kOk;
  // kFileNotFound when name is missing, no regular file or another file;
  // kNotSameDevice across file systems; kAccessDenied otherwise (also when
  // to_name exists).
  [[nodiscard]] int LinkInto(const std::string& name, const HostFileId& expected, const HostDir& to,
                             const std::string& to_name) const;
  // Renames name to to_name in to, which must not exist: as
  // HostRenameNoReplace.
  [[nodiscard]] int RenameInto(const std::string& name, const HostDir& to,
                               const std::string& to_name) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// Reads the regular file at path whole, in one pass and never through a
// link, handing its bytes to take in order, block by block; *size is its
// size. A file larger than limit is not read (take is not called): only
// *size is filled. *version is the file's version as HostFileVersion gives
// it, proved to be the version of exactly the bytes read (it did not move
// while they were read), or "" when the file changed so shortly before the
// read that a later change might leave the version as it is (the file
// system's clock is coarse): only a version that is not "" may later stand
// for these bytes. version may be nullptr. kOk; kFileNotFound when path is missing, a link or no
// regular file; kReadError when a read failed or the file changed while it
// was read.
[[nodiscard]] int HostReadWholeFile(const std::string& path, int64_t limit,
                                    const std::function<void(std::string_view)>& take,
                                    int64_t* size, std::string* version);

// The entries of dir as HostListDirectory gives them, each one's kind as the
// directory itself tells it (a stat only where the file system does not
// say) and no size (0): for a directory of thousands of files of which a
// few are opened, or each is opened anyway.
[[nodiscard]] int HostListDirectoryKinds(const std::string& dir, std::vector<HostEntry>* entries);

}  // namespace platform
