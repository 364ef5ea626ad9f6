// The settings of KVORN695.DAT as Name=value text, for SysOps who set up
// kelvcfg by script: each value shown as the record holds it, and each value
// given taken through the rules of the question screen that sets it
// (entry_rules.h), so that a script can store nothing a screen would refuse.
//
// Texts are UTF-8 here and code page 437 in the record.
#pragma once

#include <string>
#include <string_view>

#include "common/config_record.h"
#include "setup/settings.h"

namespace setup {

// The value of field as --print shows it: a text as the record holds it,
// VersionText included; a yes/no byte in decimal (a 2 stays 2); ConsoleBeeps
// as its character code (7 beeps, 32 is silent); UseColorCodes as its
// letter; a number in decimal, the security levels signed.
std::string SettingValueText(const common::ConfigRecord& record, const SettingField& field);

// Takes value into the setting called name (matched ignoring case) of s as
// its question screen would, with its follow-ups' effects (TRASHCAN.FIL
// switched on names the file in AltfilePath). image is the record as read,
// the MAGIC number's fallback. Returns "" when the value was taken, else why
// it was refused, s unchanged; a directory test that cannot change back or
// remove what it made ends the program (IoCheck).
//
// Yes/no settings take yes, no, y, n, 1 or 0 (ConsoleBeeps also 7 and 32);
// a text may not be longer than its screen's field takes nor be cut to fit
// its setting; settings that no screen sets (those refreshed from STATUS.DAT,
// VersionText, TrashCanFilPath) are refused.
std::string SetSettingValue(Settings& s, const common::ConfigRecord& image, std::string_view name,
                            std::string_view value);

// Code page 437 to UTF-8, control characters in their PC forms (01h as a
// smiling face), and back: false when text is not UTF-8 or holds a
// character that code page 437 lacks. ASCII control characters are taken as
// they are.
std::string Cp437ToUtf8(std::string_view text);
bool Utf8ToCp437(std::string_view text, std::string* cp437);

}  // namespace setup
