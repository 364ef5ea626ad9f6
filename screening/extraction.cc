#include "screening/extraction.h"

#include <string>

#include "console/remote.h"
#include "console/status_screen.h"
#include "run/log.h"
#include "run/programs.h"
#include "run/run_state.h"
#include "run/sysop_notices.h"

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
  switch (run::ArchiveType(archive)) {
    case run::kZipArchive:
      return {"Pkunzip.exe", " -O " + a + " " + t};
    case run::kArjArchive:
      return {"ARJ.EXE", " e -y " + a + " " + t + "\\"};
    case run::kLzhArchive:
      return {"LHA.EXE", " e " + a + " " + t + "\\"};
    case run::kArcArchive:
      return {"PKXARC.COM", " -r " + a + " " + t};
    case run::kPakArchive:
      return {"PAK.EXE", " e /WA " + a + " " + t};
    case run::kZooArchive:
      return {"ZOO.EXE", " -extract " + a + " " + t};
    default:
      return {};
  }
}

}  // namespace

void ExtractArchive(std::string_view archive, std::string_view target) {
  run::RunState& s = run::State;
  if (s.UploadKind != run::FileKind::Archive) return;

  console::RefreshStatus();  // the free-space field
  if (run::NotEnoughSpace(archive, 4)) {
    run::LogLine(run::ColorCode(7) + "  Not Enough Space to UnCompress " + s.UploadName);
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
  int16_t result = run::RunProgram(command.program, command.arguments);
  const bool archiver_missing = !s.KeepGoing;
  s.KeepGoing = was_going;
  s.RunExitCode = result;
  if (result != 0 || archiver_missing) {
    run::WriteErrorReport(s.ProgramExitCode, " [UnCompressing " + command.program + " " +
                                                 command.arguments + "]");
    s.KeepGoing = false;
    console::MessageLine(" Error Uncompressing!");
  } else {
    console::MessageLine(" All Done!");
  }
}

}  // namespace screening
