/*
 * Edits one line of text in place on the screen. EditField draws the field, waits for a key and
 * hands it to ApplyFieldKey, whose result tells it whether to beep, go on or finish; the loop then
 * draws again from the changed text. ApplyFieldKey touches neither screen nor keyboard, so the
 * editing rules stand apart from the display. The cursor counts from 1, one more than the string
 * index it stands for, and State.InsertMode carries over from one field to the next.
 */
#include "setup/field_editor.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

// Insert mode refuses a character once the text is full, overtype only when the cursor is behind
// the last place. With width 3, the text abc and the cursor at 2, inserting beeps but overtyping X
// gives aXc. A refusal returns before the cursor moves.
void TypeCharacter(FieldText& f, char ch, bool insert_mode, FieldKeyResult* result) {
  if (insert_mode) {
    if (f.text.size() >= f.width) {
      *result = FieldKeyResult::kBeep;
      return;
    }
    f.text.insert(f.pos - 1, 1, ch);
  } else {
    if (f.pos > f.width) {
      *result = FieldKeyResult::kBeep;
      return;
    }
    if (f.pos <= f.text.size()) {
      f.text[f.pos - 1] = ch;
    } else {
      f.text += ch;
    }
  }
  ++f.pos;
}

}  // namespace

FieldKeyResult ApplyFieldKey(FieldText& f, uint16_t key, bool* insert_mode) {
  FieldKeyResult result = FieldKeyResult::kNone;
  switch (key) {
    case kKeyIns:
      *insert_mode = !*insert_mode;
      break;
    case kKeyDel:
      if (!f.text.empty() && f.pos <= f.text.size()) {
        f.text.erase(f.pos - 1, 1);
        result = FieldKeyResult::kDeleted;
      }
      break;
    case kKeyEnter:
      result = FieldKeyResult::kDone;
      break;
    case kKeyBackspace:
      // Moving back first makes pos - 1 the index of the character before the old cursor: abc with
      // the cursor at 3 becomes ac with it at 2.
      if (f.pos > 1) {
        --f.pos;
        f.text.erase(f.pos - 1, 1);
        result = FieldKeyResult::kDeleted;
      } else {
        result = FieldKeyResult::kBeep;
      }
      break;
    case kKeyEsc:
      f.text.clear();
      f.pos = 1;
      result = FieldKeyResult::kEscaped;
      break;
    case kKeyLeft:
      if (f.pos > 1) --f.pos;
      break;
    case kKeyRight:
      if (f.pos <= f.text.size()) ++f.pos;
      break;
    case kKeyHome:
      f.pos = 1;
      break;
    case kKeyEnd:
      f.pos = f.text.size() + 1;
      break;
    default: {
      // The low byte of the code is the character; keys without one, such as the function keys,
      // have 0 there and beep. It is unsigned so that characters from 128 up do not count as below
      // 32.
      const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
      if (ch < 32) {
        result = FieldKeyResult::kBeep;
      } else {
        TypeCharacter(f, static_cast<char>(ch), *insert_mode, &result);
      }
    }
  }
  return result;
}

std::string EditField(std::string_view label, int width, uint8_t attr, std::string_view initial) {
  platform::ConsoleWrite(label);
  const uint8_t saved_attr = platform::TextAttr();
  platform::SetTextAttr(attr);
  const int x0 = platform::WhereX();
  const int y0 = platform::WhereY();

  FieldText field;
  field.width = static_cast<std::size_t>(std::clamp(width, 1, 255));
  field.text = std::string(initial.substr(0, field.width));
  field.pos = field.text.size() + 1;

  // The cells the field has on its row. The cursor may stand one place
  // behind a full text, so a field needs one cell more than its width to be
  // shown whole; a wider one shows the part around the cursor.
  const std::size_t room = static_cast<std::size_t>(platform::kScreenColumns - x0 + 1);
  const std::size_t shown = std::min(field.width, room);
  // A field exactly as wide as the room already scrolls: with room 60 and a text of 60, the cursor
  // behind it has index 60, so first becomes 1 and the cursor stands in the last cell.
  const bool scrolls = field.width >= room;
  std::size_t first = 0;  // the text index in the field's first cell
  auto clear_field = [&] {
    platform::WriteAt(x0, y0, std::string(shown, ' '), attr);
    platform::GotoXY(x0, y0);
  };
  clear_field();

  std::string result;
  for (bool done = false; !done;) {
    const std::size_t cursor = field.pos - 1;
    if (scrolls) {
      if (cursor < first) first = cursor;
      if (cursor >= first + room) first = cursor - room + 1;
    }
    // Every cell of the field is written, so a deleted character's old last
    // cell is cleared as well.
    std::string cells = field.text.substr(std::min(first, field.text.size()), shown);
    cells.resize(shown, ' ');
    platform::WriteAt(x0, y0, cells, attr);
    platform::GotoXY(x0 + static_cast<int>(cursor - first), y0);
    SetCursorShape(State.InsertMode ? CursorShape::kInsert : CursorShape::kOvertype);

    switch (ApplyFieldKey(field, ReadBiosKey(), &State.InsertMode)) {
      case FieldKeyResult::kNone:
      case FieldKeyResult::kDeleted:
        break;
      case FieldKeyResult::kBeep:
        ErrorBeep();
        break;
      case FieldKeyResult::kDone:
        result = field.text;
        done = true;
        break;
      case FieldKeyResult::kEscaped:
        clear_field();
        result = std::string(kEscapeText);
        done = true;
        break;
    }
  }
  platform::SetTextAttr(saved_attr);
  platform::ConsoleWriteLn();
  return result;
}

uint16_t ReadBiosKey() { return platform::ReadKey(); }

void SetCursorShape(CursorShape shape) {
  const bool mono = platform::VideoMode() == 7;
  if (shape == CursorShape::kInsert) {
    platform::SetCursorShape(2, mono ? 12 : 7);
  } else {
    platform::SetCursorShape(mono ? 11 : 6, mono ? 12 : 7);
  }
}

void ErrorBeep() { platform::SpeakerTone(450, 15); }

}  // namespace setup
