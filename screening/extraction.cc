#include "screening/extraction.h"

#include <string>

#include "console/remote.h"
#include "console/status_screen.h"
#include "services/log.h"
#include "services/file_access.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "platform/dos_error.h"
#include "screening/hold.h"

namespace screening {

namespace {

struct ExtractCommand {
  std::string program;
  std::string arguments;
};

// The archiver of the archive's type and its command tail. Only ARJ and LHA
// take the target directory with a trailing backslash. A name of no archive
// type gets no program, which RunProgram reports as not found.
ExtractCommand CommandFor(std::string_view archive, std::string_view target) {
  const std::string a(archive);
  const std::string t(target);
  switch (services::ArchiveType(archive)) {
    case services::kZipArchive:
      return {"Pkunzip.exe", " -O " + a + " " + t};
    case services::kArjArchive:
      return {"ARJ.EXE", " e -y " + a + " " + t + "\\"};
    case services::kLzhArchive:
      return {"LHA.EXE", " e " + a + " " + t + "\\"};
    case services::kArcArchive:
      return {"PKXARC.COM", " -r " + a + " " + t};
    case services::kPakArchive:
      return {"PAK.EXE", " e /WA " + a + " " + t};
    case services::kZooArchive:
      return {"ZOO.EXE", " -extract " + a + " " + t};
    default:
      return {};
  }
}

}  // namespace

void ExtractArchive(std::string_view archive, std::string_view target) {
  services::RunState& s = services::State;
  if (s.UploadKind != services::FileKind::Archive) return;

  console::RefreshStatus();  // the free-space field
  if (services::NotEnoughSpace(archive, 4)) {
    services::LogLine(services::ColorCode(7) + "  Not Enough Space to UnCompress " + s.UploadName);
    console::RefreshStatus();
    console::MessageLineLn(std::string(1, s.ConsoleBeeps) + " Not Enough Space to UnCompress " +
                           s.UploadName);
  }

  const ExtractCommand command = CommandFor(archive, target);
  console::RefreshStatus();
  console::MessageLine("UnCompressing " + std::string(archive));
  console::SendLine("UnCompressing file, Please Wait...");

  // RunProgram clears KeepGoing when the archiver is not on the PATH; an
  // earlier step's failure (the nested search goes on after one) is not this
  // extraction's, yet a missing archiver must be seen even after one.
  const bool was_going = s.KeepGoing;
  s.KeepGoing = true;
  int16_t result = services::RunProgram(command.program, command.arguments);
  const bool archiver_missing = !s.KeepGoing;
  s.KeepGoing = was_going;
  s.RunExitCode = result;
  if (result != 0 || archiver_missing) {
    services::WriteErrorReport(s.ProgramExitCode, " [UnCompressing " + command.program + " " +
                                                 command.arguments + "]");
    s.KeepGoing = false;
    console::MessageLine(" Error Uncompressing!");
    // What the scan work directory should have received was never scanned.
    if (target == s.WorkDir1) {
      const std::string what =
          archive == s.UploadPath + s.UploadName
              ? std::string("it")
              : "the nested archive " + std::string(archive.substr(archive.rfind('\\') + 1));
      NoteNotScanned(archiver_missing ? platform::kFileNotFound : result,
                     what + " could not be extracted: " +
                         ProgramFailure(command.program, archiver_missing));
    }
  } else {
    console::MessageLine(" All Done!");
  }
}

}  // namespace screening
