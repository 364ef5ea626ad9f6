/*
 * Counts the lines of a directory list in StartDir, or creates the list with its preset lines when
 * it does not open, then asks for one more directory per screen. The two public editors check
 * their settings and fill in a ListKind; EditList does the counting and the dialogue. ListEntry
 * shapes the typed text before AppendEntry writes it. The list is closed before the first
 * question, because each entry opens and closes it again for itself.
 */
#include "setup/list_editors.h"

#include <vector>

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

// The views refer to text the kind does not own, which has to outlive the EditList call; string
// literals do. Lines built from the settings go into the vectors, which own their strings.
struct ListKind {
  std::string_view file_name;
  std::string_view new_file_message;
  std::string_view count_head;  // the count line up to the number
  std::vector<std::string> automatic_lines;
  std::vector<std::string> explanation;  // shown while the file is new
  // Controls the request on screen only: ListEntry ends every entry with a backslash either way.
  bool ask_for_backslash;
};

// Appends entry as a line of its own and closes the list, so it is on disk
// at once. A last line left without its line end (a list edited by hand)
// gets one first, or the entry would run on into it.
void AppendEntry(const std::string& path, const std::string& entry) {
  // Asked before the list is opened for appending, so the answer describes the file as it was
  // left.
  const bool unended = platform::LastLineUnended(path);
  platform::TextFile file;
  platform::IoCheck(platform::AppendText(file, path));
  if (unended) platform::IoCheck(platform::WriteLine(file, ""));
  platform::IoCheck(platform::WriteLine(file, entry));
  platform::IoCheck(platform::CloseText(file));
}

void EditList(const ListKind& kind) {
  const std::string path = common::JoinPath(State.StartDir, kind.file_name);
  // The number of the next entry, one more than the lines read: a list of 3 lines gives 4.
  int counter = 1;
  bool existing = false;
  platform::TextFile file;
  if (platform::OpenTextRead(file, path) == platform::kOk) {
    std::string line;
    while (!platform::TextEof(file)) {
      platform::IoCheck(platform::ReadLine(file, &line));
      ++counter;
    }
    (void)platform::CloseText(file);  // read only: nothing of ours to lose
    existing = true;
  } else {
    platform::IoCheck(platform::CreateText(file, path));
    platform::ConsoleWriteLn(kind.new_file_message);
    // These lines do not advance counter. A new NoScan.Lst gets four of them and still asks for
    // Directory #1; the next run counts them and asks for #5.
    for (const std::string& line : kind.automatic_lines) {
      platform::IoCheck(platform::WriteLine(file, line));
    }
    platform::IoCheck(platform::CloseText(file));
  }

  for (;;) {
    ScreenHeader();
    if (existing) {
      const int held = counter - 1;
      platform::ConsoleWriteLn(std::string(kind.count_head) + IntText(held) +
                               (held == 1 ? " directory in it but you can now add to it."
                                          : " directories in it but you can now add to it."));
    } else {
      for (const std::string& line : kind.explanation) platform::ConsoleWriteLn(line);
    }
    if (kind.ask_for_backslash) {
      platform::ConsoleWriteLn("Please end each entry with a trailing backslash ('\\').");
    }
    platform::ConsoleWriteLn("Just hit \"<ENTER>\" on a Blank line when you are done.");
    platform::ConsoleWrite("Directory #" + IntText(counter) + " = ");
    const std::string typed = platform::ReadLineEcho();
    // Tests the raw text, so a lone backslash does not end the dialogue.
    if (typed.empty()) return;
    AppendEntry(path, ListEntry(typed));
    ++counter;
  }
}

}  // namespace

std::string ListEntry(std::string_view typed) {
  // Cutting comes first, so the added backslash makes at most 255 characters: 300 typed ones
  // become 254 and the backslash. "C:\UP" and "C:\UP\" both give "C:\UP\".
  return StripTrailingBackslash(typed.substr(0, 254)) + "\\";
}

void EditNoScanList() {
  const Settings& s = State.Config;
  if (s.UseNoScan == 0) return;
  EditList({
      .file_name = "NoScan.Lst",
      .new_file_message = "Making a NEW NoScan.Lst File...",
      .count_head = "NoScan.Lst already exist with ",
      .automatic_lines = {"C:\\", s.BbsPath + "\\", s.GfilesPath, s.AltfilePath},
      .explanation = {"Because you have chosen to utilize the NOSCAN feature you will now",
                      "need to enter the \"Upload Directories\" that Kelvorn should NOT process"},
      .ask_for_backslash = true,
  });
}

void EditComntDirList() {
  const Settings& s = State.Config;
  // One of the two flags is enough. With both at zero the list is neither created nor shown.
  if (s.AddZipComments == 0 && s.AddArjComments == 0) return;
  EditList({
      .file_name = "ComntDir.Lst",
      .new_file_message = "Making a NEW \"COMNTDIR.LST\" File...",
      .count_head = "ComntDir.Lst already exist with ",
      .automatic_lines = {},
      .explanation = {"Because you have chosen to add ZIP or ARJ comments to files uploaded",
                      "to \"" + s.BbsName + "\", Kelvorn will now need to know what directories",
                      "will allow Comments. If there are some directories that should be",
                      "excluded please don't list them here, otherwise list them now."},
      .ask_for_backslash = false,
  });
}

}  // namespace setup
