// The upload's entry in T.A.G.'s DIR file of its area: its description is
// read early in the run, and the entry is rewritten at the end with the
// upload's final name, size in blocks and file points.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace finishing {

// How the read of a DIR entry went.
enum class DirRead {
  kRead,       // read and closed without an I/O error
  kReadError,  // an I/O error, or a DIR file without any record
  kNotOpened,  // the file could not be opened (twice): the run must end
};

// Reads the entry of name from dir_file into UploadDescription (empty when
// no entry matches). A DIR file that cannot be opened is logged with its
// error, said on standard error, and records the upload as not checked
// (screening::NoteNotScanned, which clears KeepGoing), so the finish holds it.
DirRead ReadDirEntry(std::string_view path, std::string_view name, std::string_view dir_file);

// How an update shows on the status screen: as the step " Updating the DIR
// file.. " with its label and message, or not at all, for the update made
// at once when a step renames the upload (that step's own label and
// messages stay as they are).
enum class DirUpdateShown { AsStep, Silently };

// Finds the entry of UploadNameAtStart (upper-cased), or the name an earlier
// update of this run wrote into it (DirEntryName), and rewrites it with
// name, the size of path + name in blocks and, when FilePointsMagic is on,
// the file points. Returns true when it was found, written and closed without
// error. A write that fails is logged and reported (KELVORN.ERR, two short
// messages) and clears KeepGoing. A name that is no plain DOS file name
// changes nothing (false).
bool UpdateDirEntry(std::string_view path, std::string_view name, std::string_view dir_file,
                    DirUpdateShown shown = DirUpdateShown::AsStep);

// The DIR file's form of a file name: the base (before the first dot) cut or
// padded with blanks to 8, a dot, and up to 3 characters after the dot. A
// name without a dot gives the padded base and the dot. A name already in
// this form comes back unchanged.
std::string PadDirName(std::string_view name);

// Whether the name stored in record (a whole DIR record), in the DIR form,
// is key: PadDirName(DirFileName(record)) == key, without building a text,
// since a search asks it of every record.
// REQUIRES: key is a result of PadDirName; record holds kDirRecordSize bytes.
bool StoredNameIs(std::span<const uint8_t> record, std::string_view key);

// 128-byte blocks of a file of size bytes: 0 for 0, 1 up to 129 bytes, else
// size / 128; at most 65535.
uint16_t BlocksOfSize(int64_t size);

// blocks / magic, at most 255. REQUIRES: magic > 0.
uint8_t FilePointsOf(uint16_t blocks, uint16_t magic);

}  // namespace finishing
