// DOS file attributes and the directory search (find first / find next).
//
// Read-only is the owner write bit; hidden, system and archive are kept in the
// extended attribute user.DOSATTRIB as hex text ("0x22"), as Samba and DOS
// emulators keep them. Where the file system has no user attributes, no file
// is hidden.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolumeId = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrAnyFile = 0x3F;

// Returns kOk, kFileNotFound or kPathNotFound.
[[nodiscard]] int GetFileAttr(std::string_view dos_path, uint8_t* attr);
// Sets read-only, hidden, system and archive (the directory bit is ignored;
// a directory's read-only bit is left alone). Returns kOk, kFileNotFound,
// kPathNotFound, or kAccessDenied for a symbolic link (never changed through
// it), when the host refuses, or when hidden or
// system are asked for on a file system without user attributes (the
// archive bit alone then goes unrecorded without an error).
[[nodiscard]] int SetFileAttr(std::string_view dos_path, uint8_t attr);

struct SearchState;

struct SearchRec {
  std::string name;  // the entry's name as it is on the disk
  uint8_t attr = 0;
  int64_t size = 0;
  int64_t mtime = 0;  // last change, local time as seconds since 1970
                      // (gmtime of it gives the local date and time)
  std::shared_ptr<SearchState> state;
};

// Finds the first entry of the directory in dos_pattern whose name matches the
// pattern's last component (DOS wildcard rules for 8.3 names, "*" and "?",
// letter case ignored; Windows' rules for longer names) and whose attributes
// are allowed by attr: read-only and archive entries are always found; hidden,
// system and directory entries only when attr holds that bit ("." and ".."
// are never returned, nor entries no DOS path can name: a backslash inside,
// a blank at the end). A search for the volume label alone (attr 08h) finds
// nothing: this machine has none. Matches come in name order, letter case
// ignored, from a snapshot taken by FindFirst. Returns kOk, kFileNotFound
// (2) when nothing matches in an existing directory, kPathNotFound (3) when
// the directory does not exist.
[[nodiscard]] int FindFirst(std::string_view dos_pattern, uint8_t attr, SearchRec& rec);
// The next match; kNoMoreFiles (18) after the last.
[[nodiscard]] int FindNext(SearchRec& rec);

// Removes, by the names it is found under, every entry of the host directory
// host_dir that a search for "*.*" with attr 0 there finds (FindFirst's
// rules: never a directory, a hidden or a system file, nor a name no DOS
// path can name), read-only or not; a link goes, never what it points to.
// One removal per entry, relative to the open directory. Returns how many
// were removed; an entry that cannot be removed is left as it is.
int RemoveFoundFiles(const std::string& host_dir);

// True when name matches the wildcard pattern (both without directory).
// A name DOS could hold (8.3, no blank) is matched by DOS's rules: each part
// blank-padded, "*" fills the rest of its part ("*" alone never matches an
// extension, "*.*" matches everything), "?" matches any character or the
// blank padding; a pattern part longer than 8 or 3 characters matches no
// such name. Longer names follow Windows' rules: "*" matches any run of
// characters, dots included; "?" one character, or none at a dot or the
// end; "*.*" matches everything and "NAME.*" matches NAME too.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform
