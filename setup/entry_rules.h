// What kelvcfg makes of an answer, apart from the screen that asks for it:
// each setting's transforms, replacement values and tests, so that the
// question screens and the command line (--set) take the same answers the
// same way. Nothing here draws or reads the keyboard; only the directory
// test touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "setup/settings.h"

namespace setup {

// The work-directory sentinel as the screens store it ("D" in the field).
inline constexpr std::string_view kDefaultWorkDirectoryUpper = "KELVORN_DEFAULT_WORK_DIRECTORY";
inline constexpr std::string_view kDefaultVirusDir = "C:\\VIRUS";
inline constexpr std::string_view kDefaultBadCrcDir = "C:\\BAD-CRC";

// A test an entry screen applies after its transforms.
enum class EntryCheck {
  kNone,
  // "D" gives the upper-case sentinel, which, in any letter case, needs no
  // test; anything else must pass ValidDirectory.
  kWorkDirectory,
  // "D" gives C:\VIRUS; accepted when C:\VIRUS or passing ValidDirectory.
  kVirusDirectory,
  // "D" gives C:\BAD-CRC; accepted when C:\BAD-CRC, the old value, or
  // passing ValidDirectory.
  kBadCrcDirectory,
  // Anything but ZIP, ARJ or LZH becomes ARJ.
  kArchiveFormat,
  // The text must hold a full stop (a program's file name).
  kProgramName,
  // The text must hold a full stop (a comment or bulletin file's name).
  kFileName,
  // As kFileName, and the directory the file is in must be there: one that
  // is missing is made (one level), else the file is refused. kvorn695
  // creates the file when it first writes to it, but not its directory.
  kFileInDirectory,
};

// Why an entry was refused; each has its message on the screen.
enum class Refusal {
  kNone,
  kInvalidDirectory,  // ShowInvalidDirectory
  kNeedProgramPath,   // NeedProgramPath
  kNeedFilePath,      // NeedFilePath
  kNoFileDirectory,   // ShowNoFileDirectory: the file's directory cannot be made
};

// The field of an entry screen and what is done to its result.
struct EntryRule {
  int width = 1;                   // the field's width in EditField
  std::size_t capacity = 0;        // what the setting stores
  bool upcase = false;             // UpcaseText
  bool strip_backslashes = false;  // then StripTrailingBackslash
  EntryCheck check = EntryCheck::kNone;
};

struct EntryOutcome {
  std::string value;  // what the setting holds now (the refused text when refused)
  Refusal refusal = Refusal::kNone;
  bool cut = false;  // the result was longer than the capacity, and was cut
};

// Whether dir is acceptable as a directory, leaving the current directory
// (State.StartDir) as it was: an existing directory of more than 4
// characters is; otherwise one that can be made (it is removed again at
// once) and names a drive. A failure to change back to StartDir or to remove
// the test directory ends the program with its I/O error (IoCheck).
bool ValidDirectory(std::string_view dir);

using DirectoryTest = bool (*)(std::string_view dir);

// Whether the directory the file named by file is in is there, making it
// (one level) when it is not. A name without a directory is in the current
// one, which is there.
bool EnsureFileDirectory(std::string_view file);

// What an entry screen stores for the field's result (the Escape character
// of a field left with Esc counting as empty): the transforms, the cut to
// the capacity, the old value for an empty result, then the check, which may
// replace the value or refuse it. The old value is tested again where the
// check tests it.
EntryOutcome ApplyEntryRule(const EntryRule& rule, std::string_view result, std::string_view old,
                            DirectoryTest valid_directory = ValidDirectory,
                            DirectoryTest file_directory = EnsureFileDirectory);

// The rules of the entry screens, by the setting they fill.
namespace entry_rule {
namespace f = common::config_field;
inline constexpr EntryRule kSysOpName{.width = 36, .capacity = f::kSysOpName.capacity};
inline constexpr EntryRule kBbsPath{
    .width = 80, .capacity = f::kBbsPath.capacity, .upcase = true, .strip_backslashes = true};
inline constexpr EntryRule kLogFileName{
    .width = 128, .capacity = f::kLogFileName.capacity, .upcase = true};
inline constexpr EntryRule kWorkDir{.width = 128,
                                    .capacity = f::kWorkDir1.capacity,
                                    .upcase = true,
                                    .strip_backslashes = true,
                                    .check = EntryCheck::kWorkDirectory};
inline constexpr EntryRule kVirusDir{.width = 128,
                                     .capacity = f::kVirusDir.capacity,
                                     .upcase = true,
                                     .strip_backslashes = true,
                                     .check = EntryCheck::kVirusDirectory};
inline constexpr EntryRule kBadCrcDir{.width = 128,
                                      .capacity = f::kBadCrcDir.capacity,
                                      .upcase = true,
                                      .strip_backslashes = true,
                                      .check = EntryCheck::kBadCrcDirectory};
inline constexpr EntryRule kConvertFormat{.width = 3,
                                          .capacity = f::kConvertFormat.capacity,
                                          .upcase = true,
                                          .check = EntryCheck::kArchiveFormat};
inline constexpr EntryRule kProgram{.width = 128,
                                    .capacity = f::kGifUtilityPath.capacity,
                                    .upcase = true,
                                    .check = EntryCheck::kProgramName};
inline constexpr EntryRule kSwitches{.width = 34, .capacity = f::kGifUtilitySwitches.capacity};
inline constexpr EntryRule kFile{.width = 128,
                                 .capacity = f::kArjCommentFile.capacity,
                                 .upcase = true,
                                 .check = EntryCheck::kFileName};
inline constexpr EntryRule kBulletinFile{.width = 128,
                                         .capacity = f::kVirusBulletinFile.capacity,
                                         .upcase = true,
                                         .check = EntryCheck::kFileInDirectory};
}  // namespace entry_rule

// A whole number as the number screens read one: optional leading blanks,
// an optional sign and at least one decimal digit, nothing else. Sets
// *value (a number of more than 32 bits is given as some value beyond the
// 32-bit range, for the caller to refuse or replace) and returns whether
// text is one.
bool WholeNumber(std::string_view text, int64_t* value);

// The user message file for the user number typed: "USER", the digits as
// typed and ".MSG" (007 gives USER007.MSG); anything but digits, an empty
// text included, gives USER1.MSG. Cut to LogUserMsgFile's capacity.
std::string UserMessageFileOf(std::string_view typed);

// The MAGIC number for the text in its field: the whole number when it fits
// 0 to 65535, else (an empty text, a non-number, a number out of range)
// in_record, the value the data file held when last read or written.
uint16_t FilePointsMagicOf(std::string_view typed, uint16_t in_record);

// The number of a plain answer: a whole number (WholeNumber), else 0;
// above 255 it is above_255; negative values stay (one below -32768 does
// not fit and gives 0).
int16_t PlainNumber(std::string_view answer, int16_t above_255);

// The security levels of the plain-entry screens: an empty answer is the
// default text, then PlainNumber with the value for numbers above 255.
struct LevelRule {
  std::string_view default_text;
  int16_t above_255;
};
inline constexpr LevelRule kVirusLevelRule{"1", 1};       // VirusSl, VirusDsl
inline constexpr LevelRule kExemptLevelRule{"255", 255};  // ExemptSl
int16_t LevelOf(const LevelRule& rule, std::string_view answer);

// What a yes/no screen stores for each answer.
struct YesNoValues {
  uint8_t yes = 1;
  uint8_t no = 0;
};
inline constexpr YesNoValues kColorCodeValues{'Y', 'N'};  // UseColorCodes
inline constexpr YesNoValues kBeepValues{7, 32};          // ConsoleBeeps: bell or blank

// TRASHCAN.FIL in the directory STATUS.DAT gives at its offset 0.
std::string TrashCanFilPathOf(const Settings& s);

// The text added after a file name in TRASHCAN.FIL: the field's result as
// typed, or old for an empty result or a field left with Esc.
std::string TrashCanFilTextOf(std::string_view result, std::string_view old);

}  // namespace setup
