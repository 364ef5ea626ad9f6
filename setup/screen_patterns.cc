/*
 * Runs three kinds of question screen: a yes/no key, a text judged by a rule, and plainly typed
 * values. Each draws the header and its explanation before it reads; the two entry kinds repeat
 * until ReadYesKey confirms. A refused text first gets a message that waits for ENTER, then the
 * whole screen is drawn again.
 */
#include "setup/screen_patterns.h"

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

// The low byte of a BIOS key is its character: ENTER, 0x1C0D, gives 0x0D and means yes. Keys
// without a character, such as F1, give 0 and count as no, like Esc.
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

void EntryScreen(const Lines& explanation, const EntryRule& rule, std::string& setting) {
  const std::string old = setting;
  for (;;) {
    // Each pass starts from the value held on arrival, so a refused or rejected text is not
    // offered for editing again.
    setting = old;
    ScreenHeader();
    WriteLines(explanation);
    const EntryOutcome outcome =
        ApplyEntryRule(rule, EditField("Changes - ", rule.width, State.InputColor, setting), old);
    // Stored before the refusal is looked at, because the messages below quote it.
    setting = outcome.value;
    switch (outcome.refusal) {
      // This break leaves only the switch and goes on to the confirmation; the continue of the
      // other cases restarts the for loop.
      case Refusal::kNone: break;
      case Refusal::kInvalidDirectory: ShowInvalidDirectory(setting); continue;
      case Refusal::kNeedProgramPath: NeedProgramPath(); continue;
      case Refusal::kNeedFilePath: NeedFilePath(); continue;
      case Refusal::kNoFileDirectory: ShowNoFileDirectory(setting); continue;
    }
    platform::ConsoleWriteLn();
    platform::ConsoleWrite("\"" + setting + "\", is this correct [Y/n]?");
    if (ReadYesKey()) return;
  }
}

void ShowInvalidDirectory(std::string_view text) {
  // The red stays in force after the return; the next ScreenHeader sets white again.
  platform::TextColor(color::kRed);
  platform::ConsoleWriteLn("\a");
  platform::ConsoleWriteLn("Invalid Directory specification! Please try a different one...");
  platform::ConsoleWriteLn("\"" + std::string(text) + "\" is not an acceptable directory!");
  platform::ConsoleWriteLn();
  platform::ConsoleWrite("<Return> to continue\a");
  (void)platform::ReadLineEcho();  // only the ENTER matters
}

void ShowNoFileDirectory(std::string_view file) {
  platform::TextColor(color::kRed);
  platform::ConsoleWriteLn("\a");
  platform::ConsoleWriteLn("The directory of that file is not there and cannot be made!");
  platform::ConsoleWriteLn("\"" + std::string(file) + "\" cannot be written. Please try a different one...");
  platform::ConsoleWriteLn();
  platform::ConsoleWrite("<Return> to continue\a");
  (void)platform::ReadLineEcho();  // only the ENTER matters
}

void NeedProgramPath() {
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn("\a\a\aPlease specify a FULL path and FILENAME.EXE");
  platform::ConsoleWriteLn("      Example: c:\\utils\\whatever.EXE");
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn("--Paused--");
  (void)platform::ReadLineEcho();
}

void NeedFilePath() {
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn(
      "\a\a\aPlease specify the FULL - Drive Letter\\Path\\Filename of your Comment File.");
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn("Example: c:\\utils\\Your_Ad.Txt");
  platform::ConsoleWriteLn();
  platform::ConsoleWriteLn("--Paused--");
  (void)platform::ReadLineEcho();
}

std::vector<int16_t> PlainEntryScreen(
    const Lines& explanation, std::span<const PlainAnswer> answers,
    const std::function<std::string(const Lines&)>& confirmation) {
  Lines texts;
  do {
    ScreenHeader();
    WriteLines(explanation);
    // Without this, answers of a rejected round would stay in front, and texts[0] would still be
    // the first one typed.
    texts.clear();
    for (const PlainAnswer& answer : answers) {
      platform::ConsoleWrite(answer.prompt);
      std::string text = platform::ReadLineEcho();
      if (text.empty()) text = answer.rule.default_text;
      texts.push_back(text);
    }
    platform::ConsoleWriteLn();
    platform::ConsoleWrite(confirmation(texts));
  } while (!ReadYesKey());

  std::vector<int16_t> numbers;
  // Converts only after the confirmation; texts[i] belongs to answers[i] because each prompt added
  // exactly one text.
  for (std::size_t i = 0; i < answers.size(); ++i)
    numbers.push_back(LevelOf(answers[i].rule, texts[i]));
  return numbers;
}

}  // namespace setup
