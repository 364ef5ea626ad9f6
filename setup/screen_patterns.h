// The three patterns every question screen of kelvcfg is made of: a yes/no
// question, an entry edited in a field and confirmed, and plain line entries
// read as numbers. Each starts with ScreenHeader and its explanation lines
// and works on a setting the caller names; nothing is written to the data
// file here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setup/entry_rules.h"

namespace setup {

using Lines = std::vector<std::string>;

// The explanation, an empty line and the question; one key without echo,
// ENTER counting as Y. Stores yes_value in setting when the key is y or Y,
// else no_value (Esc included), whatever setting held, and returns whether
// the answer was yes. The caller runs the follow-up screens.
bool YesNoScreen(const Lines& explanation, std::string_view question, uint8_t& setting,
                 uint8_t yes_value = 1, uint8_t no_value = 0);

// Edits setting in a field labelled "Changes - " in InputColor below the
// explanation until the SysOp confirms it ("<value>", is this correct
// [Y/n]?", ENTER counting as Y). The result goes through the rule
// (ApplyEntryRule): an empty result, and a field left with Esc, keep the old
// value; a refused one shows its message and the screen starts again from
// the old value. Any key but Y or ENTER at the question starts again from
// the old value.
void EntryScreen(const Lines& explanation, const EntryRule& rule, std::string& setting);

// The messages of a refused entry; each waits for ENTER.
// Red, with bells: the refused text between double quotes is no directory.
void ShowInvalidDirectory(std::string_view text);
// Red, with bells: the directory of the file (between double quotes) is
// not there and cannot be made.
void ShowNoFileDirectory(std::string_view file);
// Three bells: a program is named by its full path and file name.
void NeedProgramPath();
// Three bells: a comment or bulletin file is named by its full path.
void NeedFilePath();

// One answer of a plain-entry screen.
struct PlainAnswer {
  std::string_view prompt;  // written before the line input
  LevelRule rule;           // its default text and what a number above 255 becomes
};

// Reads each answer with the plain line input after its prompt (an empty
// one becoming its default text), then shows confirmation(answers) after a
// line end; one key, ENTER counting as Y, and anything but Y starts again
// with empty answers. Returns the numbers of the confirmed answers
// (PlainNumber).
std::vector<int16_t> PlainEntryScreen(const Lines& explanation,
                                      std::span<const PlainAnswer> answers,
                                      const std::function<std::string(const Lines&)>& confirmation);

// Reads one key without echo and tells whether it says yes: y, Y or ENTER.
bool ReadYesKey();

}  // namespace setup
