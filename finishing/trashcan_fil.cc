#include "finishing/trashcan_fil.h"

#include "common/text.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "services/log.h"
#include "services/run_state.h"

namespace finishing {

std::string ReplaceTrashCanMarkers(std::string_view text) {
  std::string replaced = common::CutText(text, 45);
  for (char& c : replaced) {
    if (c == '^') c = '\x03';
  }
  for (char& c : replaced) {
    if (c == '~') c = '\x07';
  }
  return replaced;
}

void TrashCanFilStep() {
  services::RunState& s = services::State;
  if (!s.AddToTrashCanFil) return;
  const char* label = "  Updating TrashCan.Fil  ";
  console::StepLabel(label, console::StepState::Running);

  platform::TextFile file;
  if (platform::AppendText(file, s.TrashCanFilPath) != platform::kOk) {
    services::LogLine(services::ColorCode(7) + "  Error locating " + s.TrashCanFilPath);
    console::StepLabel(label, console::StepState::Failed);
    return;
  }

  s.TrashCanFilText = ReplaceTrashCanMarkers(s.TrashCanFilText);
  const std::string name = PadDirName(s.UploadName).substr(0, 8);
  // A list edited by hand often ends in a line without its line end: the
  // new entry would run on from it, changing that entry and leaving the new
  // name unlisted.
  const std::string line_end = platform::AppendStartsLine(file) ? "" : "\r\n";
  platform::IoCheck(platform::WriteLine(file, line_end + name + "   " + s.TrashCanFilText));
  // Closed before it is logged, so the log never claims a line the disk
  // did not take.
  platform::IoCheck(platform::CloseText(file));
  services::LogLine(services::ColorCode(2) + "  " + name + ".???" + services::ColorCode(9) + " added to " +
               s.TrashCanFilPath);

  console::StepLabel(label, console::StepState::Done);
  console::RefreshStatus();
  console::MessageLine(s.UploadName + " added to " + s.TrashCanFilPath);
  platform::Delay(500);
}

}  // namespace finishing
