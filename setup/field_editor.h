// The line editor of the question screens (EditField) and the keyboard,
// cursor and speaker services it shares with them.
//
// A field has a fixed width on the current screen row, starts pre-filled and
// is edited with the cursor keys, Ins, Del and Backspace until ENTER or Esc.
// Keys are compared as whole 16-bit BIOS codes, so only the codes below have
// their special meaning; any other key with a character of 32 or above types
// that character, and the rest beep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace setup {

inline constexpr uint16_t kKeyIns = 0x5200;
inline constexpr uint16_t kKeyDel = 0x5300;
inline constexpr uint16_t kKeyEnter = 0x1C0D;
inline constexpr uint16_t kKeyBackspace = 0x0E08;
inline constexpr uint16_t kKeyEsc = 0x011B;
inline constexpr uint16_t kKeyLeft = 0x4B00;
inline constexpr uint16_t kKeyRight = 0x4D00;
inline constexpr uint16_t kKeyHome = 0x4700;
inline constexpr uint16_t kKeyEnd = 0x4F00;

// What EditField returns for a field left with Esc: the Escape character.
inline constexpr std::string_view kEscapeText = "\x1b";

// A field's text while it is edited.
struct FieldText {
  std::string text;        // never longer than width
  std::size_t width = 1;   // 1 to 255
  std::size_t pos = 1;     // the cursor, 1 to text.size() + 1
};

enum class FieldKeyResult {
  kNone,     // moved, typed or nothing: the text is shown again
  kDeleted,  // a character went: the text is shown with a blank after it
  kBeep,     // refused: ErrorBeep, nothing changed
  kDone,     // ENTER: the text is the result
  kEscaped,  // Esc: the text is now empty, the result is kEscapeText
};

// Applies one key to field; Ins flips *insert_mode. REQUIRES: field valid.
FieldKeyResult ApplyFieldKey(FieldText& field, uint16_t key, bool* insert_mode);

// Writes label at the cursor, then edits a field of width characters (1 to
// 255) in attr, pre-filled with initial (cut to width), the cursor behind
// its end, in State.InsertMode, which it keeps for the next field. Returns
// the text on ENTER, or kEscapeText on Esc (the field then blank on the
// screen). Afterwards the text attribute is as before and the cursor at the
// start of the next row. A field wider than the room left on its row stays on
// it, its text scrolled sideways to keep the cursor in sight.
std::string EditField(std::string_view label, int width, uint8_t attr, std::string_view initial);

// Waits for a key through the keyboard BIOS and returns its 16-bit code.
uint16_t ReadBiosKey();

// The two cursor shapes of the editor: scan lines 6 to 7 for overtype and 2
// to 7 for insert (11 to 12 and 2 to 12 on a monochrome display, mode 7).
enum class CursorShape { kOvertype, kInsert };
void SetCursorShape(CursorShape shape);

// The refusal sound: 450 Hz for 15 ms on the speaker.
void ErrorBeep();

}  // namespace setup
