#include "finishing/conversion.h"

#include <string>
#include <vector>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/current_dir.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_record.h"
#include "services/run_state.h"
#include "screening/extraction.h"
#include "screening/file_routines.h"
#include "screening/work_dirs.h"

namespace finishing {

namespace {

using services::ColorCode;
using services::State;

using console::kAnsiYellow;
using console::kAnsiCyan;
using console::kAnsiWhite;

// The archiver that packs each target format; the argument text is the
// switches, the new archive and the work files.
struct Archiver {
  std::string_view format;
  std::string_view program;
  std::string_view switches;
};
constexpr Archiver kArchivers[] = {
    {"ZIP", "PKZIP.EXE ", ""},
    {"LZH", "LHA.EXE", " a "},
    {"ARJ", "ARJ.EXE", " a -e -y "},
};

const Archiver* ArchiverFor(std::string_view format) {
  for (const Archiver& a : kArchivers) {
    if (a.format == format) return &a;
  }
  return nullptr;
}

// Command-line parameter 5 as T.A.G. passed it.
std::string UploadNameAsPassed() {
  const std::vector<std::string>& params = platform::ParamList();
  return params.size() >= 5 ? params[4] : State.UploadNameAtStart;
}

// True when anything at all (hidden and system files and directories too)
// has the name path, so the archiver's add command would write into it.
bool NameTaken(std::string_view path) {
  platform::SearchRec rec;
  return platform::FindFirst(path, platform::kAttrHidden | platform::kAttrSystem |
                                       platform::kAttrDirectory,
                             rec) == platform::kOk;
}

// Calls matches with each line of the text file at path until it answers
// true; false when no line does or the file cannot be read.
template <typename Matches>
bool AnyLine(std::string_view path, Matches matches) {
  platform::TextFile list;
  if (!services::OpenListFile(list, path)) return false;
  bool found = false;
  std::string line;
  while (!found && !platform::TextEof(list)) {
    if (platform::ReadLine(list, &line) != platform::kOk) break;
    found = matches(line);
  }
  platform::CloseUnwritten(list);
  return found;
}

}  // namespace

bool NoConvertLstNames(std::string_view list_path, std::string_view dir) {
  const std::string wanted = common::UpcaseText(dir);
  return AnyLine(list_path, [&](const std::string& line) {
    return !line.empty() && common::UpcaseText(line) == wanted;
  });
}

bool NoConvertFilNames(std::string_view list_path, std::string_view name) {
  bool substring_mode = false;
  return AnyLine(list_path, [&](std::string line) {
    if (!line.empty() && line[0] == ';') {
      line = " ";
    } else if (!line.empty() && line[0] == '^') {
      line.erase(0, 1);
      substring_mode = true;
    }
    const std::string entry = common::UpcaseText(line);
    return substring_mode ? name.find(entry) != std::string_view::npos : entry == name;
  });
}

void ConvertStep() {
  const services::CurrentDirKeeper keeper;
  if (!State.ConvertUploads || State.UploadKind != services::FileKind::Archive) return;
  const Archiver* archiver = ArchiverFor(State.ConvertFormat);
  if (archiver == nullptr) return;

  // The upload's own name is what is deleted after a success and what the
  // run goes on with after a failure: the base name cut to 8 characters and
  // the extension cut to 3 would name another file for anything but 8.3.
  const std::string own_name = State.UploadName;
  const std::string base_name = own_name.substr(0, own_name.find('.')).substr(0, 8);
  const std::string target_name = base_name + "." + State.ConvertFormat;
  if (target_name == own_name) return;

  if (NoConvertLstNames(common::JoinPath(State.StartDir, "NOCNVRT.LST"), State.UploadPath)) {
    services::LogLine(ColorCode(2) + "  " + State.UploadPath + own_name +
                 " was not converted. See the NOCNVRT.LST");
    console::RefreshStatus();
    console::MessageLineLn(State.UploadPath + " is specified as NoConvert");
    return;
  }
  if (NoConvertFilNames(common::JoinPath(State.StartDir, "NOCNVRT.FIL"), own_name)) {
    services::LogLine(ColorCode(2) + "  " + State.UploadPath + own_name +
                 " was not converted. See the NOCNVRT.FIL");
    console::RefreshStatus();
    console::MessageLineLn(own_name + " is specified in the NoConvert.Fil");
    return;
  }
  // An archive of the target name belongs to another upload: the archiver
  // would add this upload's files to it, and the upload would be deleted.
  if (NameTaken(State.UploadPath + target_name)) {
    services::LogLine(ColorCode(2) + "  " + State.UploadPath + own_name + " was not converted: " +
                 State.UploadPath + target_name + " exists already");
    console::RefreshStatus();
    console::MessageLineLn(target_name + " exists already, " + own_name + " not converted");
    return;
  }

  constexpr std::string_view kLabel = " Converting File Formats ";
  screening::CreateDir(State.WorkDir2);
  console::StepLabel(kLabel, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Converting " + own_name + " to " + target_name + " format,");
  const auto& ansi = State.AnsiColours;
  console::SendLine(ansi[kAnsiCyan] + "Converting " + ansi[kAnsiWhite] + own_name + " To " +
                    target_name + ansi[kAnsiYellow] + " Please Wait...");

  bool converted = false;
  // KeepGoing cleared here: the work directory stayed another run's.
  if (State.KeepGoing) screening::ExtractArchive(State.UploadPath + own_name, State.WorkDir2);
  if (State.KeepGoing) {
    // Where its programs start; the step names its files by full paths.
    (void)platform::ChangeDir(common::WithoutTrailingBackslash(State.UploadPath));
    const std::string arguments = std::string(archiver->switches) + State.UploadPath +
                                  base_name + "." + std::string(archiver->format) + " " +
                                  State.WorkDir2 + "\\*.*";
    State.UploadName = target_name;
    // The target did not exist (NameTaken above): a kill from here on
    // leaves what the next run takes away, or finishes.
    services::RecordConverting(target_name);
    console::RefreshStatus();
    console::MessageLine("ReCompressing " + State.UploadName);
    console::SendText(ansi[kAnsiCyan] + "ReCompressing... " + ansi[kAnsiWhite] +
                      State.UploadName);
    const int16_t result = services::RunProgram(archiver->program, arguments);
    converted = result == 0 && State.KeepGoing;
  }

  if (converted) {
    services::LogLine(ColorCode(9) + "  Kelvorn " + ColorCode(1) + "Converted " + ColorCode(3) +
                 UploadNameAsPassed() + ColorCode(9) + " To " + ColorCode(3) +
                 State.ConvertFormat + " Format!");
    services::RecordConverted();
    screening::EraseFile(State.UploadPath + own_name);
    // The DIR entry names the new archive from now on, so a run that stops
    // before its finish never leaves it naming the deleted upload.
    // Quietly: the step's own label and messages stay as they are.
    (void)UpdateDirEntry(State.UploadPath, State.UploadName, State.DirFilePath,
                         DirUpdateShown::Silently);  // a failure reports itself
    console::MessageLine(" All Done!");
    console::SendLine(ansi[kAnsiCyan] + " All Done!");
    console::StepLabel(kLabel, console::StepState::Done);
  } else {
    services::LogLine(ColorCode(7) + "  Error Converting " + ColorCode(2) + State.UploadName +
                 " [DosExitCode=" + std::to_string(State.ProgramExitCode) +
                 " DosError=" + std::to_string(State.ProgramDosError) + "]");
    console::MessageLine(" Error Converting File!");
    console::SendLine(ansi[kAnsiCyan] + " Error Converting File!");
    State.UploadName = own_name;
    State.KeepGoing = false;
    console::StepLabel(kLabel, console::StepState::Failed);
  }

  screening::RemoveDir(State.WorkDir2);
  console::RefreshStatus();
}

}  // namespace finishing
