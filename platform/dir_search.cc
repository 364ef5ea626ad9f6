// DOS attributes over the owner write bit and the user.DOSATTRIB extended
// attribute, the DOS and long-name wildcard rules, and find first / next
// over a sorted snapshot of the directory.

#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_files.h"

namespace platform {

struct SearchState {
  std::vector<SearchRec> matches;  // without their state
  std::size_t next = 0;
};

namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

// The stored bits of a user.DOSATTRIB value of n bytes (n < 0: none).
uint8_t BitsOfValue(char* value, ssize_t n) {
  if (n <= 2) return 0;
  value[n] = '\0';
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  unsigned bits = 0;
  for (ssize_t i = 2; i < n; ++i) {
    char c = value[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) break;
    bits = (bits << 4 | unsigned(digit)) & 0xFFFF;
  }
  return uint8_t(bits & kStoredBits);
}

// The hidden, system and archive bits kept for host path; 0 when there are
// none or the file system keeps no user attributes.
uint8_t StoredBits(const std::string& host) {
  char value[64];
  return BitsOfValue(value, getxattr(host.c_str(), kAttrName, value, sizeof value - 1));
}

// The host's getxattrat (Linux 6.13): the attribute of an entry named
// relative to an open directory, without walking the whole path again for
// every entry of a search. The number is the same on every architecture.
constexpr long kGetxattratCall = 464;
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// StoredBits of the entry name of the directory open as dir_fd, whose host
// path is host (links followed, as StoredBits does). Where the host has no
// getxattrat, or refuses it, the path is asked instead: a hidden file is
// never taken for a plain one.
uint8_t StoredBitsAt(int dir_fd, const char* name, const std::string& host) {
  static bool no_call = false;
  char value[64];
  if (!no_call) {
    XattrArgs args{reinterpret_cast<uintptr_t>(value), sizeof value - 1, 0};
    const long n = syscall(kGetxattratCall, dir_fd, name, 0, kAttrName, &args, sizeof args);
    if (n >= 0 || errno == ENODATA || errno == ENOTSUP || errno == ERANGE) {
      return BitsOfValue(value, static_cast<ssize_t>(n));
    }
    if (errno == ENOSYS) no_call = true;
  }
  return StoredBits(host);
}

// The DOS attributes of a file with the stored bits stored and status st.
uint8_t AttrFrom(uint8_t stored, const struct stat& st) {
  uint8_t attr = stored;
  if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
  if (IsReadOnlyMode(st.st_mode)) attr |= kAttrReadOnly;
  return attr;
}

uint8_t AttrOf(const std::string& host, const struct stat& st) {
  return AttrFrom(StoredBits(host), st);
}

// AttrOf for the entry name of the directory open as dir_fd.
uint8_t AttrOfAt(int dir_fd, const char* name, const std::string& host, const struct stat& st) {
  return AttrFrom(StoredBitsAt(dir_fd, name, host), st);
}

// The file's own status, or the link's for a link that leads nowhere.
bool StatEntry(const std::string& host, struct stat* st) {
  return stat(host.c_str(), st) == 0 || lstat(host.c_str(), st) == 0;
}

// StatEntry for the entry name of the directory open as dir_fd.
bool StatEntryAt(int dir_fd, const char* name, struct stat* st) {
  return fstatat(dir_fd, name, st, 0) == 0 || fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t LocalSeconds(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return int64_t(t);
  return int64_t(t) + local.tm_gmtoff;
}

// A name DOS itself could hold: a base of 1 to 8 characters and, after one
// dot, an extension of 1 to 3; no blank.
bool IsShortName(std::string_view name) {
  if (name.find(' ') != std::string_view::npos) return false;
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  std::size_t ext = name.size() - dot - 1;
  return dot >= 1 && dot <= 8 && ext >= 1 && ext <= 3;
}

// One part of a pattern in the 8.3 directory form: size characters, a "*"
// filling the rest with "?", blanks after the end. False when characters
// other than wildcards are beyond the part's size, which no 8.3 name holds.
bool ShortPart(std::string_view part, std::size_t size, char* out) {
  std::fill(out, out + size, ' ');
  std::size_t pos = 0;
  for (char c : part) {
    if (c == '*') {
      while (pos < size) out[pos++] = '?';
      break;
    }
    if (pos == size) {
      if (c != '?') return false;
      continue;
    }
    out[pos++] = UpperAscii(c);
  }
  return true;
}

// DOS: both sides in the 11-character directory form, where "?" stands for
// any character or a blank at the end of a part.
bool ShortMatch(std::string_view pattern, std::string_view name) {
  std::size_t pdot = pattern.find('.');
  std::string_view pbase = pattern.substr(0, pdot);
  std::string_view pext = pdot == std::string_view::npos ? "" : pattern.substr(pdot + 1);
  std::size_t ndot = name.find('.');
  std::string_view nbase = name.substr(0, ndot);
  std::string_view next = ndot == std::string_view::npos ? "" : name.substr(ndot + 1);
  char p[11], n[11];
  if (!ShortPart(pbase, 8, p) || !ShortPart(pext, 3, p + 8)) return false;
  ShortPart(nbase, 8, n);
  ShortPart(next, 3, n + 8);
  for (std::size_t i = 0; i < sizeof p; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

// Windows' rules for long names, in the form its file systems match them:
// "*.*" is "*"; "?" is one character but none at a dot or at the end ('>');
// a dot before a wildcard or at the end also matches the end ('"'); "*"
// before a dot stops at the last dot of the name ('<').
constexpr char kDosQm = '>', kDosDot = '"', kDosStar = '<';

std::string LongPattern(std::string_view pattern) {
  if (pattern == "*.*") return "*";
  std::string p;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '?') {
      p += kDosQm;
    } else if (c == '.' && (next == '?' || next == '*' || next == '\0')) {
      p += kDosDot;
    } else if (c == '*' && next == '.') {
      p += kDosStar;
    } else {
      p += UpperAscii(c);
    }
  }
  return p;
}

bool LongMatchAt(const std::string& p, std::size_t pi, std::string_view n, std::size_t ni) {
  while (pi < p.size()) {
    char c = p[pi];
    if (c == '*') {
      for (std::size_t k = n.size() + 1; k-- > ni;) {
        if (LongMatchAt(p, pi + 1, n, k)) return true;
      }
      return false;
    }
    if (c == kDosStar) {
      std::size_t last_dot = n.rfind('.');
      std::size_t limit = last_dot == std::string_view::npos || last_dot < ni ? n.size() : last_dot;
      for (std::size_t k = limit + 1; k-- > ni;) {
        if (LongMatchAt(p, pi + 1, n, k)) return true;
      }
      return false;
    }
    if (c == kDosQm) {
      if (ni < n.size() && n[ni] != '.') {
        ++ni;
        ++pi;
      } else {
        while (pi < p.size() && p[pi] == kDosQm) ++pi;
      }
      continue;
    }
    if (c == kDosDot) {
      if (ni < n.size() && n[ni] == '.') {
        ++ni;
      } else if (ni != n.size()) {
        return false;
      }
      ++pi;
      continue;
    }
    if (ni >= n.size() || UpperAscii(n[ni]) != c) return false;
    ++pi;
    ++ni;
  }
  return ni == n.size();
}

// Entries a DOS path can name: no backslash inside, no blank at the end.
bool DosCanName(std::string_view name) {
  return name.find('\\') == std::string_view::npos && !name.empty() && name.back() != ' ';
}

bool Allowed(uint8_t entry_attr, uint8_t search_attr) {
  const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (entry_attr & special & ~search_attr) == 0;
}

int Next(SearchRec& rec) {
  SearchState* s = rec.state.get();
  if (s == nullptr || s->next >= s->matches.size()) return kNoMoreFiles;
  std::shared_ptr<SearchState> keep = rec.state;
  rec = s->matches[s->next++];
  rec.state = keep;
  return kOk;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (IsShortName(name)) return ShortMatch(pattern, name);
  return LongMatchAt(LongPattern(pattern), 0, name, 0);
}

int GetFileAttr(std::string_view dos_path, uint8_t* attr) {
  std::string host;
  int error = HostPath(dos_path, &host);
  if (error != kOk) return kPathNotFound;
  struct stat st;
  if (!StatEntry(host, &st)) return errno == ENOENT ? kFileNotFound : kPathNotFound;
  *attr = AttrOf(host, st);
  return kOk;
}

int SetFileAttr(std::string_view dos_path, uint8_t attr) {
  std::string host;
  int error = HostPathToChange(dos_path, &host);
  if (error != kOk) return error == kAccessDenied ? error : kPathNotFound;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return errno == ENOENT ? kFileNotFound : kPathNotFound;
  // Attributes are never changed through a link: clearing read-only would
  // open a file elsewhere for writing.
  if (S_ISLNK(st.st_mode)) return kAccessDenied;
  // A directory keeps its mode: DOS's read-only bit never stopped anyone
  // from making files in a directory.
  bool is_dir = S_ISDIR(st.st_mode);
  bool read_only = (attr & kAttrReadOnly) != 0;
  mode_t writable = st.st_mode | 0200;
  // The write bit goes on before and off after the extended attribute, which
  // the host lets only writers change.
  if (!is_dir && !read_only && chmod(host.c_str(), writable & 07777) != 0) {
    return kAccessDenied;
  }
  uint8_t bits = attr & kStoredBits;
  if (bits != 0) {
    char text[8];
    int length = std::snprintf(text, sizeof text, "0x%x", unsigned(bits));
    if (setxattr(host.c_str(), kAttrName, text, std::size_t(length), 0) != 0) {
      // Without user attributes only the archive bit may go unrecorded.
      if ((bits & (kAttrHidden | kAttrSystem)) != 0 || errno != ENOTSUP) return kAccessDenied;
    }
  } else if (removexattr(host.c_str(), kAttrName) != 0 && errno != ENODATA &&
             errno != ENOTSUP) {
    return kAccessDenied;
  }
  if (!is_dir && read_only && chmod(host.c_str(), (st.st_mode & ~mode_t(0200)) & 07777) != 0) {
    return kAccessDenied;
  }
  return kOk;
}

int FindFirst(std::string_view dos_pattern, uint8_t attr, SearchRec& rec) {
  rec.state.reset();
  std::size_t cut = dos_pattern.find_last_of("\\/");
  std::string dir_part, pattern;
  if (cut != std::string_view::npos) {
    dir_part = std::string(dos_pattern.substr(0, cut + 1));
    pattern = std::string(dos_pattern.substr(cut + 1));
  } else if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    dir_part = std::string(dos_pattern.substr(0, 2));
    pattern = std::string(dos_pattern.substr(2));
  } else {
    pattern = std::string(dos_pattern);
  }
  while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
  std::string host_dir;
  if (HostPath(dir_part.empty() ? "." : dir_part + ".", &host_dir) != kOk) return kPathNotFound;
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  if (pattern.empty() || attr == kAttrVolumeId) return kFileNotFound;  // no volume labels

  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return kPathNotFound;
  const int dir_fd = dirfd(dir);
  auto state = std::make_shared<SearchState>();
  std::vector<std::string> keys;  // each match's name upper-cased, for the order
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !DosCanName(name) || !WildcardMatch(pattern, name)) {
      continue;
    }
    std::string host = host_dir == "/" ? "/" + std::string(name) : host_dir + "/" + std::string(name);
    struct stat entry;
    if (!StatEntryAt(dir_fd, e->d_name, &entry)) continue;
    SearchRec found;
    found.name = std::string(name);
    found.attr = AttrOfAt(dir_fd, e->d_name, host, entry);
    if (!Allowed(found.attr, attr)) continue;
    found.size = S_ISDIR(entry.st_mode) ? 0 : int64_t(entry.st_size);
    found.mtime = LocalSeconds(entry.st_mtime);
    keys.push_back(found.name);
    for (char& c : keys.back()) c = UpperAscii(c);
    state->matches.push_back(std::move(found));
  }
  closedir(dir);
  std::vector<std::size_t> order(state->matches.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::vector<SearchRec>& m = state->matches;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : m[a].name < m[b].name;
  });
  std::vector<SearchRec> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(state->matches[i]));
  state->matches = std::move(sorted);
  if (state->matches.empty()) return kFileNotFound;
  rec.state = state;
  return Next(rec);
}

int FindNext(SearchRec& rec) { return Next(rec); }

int RemoveFoundFiles(const std::string& host_dir) {
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return 0;
  const int dir_fd = dirfd(dir);
  // The names first, then the removals: the directory is not read while it
  // changes.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !DosCanName(name)) continue;
    std::string host = host_dir == "/" ? "/" + std::string(name) : host_dir + "/" + std::string(name);
    // A plain file is what the directory says it is; anything else (a link,
    // a kind the file system does not tell) is looked at.
    uint8_t attr;
    if (e->d_type == DT_REG) {
      attr = StoredBitsAt(dir_fd, e->d_name, host);
    } else {
      struct stat entry;
      if (!StatEntryAt(dir_fd, e->d_name, &entry)) continue;
      attr = AttrOfAt(dir_fd, e->d_name, host, entry);
    }
    if (!Allowed(attr, 0)) continue;
    names.emplace_back(name);
  }
  int removed = 0;
  for (const std::string& name : names) {
    if (unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}


}  // namespace platform
