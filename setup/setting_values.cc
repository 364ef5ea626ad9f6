/*
 * Turns settings of the data record into Name=value text and takes such text back under the rules
 * of the question screens. A value given goes through SetSettingValue, which finds the setting's
 * field and its rule by name, converts the text to code page 437, refuses control characters and
 * lets Take check and store it in a copy of the settings. The copy replaces the caller's settings
 * only when Take returns an empty reason. Throughout, a returned text is the reason for a refusal
 * and "" means taken. SettingValueText goes the other way and reads straight from the record's
 * bytes, not from Settings.
 */
#include "setup/setting_values.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "common/pstring.h"
#include "common/text.h"
#include "platform/renderer.h"
#include "setup/entry_rules.h"
#include "setup/screen_helpers.h"

namespace setup {

namespace {

using Kind = SettingField::Kind;

// How --set takes a setting: as the screen that sets it does.
enum class How {
  // Selects the case in Take, and with it which of SetRule's other members are read.
  kEntry,         // an entry screen's field and rule
  kYesNo,         // a yes/no screen
  kUserNumber,    // the user number asked after the user message file's yes
  kMagic,         // the MAGIC number field
  kLevel,         // a plain-entry security level
  kTrashCanText,  // the text field after TRASHCAN.FIL's yes
  kNoScreen,      // no screen sets it
};

// Only the member that belongs to how is read; the others keep their defaults. The helpers below
// fill the members by position, so a new member belongs at the end, or the helpers' empty braces
// have to be adapted.
struct SetRule {
  std::string_view name;
  How how;
  EntryRule entry{};
  YesNoValues yes_no{};
  LevelRule level{};
  std::string_view why_not{};  // kNoScreen: where the value comes from
};

constexpr SetRule Entry(std::string_view name, EntryRule rule) { return {name, How::kEntry, rule}; }
constexpr SetRule YesNo(std::string_view name, YesNoValues values = {}) {
  return {name, How::kYesNo, {}, values};
}
constexpr SetRule Level(std::string_view name, LevelRule rule) {
  return {name, How::kLevel, {}, {}, rule};
}
constexpr SetRule NoScreen(std::string_view name, std::string_view why) {
  return {name, How::kNoScreen, {}, {}, {}, why};
}

// Completes the sentence that Take starts with "no question screen sets it: ".
constexpr std::string_view kFromStatusDat =
    "it is taken from the BBS's STATUS.DAT at every start of kelvcfg";

// Names have to match those of SettingFields, as SetSettingValue needs an entry in both and
// otherwise reports an unknown setting. The how chosen here must also suit the type of the field's
// member: Take reads that member with std::get, which throws when the variant holds another type.
const SetRule kSetRules[] = {
    NoScreen("VersionText", "kelvcfg writes its own at every save"),
    Entry("SysOpName", entry_rule::kSysOpName),
    NoScreen("BbsName", kFromStatusDat),
    Entry("BbsPath", entry_rule::kBbsPath),
    NoScreen("GfilesPath", kFromStatusDat),
    NoScreen("AltfilePath", kFromStatusDat),
    Entry("LogFileName", entry_rule::kLogFileName),
    YesNo("CheckCrc"),
    YesNo("NestingSearch"),
    YesNo("ConvertUploads"),
    Entry("ConvertFormat", entry_rule::kConvertFormat),
    YesNo("CompressGifs"),
    Entry("GifUtilityPath", entry_rule::kProgram),
    Entry("GifUtilitySwitches", entry_rule::kSwitches),
    YesNo("AddZipComments"),
    Entry("ZipCommentProgram", entry_rule::kProgram),
    Entry("ZipCommentSwitches", entry_rule::kSwitches),
    YesNo("AddArjComments"),
    Entry("ArjCommentFile", entry_rule::kFile),
    Entry("VirusBulletinFile", entry_rule::kBulletinFile),
    YesNo("AddToTrashCanFil"),
    NoScreen("TrashCanFilPath",
             "it is TRASHCAN.FIL in AltfilePath, named when AddToTrashCanFil is "
             "switched on"),
    {"TrashCanFilText", How::kTrashCanText},
    YesNo("UseVirusBulletin"),
    YesNo("LogToUserMsg"),
    {"LogUserMsgFile", How::kUserNumber},
    {"FilePointsMagic", How::kMagic},
    YesNo("ConsoleBeeps", kBeepValues),
    YesNo("UseColorCodes", kColorCodeValues),
    YesNo("ChangeSecurity"),
    Level("ExemptSl", kExemptLevelRule),
    Level("VirusSl", kVirusLevelRule),
    Level("VirusDsl", kVirusLevelRule),
    Entry("WorkDir1", entry_rule::kWorkDir),
    Entry("WorkDir2", entry_rule::kWorkDir),
    YesNo("UseNoScan"),
    YesNo("UseTrashDel"),
    YesNo("UseTrashCan"),
    Entry("VirusDir", entry_rule::kVirusDir),
    Entry("BadCrcDir", entry_rule::kBadCrcDir),
};

bool SameName(std::string_view a, std::string_view b) {
  return common::UpcaseText(a) == common::UpcaseText(b);
}

// yes or no in any case, or the screen's own values in decimal.
std::optional<bool> YesNoWord(std::string_view value, const YesNoValues& values) {
  // The screen's own values are accepted so that text shown for a setting can be given back.
  // ConsoleBeeps stores 32 for no, so "32" works there as "NO" does, while for CheckCrc it matches
  // neither list and gives nullopt.
  const std::string word = common::UpcaseText(value);
  if (word == "Y" || word == "YES" || word == "1" || word == std::to_string(values.yes))
    return true;
  if (word == "N" || word == "NO" || word == "0" || word == std::to_string(values.no)) return false;
  return std::nullopt;
}

// width is in code page 437 characters, one byte each, since Take measures the converted value; an
// umlaut counts once though UTF-8 needs two bytes for it.
std::string TooLong(std::size_t width, std::string_view what) {
  return "longer than the " + std::to_string(width) + " characters " + std::string(what);
}

// value is code page 437 text and is converted for the message. Take passes the outcome's value
// rather than what was typed, so c:\a is reported as "C:\A".
std::string RefusalText(Refusal why, std::string_view value) {
  const std::string quoted = "\"" + Cp437ToUtf8(value) + "\"";
  switch (why) {
    case Refusal::kNone: break;
    case Refusal::kInvalidDirectory:
      return quoted +
             " is not an acceptable directory: it must exist (with more than 4 "
             "characters), or be one that can be made on a named drive";
    case Refusal::kNeedProgramPath:
      return quoted +
             " names no program file: give its full path and file name, such as "
             "c:\\utils\\whatever.EXE";
    case Refusal::kNoFileDirectory:
      return quoted + " is in a directory that is not there and cannot be made";
    case Refusal::kNeedFilePath:
      return quoted +
             " names no file: give its full drive letter, path and file name, such as "
             "c:\\utils\\Your_Ad.Txt";
  }
  // Reached for kNone only. Take asks for a text just when there is a refusal, because an empty
  // one would read as "taken".
  return "";
}

// The user number in the form --print shows it, USER<number>.MSG, or as the
// screen asks for it.
std::string_view UserNumberOf(std::string_view value) {
  // The size must exceed the 8 characters of USER and .MSG, so a bare USER.MSG comes back whole
  // and fails the digit test in Take. For user12.msg, 10 characters long, substr(4, 2) gives "12".
  // The result is a view into value and lives no longer than its text.
  const std::string upper = common::UpcaseText(value);
  if (upper.size() > 8 && upper.starts_with("USER") && upper.ends_with(".MSG")) {
    return value.substr(4, value.size() - 8);
  }
  return value;
}

// Why a value is refused because its screen would store another one.
std::string Swapped(std::string_view stored) {
  return "its screen would store \"" + Cp437ToUtf8(stored) + "\" instead";
}

// Stores a yes/no screen's value: a yes/no byte, or a character.
void StoreYesNo(Settings& s, const SettingField& field, uint8_t value) {
  // Needs a field whose member is a uint8_t; std::get throws for any other type.
  s.*std::get<uint8_t Settings::*>(field.member) = value;
}

// Takes value (code page 437) by rule into s.*member; "" or why not. A
// value is taken only when its screen would store it as given, after the
// screen's plain transforms (capitals, the trailing backslashes, "D" for a
// directory's default); one the screen would refuse, or replace by another
// value, is refused.
std::string Take(const SetRule& rule, const SettingField& field, Settings& s,
                 const common::ConfigRecord& image, const std::string& value) {
  // Cases may write to s before the outcome is known to the caller, so s should be a copy that can
  // be dropped, as SetSettingValue arranges.
  switch (rule.how) {
    case How::kNoScreen: return "no question screen sets it: " + std::string(rule.why_not);
    case How::kEntry: {
      std::string& setting = s.*std::get<std::string Settings::*>(field.member);
      // Two limits apply: the width of the screen's field here, and the capacity of the setting
      // through outcome.cut below. A VirusDir of 83 characters passes this one and is refused by
      // the other, which is 79.
      if (value.size() > static_cast<std::size_t>(rule.entry.width)) {
        return TooLong(static_cast<std::size_t>(rule.entry.width), "its screen's field takes");
      }
      std::string transformed = rule.entry.upcase ? UpcaseText(value) : value;
      if (rule.entry.strip_backslashes) transformed = StripTrailingBackslash(transformed);
      // Tested after the transforms, so that a value of nothing but backslashes counts as empty
      // too. Without this the rule would fall back to the old setting and the script would not
      // learn that its value was dropped.
      if (transformed.empty()) return "empty: its screen keeps the old value for an empty entry";
      // Gets the value as typed, since the rule does its own transforms, and the old setting,
      // which it may keep. For directory rules this touches the drive, so it comes after the cheap
      // checks.
      const EntryOutcome outcome = ApplyEntryRule(rule.entry, value, setting);
      // The screen shows a cut value for confirmation; a script gets none.
      if (outcome.cut) return TooLong(rule.entry.capacity, "the setting holds");
      if (outcome.refusal != Refusal::kNone) return RefusalText(outcome.refusal, outcome.value);
      // A lone D is the one replacement let through: for these three checks it asks for the
      // default directory. For WorkDir1, "d" becomes "D" and is stored as
      // KELVORN_DEFAULT_WORK_DIRECTORY.
      const bool default_asked = transformed == "D" && (rule.entry.check == EntryCheck::kWorkDirectory ||
                                                        rule.entry.check == EntryCheck::kVirusDirectory ||
                                                        rule.entry.check == EntryCheck::kBadCrcDirectory);
      // With "rar" for ConvertFormat, transformed is "RAR" but the outcome is "ARJ", so the value
      // is refused with "ARJ" named in the reason.
      if (outcome.value != transformed && !default_asked) return Swapped(outcome.value);
      setting = outcome.value;
      return "";
    }
    case How::kYesNo: {
      const std::optional<bool> yes = YesNoWord(value, rule.yes_no);
      if (!yes) return "takes yes or no (Y, N, 1 or 0)";
      StoreYesNo(s, field, *yes ? rule.yes_no.yes : rule.yes_no.no);
      // The follow-up of a yes: the path is derived from the settings as they are now. A no leaves
      // the old path in place.
      if (field.name == "AddToTrashCanFil" && *yes) s.TrashCanFilPath = TrashCanFilPathOf(s);
      return "";
    }
    case How::kUserNumber: {
      if (value.size() > 255) return TooLong(255, "the user number's line takes");
      const std::string_view number = UserNumberOf(value);
      // The test for empty is needed because all_of is true for an empty range.
      const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      if (!digits) return "takes a user number (12, or USER12.MSG): its screen would store USER1.MSG";
      // The digits are used as text, so leading zeros stay: 007 gives USER007.MSG.
      s.LogUserMsgFile = UserMessageFileOf(number);
      return "";
    }
    case How::kMagic: {
      if (value.size() > 5) return TooLong(5, "its screen's field takes");
      int64_t n = 0;
      // The range is checked on 64 bits before the conversion, so 70000 is refused instead of
      // wrapping to a 16-bit word.
      if (!WholeNumber(value, &n) || n < 0 || n > 65535) {
        return "takes a whole number from 0 to 65535 (0 switches file points off)";
      }
      // The word from the record is the fallback the screen uses for text that is no number; the
      // checks above have already turned such text away.
      s.FilePointsMagic = FilePointsMagicOf(
          value, common::ReadWord(image.bytes, common::config_field::kFilePointsMagic));
      return "";
    }
    case How::kLevel: {
      if (value.size() > 255) return TooLong(255, "its screen's line takes");
      int64_t n = 0;
      if (!WholeNumber(value, &n)) return "takes a whole number: its screen would store 0";
      // The replacement differs by setting: 300 for VirusSl is refused with "1" in the message,
      // 256 for ExemptSl with "255".
      if (n > 255) return "above 255: " + Swapped(IntText(rule.level.above_255));
      if (n < -32768) return "below -32768: " + Swapped("0");
      // The value now fits an int16_t, and negative levels such as -5 are kept as they are.
      s.*std::get<int16_t Settings::*>(field.member) = LevelOf(rule.level, value);
      return "";
    }
    case How::kTrashCanText:
      if (value.size() > common::config_field::kTrashCanFilText.capacity) {
        return TooLong(common::config_field::kTrashCanFilText.capacity, "its screen's field takes");
      }
      if (value.empty()) return "empty: its screen keeps the old text for an empty entry";
      s.TrashCanFilText = TrashCanFilTextOf(value, s.TrashCanFilText);
      return "";
  }
  // No enumerator gets here, as each case returns. A new How without a case would end here and be
  // reported as taken with nothing stored.
  return "";
}

// A control character: no key of a question screen types one (the field
// beeps below 20h), and a CR LF in a text would end a line of the files the
// text is written into.
bool HoldsControlCharacter(std::string_view utf8, std::string_view cp437) {
  // Both forms are searched because each shows something the other hides. A tab is visible in the
  // UTF-8 text already; U+263A is an ordinary character there and becomes the control byte 01h
  // only in code page 437. Bytes of longer UTF-8 sequences are 80h or above and cannot match by
  // accident.
  auto control = [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b < 0x20 || b == 0x7F;
  };
  return std::any_of(utf8.begin(), utf8.end(), control) ||
         std::any_of(cp437.begin(), cp437.end(),
                     [](char c) { return static_cast<uint8_t>(c) < 0x20; });
}

}  // namespace

// A reserved field has no value to show and gives "".
std::string SettingValueText(const common::ConfigRecord& record, const SettingField& field) {
  const std::span<const uint8_t> b(record.bytes);
  switch (field.kind) {
    case Kind::kText: return Cp437ToUtf8(common::ReadPString(b, {field.offset, field.capacity}));
    case Kind::kFlag: return std::to_string(b[field.offset]);
    case Kind::kReserved: break;
    case Kind::kCharacter: {
      const uint8_t c = b[field.offset];
      // Tells the two character settings apart by content: 'Y' is shown as a letter, while the
      // beep code 7 is shown as "7" and so cannot put a bell into the output.
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      return letter ? std::string(1, static_cast<char>(c)) : std::to_string(c);
    }
    case Kind::kWord: return std::to_string(common::ReadWord(b, field.offset));
    case Kind::kSignedWord: return std::to_string(common::ReadInt16(b, field.offset));
  }
  return "";
}

std::string SetSettingValue(Settings& s, const common::ConfigRecord& image, std::string_view name,
                            std::string_view value) {
  const auto& fields = SettingFields();
  const auto field = std::find_if(fields.begin(), fields.end(),
                                  [&](const SettingField& f) { return SameName(f.name, name); });
  const auto rule = std::find_if(std::begin(kSetRules), std::end(kSetRules),
                                 [&](const SetRule& r) { return SameName(r.name, name); });
  if (field == fields.end() || rule == std::end(kSetRules)) {
    return "no such setting (kelvcfg --print lists them)";
  }
  std::string cp437;
  // Conversion comes first because the control character test and the lengths in Take work on the
  // converted text.
  if (!Utf8ToCp437(value, &cp437)) return "not UTF-8 text, or a character code page 437 lacks";
  if (HoldsControlCharacter(value, cp437)) {
    return "holds a control character (a line end, tab, bell or the like), which no screen takes";
  }
  // Take works on a copy, so a refusal leaves s untouched. The copy covers the settings only, not
  // what a directory test does on the drive.
  Settings changed = s;
  const std::string why = Take(*rule, *field, changed, image, cp437);
  if (why.empty()) s = changed;
  return why;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {  // control characters too, as the PC shows them, so no line is broken

      // 7Fh takes this way as well, as it has a picture of its own in code page 437.
      platform::AppendUtf8(out, platform::Cp437ToUnicode(b));
    }
  }
  return out;
}

bool Utf8ToCp437(std::string_view text, std::string* cp437) {
  // On a false return cp437 holds the characters converted so far, so callers should use it only
  // after true.
  cp437->clear();
  for (std::size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    // The leading bits give the length of the sequence: 110 for two bytes, 1110 for three, 11110
    // for four. A stray continuation byte such as 84h matches none and gets 0, which is refused
    // below.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return false;
    // The mask keeps the payload of the lead byte: 1Fh for two bytes, 0Fh for three, 07h for four.
    // C3h A9h gives 3, then 3 * 64 + 29h = E9h, the letter é.
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      ch = (ch << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    // Kept unchanged so that SetSettingValue can find control characters and name them as the
    // reason, instead of calling the text unconvertible.
    if (ch < 0x80) {  // control characters as they are, too
      cp437->push_back(static_cast<char>(ch));
      continue;
    }
    const int b = platform::UnicodeToCp437(ch);
    if (b < 0) return false;
    cp437->push_back(static_cast<char>(b));
  }
  return true;
}

}  // namespace setup
