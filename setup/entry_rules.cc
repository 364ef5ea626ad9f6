#include "setup/entry_rules.h"

#include <algorithm>

#include "common/text.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "setup/field_editor.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

bool ValidDirectory(std::string_view dir) {
  const bool changed = platform::ChangeDir(dir) == platform::kOk;
  if (changed) platform::IoCheck(platform::ChangeDir(State.StartDir));
  if (changed && dir.size() > 4) return true;
  // A name of 4 characters or fewer is tested by making it, so an existing
  // C:\A is refused, since it cannot be made again.
  if (platform::MakeDir(dir) != platform::kOk) return false;
  platform::IoCheck(platform::RemoveDirectory(dir));
  return dir.find(':') != std::string_view::npos;
}

bool EnsureFileDirectory(std::string_view file) {
  // Blanks at the end of a name are not part of it (the default bulletin
  // file has one).
  const std::size_t slash = file.rfind('\\');
  if (slash == std::string_view::npos) return true;
  std::string dir(file.substr(0, slash));
  if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir += '\\';  // a root
  uint8_t attr = 0;
  if (platform::GetFileAttr(dir, &attr) == platform::kOk) {
    return (attr & platform::kAttrDirectory) != 0;
  }
  return platform::MakeDir(dir) == platform::kOk;
}

EntryOutcome ApplyEntryRule(const EntryRule& rule, std::string_view result, std::string_view old,
                            DirectoryTest valid_directory, DirectoryTest file_directory) {
  // A field left with Esc gives the Escape character, which is no name or
  // path: it counts as an empty entry.
  std::string value = result == kEscapeText ? std::string() : std::string(result);
  if (rule.upcase) value = UpcaseText(value);
  if (rule.strip_backslashes) value = StripTrailingBackslash(value);
  const bool cut = value.size() > rule.capacity;
  value = common::CutText(value, rule.capacity);
  // Before the checks: an emptied field gives back the old value, which is
  // then tested as an unchanged one would be.
  if (value.empty()) value = old;

  auto refused = [&](Refusal why) { return EntryOutcome{value, why, cut}; };
  auto accepted = [&] { return EntryOutcome{value, Refusal::kNone, cut}; };
  auto directory = [&](bool valid) {
    return valid ? accepted() : refused(Refusal::kInvalidDirectory);
  };
  switch (rule.check) {
    case EntryCheck::kNone: break;
    case EntryCheck::kWorkDirectory:
      if (value == "D") value = kDefaultWorkDirectoryUpper;
      // The sentinel in any case (the mixed-case default of a new file) is
      // no directory: kvorn695 puts its work directory in the upload's.
      if (UpcaseText(value) == kDefaultWorkDirectoryUpper) return accepted();
      return directory(valid_directory(value));
    case EntryCheck::kVirusDirectory:
      if (value == "D") value = kDefaultVirusDir;
      return directory(value == kDefaultVirusDir || valid_directory(value));
    case EntryCheck::kBadCrcDirectory:
      if (value == "D") value = kDefaultBadCrcDir;
      return directory(value == kDefaultBadCrcDir || value == old || valid_directory(value));
    case EntryCheck::kArchiveFormat: {
      // An old value kept from the file may be in small letters; kvorn695
      // reads it in capitals, so it is still the format it names.
      const std::string format = UpcaseText(value);
      if (format != "ZIP" && format != "ARJ" && format != "LZH") value = "ARJ";
      break;
    }
    case EntryCheck::kProgramName:
      if (value.find('.') == std::string::npos) return refused(Refusal::kNeedProgramPath);
      break;
    case EntryCheck::kFileName:
      if (value.find('.') == std::string::npos) return refused(Refusal::kNeedFilePath);
      break;
    case EntryCheck::kFileInDirectory:
      if (value.find('.') == std::string::npos) return refused(Refusal::kNeedFilePath);
      if (!file_directory(value)) return refused(Refusal::kNoFileDirectory);
      break;
  }
  return accepted();
}

bool WholeNumber(std::string_view text, int64_t* value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (n <= INT32_MAX) n = n * 10 + (text[i] - '0');  // beyond, only "very large" matters
  }
  *value = negative ? -n : n;
  return true;
}

std::string UserMessageFileOf(std::string_view typed) {
  const bool digits = !typed.empty() && std::all_of(typed.begin(), typed.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return "USER1.MSG";
  return common::CutText("USER" + std::string(typed) + ".MSG",
                         common::config_field::kLogUserMsgFile.capacity);
}

uint16_t FilePointsMagicOf(std::string_view typed, uint16_t in_record) {
  int64_t n = 0;
  if (!WholeNumber(typed, &n) || n < 0 || n > 65535) return in_record;
  return static_cast<uint16_t>(n);
}

int16_t PlainNumber(std::string_view answer, int16_t above_255) {
  int64_t value = 0;
  if (!WholeNumber(answer, &value)) return 0;
  if (value > 255) return above_255;
  if (value < -32768) return 0;
  return static_cast<int16_t>(value);
}

int16_t LevelOf(const LevelRule& rule, std::string_view answer) {
  return PlainNumber(answer.empty() ? rule.default_text : answer, rule.above_255);
}

std::string TrashCanFilPathOf(const Settings& s) {
  return common::CutText(s.AltfilePath + "TRASHCAN.FIL",
                         common::config_field::kTrashCanFilPath.capacity);
}

std::string TrashCanFilTextOf(std::string_view result, std::string_view old) {
  if (result.empty() || result == kEscapeText) return std::string(old);
  return common::CutText(result, common::config_field::kTrashCanFilText.capacity);
}

}  // namespace setup
