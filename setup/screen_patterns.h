// The three patterns every question screen of kelvcfg is made of: a yes/no
// question, an entry edited in a field and confirmed, and plain line entries
// read as numbers. Each starts with ScreenHeader and its explanation lines
// and works on a setting the caller names; nothing is written to the data
// file here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

using Lines = std::vector<std::string>;

// The explanation, an empty line and the question; one key without echo,
// ENTER counting as Y. Stores yes_value in setting when the key is y or Y,
// else no_value (Esc included), whatever setting held, and returns whether
// the answer was yes. The caller runs the follow-up screens.
bool YesNoScreen(const Lines& explanation, std::string_view question, uint8_t& setting,
                 uint8_t yes_value = 1, uint8_t no_value = 0);

// The field of an entry screen and what is done to its result.
struct EntryField {
  int width = 1;              // the field's width in EditField
  std::size_t capacity = 0;   // what the setting stores
  bool upcase = false;        // UpcaseText
  bool strip_backslashes = false;  // then StripTrailingBackslash
  // The screen's own rules, in order, on the stored value (never empty):
  // they may change it, and return false when they refused it after showing
  // their message, so that the screen starts again with the old value.
  std::function<bool(std::string& value, const std::string& old)> rules = nullptr;
};

// Edits setting in a field labelled "Changes - " in InputColor below the
// explanation until the SysOp confirms it ("<value>", is this correct
// [Y/n]?", ENTER counting as Y). The result goes through the transforms and
// is cut to the capacity; an empty result keeps the old value, and so does a
// field left with Esc, which would otherwise store the Escape character.
// Any key but Y or ENTER at the question starts again from the old value.
void EntryScreen(const Lines& explanation, const EntryField& field, std::string& setting);

// One answer of a plain-entry screen.
struct PlainAnswer {
  std::string_view prompt;        // written before the line input
  std::string_view default_text;  // taken for an empty answer
  int16_t above_255 = 0;          // what a number above 255 becomes
};

// Reads each answer with the plain line input after its prompt, then shows
// confirmation(answers) after a line end; one key, ENTER counting as Y, and
// anything but Y starts again with empty answers. Returns the numbers of the
// confirmed answers (PlainNumber).
std::vector<int16_t> PlainEntryScreen(const Lines& explanation, std::span<const PlainAnswer> answers,
                                      const std::function<std::string(const Lines&)>& confirmation);

// The number of a plain answer: decimal digits after an optional sign and
// leading blanks, else 0; above 255 it is above_255; negative values stay
// (one below -32768 does not fit and gives 0).
int16_t PlainNumber(std::string_view answer, int16_t above_255);

// Reads one key without echo and tells whether it says yes: y, Y or ENTER.
bool ReadYesKey();

}  // namespace setup
