#include "services/programs.h"

#include <array>
#include <utility>

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/date_text.h"
#include "services/display.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace services {

namespace {

// The program name and the argument text are 128-character fields, and the
// path found along the PATH is held in 79 characters.
constexpr std::size_t kProgramField = 128;
constexpr std::size_t kFoundPathLength = 79;

void ReportNotFound(const std::string& name) {
  WriteErrorReport(platform::kFileNotFound, name + " not found in your DOS Path.");
  ShowMessage("Unable to locate " + name);
  const std::string messages = ShortMessagePath();
  WriteShortMessage(messages, 1,
                    ColorCode(2) + "On " + DateText("") + " at " + TimeText() +
                        " the following Kelvorn Error Occured:");
  WriteShortMessage(messages, 1, ColorCode(3) + name + " not found in your DOS PATH.");
  State.KeepGoing = false;
}

// The saved state of the fast console output while a child runs.
bool saved_muted = false;

}  // namespace

std::string SearchDosPath(std::string_view program, std::size_t longest) {
  const std::string path = platform::GetEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    start = end + 1;
    // An empty entry would name the current directory, which is never
    // searched: during the steps it is often the upload directory.
    if (entry.empty()) continue;
    if (entry.back() != '\\' && entry.back() != ':') entry += '\\';
    // A candidate too long for the field that holds it is passed over rather
    // than cut, so what is found is exactly what is started.
    const std::string candidate = entry + std::string(program);
    if (candidate.size() > longest) continue;
    uint8_t attr = 0;
    if (platform::GetFileAttr(candidate, &attr) == platform::kOk &&
        (attr & platform::kAttrDirectory) == 0) {
      return candidate;
    }
  }
  return "";
}

std::string DosReportText(int dos_error) {
  static constexpr std::array<std::pair<int, const char*>, 8> kTexts = {{
      {2, " [DOS Report] File Not Found: "},
      {3, " [DOS Report] Path not found: "},
      {5, " [DOS Report] Access denied: "},
      {6, " [DOS Report] Invalid Handle: "},
      {8, " [DOS Report] Not enough memory: "},
      {10, " [DOS Report] Invalid environnement: "},
      {11, " [DOS Report] Invalid format: "},
      {18, " [DOS Report] No more files: "},
  }};
  for (const auto& [error, text] : kTexts) {
    if (error == dos_error) return text;
  }
  return " [DOS Report] Unknown error: ";
}

int16_t RunProgram(std::string_view program, std::string_view arguments) {
  State.ProgramDosError = 0;
  State.ProgramExitKind = 0;
  State.ProgramExitCode = 0;
  State.ProgramNote.clear();
  const std::string name(program);

  // A command cut to fit its field would run something other than what the
  // step meant, so it is not run at all.
  if (program.size() > kProgramField || arguments.size() > kProgramField) {
    State.ProgramDosError = kCommandTooLong;
    WriteErrorReport(kCommandTooLong, " [Program Not Run] Command Line Too Long: " + name);
    return kCommandTooLong;
  }

  const std::string found = SearchDosPath(program, kFoundPathLength);
  if (found.empty()) {
    ReportNotFound(name);
    return 0;
  }

  const platform::ExecResult result = ExecMuted(found, arguments);

  State.ProgramNote = platform::LastExecNote();
  State.ProgramDosError = static_cast<int16_t>(result.dos_error);
  if (State.ProgramDosError != 0) {
    WriteErrorReport(State.ProgramDosError, DosReportText(State.ProgramDosError) + name);
    return State.ProgramDosError;
  }
  State.ProgramExitKind = static_cast<int16_t>(result.exit_kind);
  switch (State.ProgramExitKind) {
    case 0:
      State.ProgramExitCode = static_cast<int16_t>(result.exit_code & 0xFF);
      if (State.ProgramExitCode == kHostToolMissing) {
        const std::string missing =
            State.ProgramNote.empty() ? "a host tool it needs is not installed" : State.ProgramNote;
        WriteErrorReport(State.ProgramExitCode, " [Program Exit] " + name + ": " + missing);
      } else {
        WriteErrorReport(State.ProgramExitCode, " [Program Exit] " + name);
      }
      return State.ProgramExitCode;
    case 1:
      WriteErrorReport(1, " CTRL-C Pressed on local keyboard.");
      break;
    case 2:
      WriteErrorReport(2, " Device Error while running " + name);
      break;
    case 3:
      WriteErrorReport(3, name + " remained as TSR");
      break;
    default:
      break;
  }
  return State.ProgramExitKind;
}

platform::ExecResult ExecMuted(std::string_view program, std::string_view arguments) {
  if (program.size() > kProgramField || arguments.size() > kProgramField) {
    return platform::ExecResult{kCommandTooLong};
  }
  MuteFastOutput();
  platform::SwapVectors();
  const platform::ExecResult result = platform::Exec(program, arguments);
  platform::SwapVectors();
  RestoreFastOutput();
  return result;
}

void MuteFastOutput() {
  saved_muted = platform::ChildOutputMuted();
  platform::SetChildOutputMuted(true);
}

void RestoreFastOutput() { platform::SetChildOutputMuted(saved_muted); }

int ArchiveType(std::string_view name) {
  std::size_t slash = name.rfind('\\');
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Every hit sets the code, so of two extensions the one tested last wins.
  static constexpr std::array<std::pair<const char*, int>, 8> kTests = {{
      {".ARJ", kArjArchive},
      {".GIF", kGifPicture},
      {".ZIP", kZipArchive},
      {".LZH", kLzhArchive},
      {".ZOO", kZooArchive},
      {".PAK", kPakArchive},
      {".ARC", kArcArchive},
      {".ICE", kLzhArchive},
  }};
  int code = kNoArchive;
  for (const auto& [text, type] : kTests) {
    if (file.find(text) != std::string_view::npos) code = type;
  }
  return code;
}

}  // namespace services
