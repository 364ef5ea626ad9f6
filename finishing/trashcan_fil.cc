#include "finishing/trashcan_fil.h"

#include "common/text.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"

namespace finishing {

namespace {

// True when the text file at path ends in a line without its line end (an
// end-of-file mark after it does not count), as a list edited by hand often
// does: a line appended there would run on from it, changing that entry's
// text and leaving the new name unlisted. A file that cannot be read counts
// as ended.
bool LastLineUnended(std::string_view path) {
  platform::RecordFile file;
  if (services::OpenRecords(file, path, 1, services::kReadAccess) != platform::kOk) return false;
  // The byte at position at, or a line end when it cannot be read.
  auto byte_at = [&file](int64_t at) {
    char c = '\n';
    if (at < 0 || platform::SeekRecord(file, at) != platform::kOk ||
        platform::ReadRecords(file, &c) != platform::kOk) {
      return '\n';
    }
    return c;
  };
  int64_t size = 0;
  char last = '\n';
  if (platform::FileSizeRecords(file, &size) == platform::kOk) {
    last = byte_at(size - 1);
    if (last == '\x1a') last = byte_at(size - 2);
  }
  platform::CloseFile(file);
  return last != '\n';
}

}  // namespace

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
  const std::string line_end = LastLineUnended(s.TrashCanFilPath) ? "\r\n" : "";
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
