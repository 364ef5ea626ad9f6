#include "setup/screen_patterns.h"

#include "common/text.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/field_editor.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

void WriteLines(const Lines& lines) {
  for (const std::string& line : lines) platform::ConsoleWriteLn(line);
}

}  // namespace

bool ReadYesKey() {
  const char ch = static_cast<char>(ReadBiosKey() & 0xFF);
  return ch == '\r' || ch == 'y' || ch == 'Y';
}

bool YesNoScreen(const Lines& explanation, std::string_view question, uint8_t& setting,
                 uint8_t yes_value, uint8_t no_value) {
  ScreenHeader();
  WriteLines(explanation);
  platform::ConsoleWriteLn();
  platform::ConsoleWrite(question);
  const bool yes = ReadYesKey();
  setting = yes ? yes_value : no_value;
  return yes;
}

void EntryScreen(const Lines& explanation, const EntryField& field, std::string& setting) {
  const std::string old = setting;
  for (;;) {
    setting = old;
    ScreenHeader();
    WriteLines(explanation);
    std::string result = EditField("Changes - ", field.width, State.InputColor, setting);
    if (result == kEscapeText) result.clear();
    if (field.upcase) result = UpcaseText(result);
    if (field.strip_backslashes) result = StripTrailingBackslash(result);
    setting = common::CutText(result, field.capacity);
    if (setting.empty()) setting = old;
    if (field.rules && !field.rules(setting, old)) continue;
    platform::ConsoleWriteLn();
    platform::ConsoleWrite("\"" + setting + "\", is this correct [Y/n]?");
    if (ReadYesKey()) return;
  }
}

std::vector<int16_t> PlainEntryScreen(const Lines& explanation, std::span<const PlainAnswer> answers,
                                      const std::function<std::string(const Lines&)>& confirmation) {
  Lines texts;
  do {
    ScreenHeader();
    WriteLines(explanation);
    texts.clear();
    for (const PlainAnswer& answer : answers) {
      platform::ConsoleWrite(answer.prompt);
      std::string text = platform::ReadLineEcho();
      if (text.empty()) text = answer.default_text;
      texts.push_back(text);
    }
    platform::ConsoleWriteLn();
    platform::ConsoleWrite(confirmation(texts));
  } while (!ReadYesKey());

  std::vector<int16_t> numbers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    numbers.push_back(PlainNumber(texts[i], answers[i].above_255));
  }
  return numbers;
}

int16_t PlainNumber(std::string_view answer, int16_t above_255) {
  std::size_t i = 0;
  while (i < answer.size() && answer[i] == ' ') ++i;
  bool negative = false;
  if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) negative = answer[i++] == '-';
  if (i == answer.size()) return 0;
  int64_t value = 0;
  for (; i < answer.size(); ++i) {
    if (answer[i] < '0' || answer[i] > '9') return 0;
    if (value <= 100000) value = value * 10 + (answer[i] - '0');
  }
  if (negative) value = -value;
  if (value > 255) return above_255;
  if (value < -32768) return 0;
  return static_cast<int16_t>(value);
}

}  // namespace setup
