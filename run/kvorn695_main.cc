// kvorn695: the upload processor T.A.G. runs after every upload, with the
// caller's speed, port, user number, upload directory, file name and DIR file.
// Run by the SysOp with one option, it answers at the shell instead: --help,
// --version, or --check for the self-test of the host set-up; --recover
// takes over what runs that ended early left (the bridge runs it after a run
// that died).
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/owned_file.h"
#include "platform/process.h"
#include "run/bbs_files.h"
#include "run/configuration.h"
#include "run/journal.h"
#include "run/main_sequence.h"
#include "run/self_check.h"
#include "run/startup.h"
#include "services/run_state.h"

namespace {

// A journal of an ended run for the upload of upload_dir and name, never
// checked, left in the start directory for the recovery to take over: the
// recovery then treats it as it treats the upload of any run that ended
// before its check. An empty dir_file names no DIR file: the recovery then
// touches no DIR entry. Says on standard error when none can be made.
void LeaveUncheckedJournal(const std::string& upload_dir, const std::string& name,
                           const std::string& dir_file) {
  run::JournalEntry entry;
  entry.upload = common::UpcaseText(common::CutText(upload_dir, 255)) +
                 common::UpcaseText(common::CutText(name, 255));
  entry.name_at_start = common::CutText(name, 12);
  entry.dir_text = common::UpcaseText(common::CutText(dir_file, 255));
  entry.checked = false;
  static const char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device seed;
  std::mt19937 random(seed());
  int error = platform::kAccessDenied;
  for (int attempt = 0; attempt < 10 && error == platform::kAccessDenied; ++attempt) {
    std::string journal = "KVJ";
    for (int i = 0; i < 5; ++i) journal += kCharacters[random() % (sizeof kCharacters - 1)];
    platform::OwnedFile f;
    error = platform::CreateOwnedFile(
        f, common::JoinPath(services::State.StartDir, journal + ".JNL"), run::JournalText(entry));
    // Given up at once: the recovery takes over only journals nobody owns.
    if (error == platform::kOk) (void)platform::CloseOwnedFile(f);
  }
  if (error != platform::kOk) {
    std::fprintf(stderr, "kvorn695: %s is not held: no journal can be made in %s (error %d)\n",
                 entry.upload.c_str(), services::State.StartDir.c_str(), error);
  }
}

// kvorn695 --recover: loads the settings and the board's files as a run does
// (a failure there ends it as it ends a run, with its error report), then
// takes over the journals of ended runs. Ends with 0.
[[noreturn]] void Recover(int argc, char** argv) {
  services::State.StartDir = common::CutText(platform::CurrentDir(), 128);
  run::LoadConfiguration();
  run::NormaliseConfiguration();
  run::ReadBbsFiles();
  if (argc == 5) LeaveUncheckedJournal(argv[2], argv[3], argv[4]);
  run::HoldUploadsOfEndedRuns();
  platform::Halt(0);
}

}  // namespace

int main(int argc, char** argv) {
  // T.A.G. always passes six parameters, so a single option is the SysOp's,
  // and a run without any is a person at a shell.
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (argc <= 1) {
    std::fputs(run::kUsage.data(), stderr);
    return 2;
  }
  if (option == "--help") {
    std::fputs(run::kUsage.data(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (option == "--version") {
    std::printf("kvorn695 (Kelvorn) %s\n", KELVORN_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--recover") {
    if (argc != 2 && argc != 5) {
      std::fputs(run::kUsage.data(), stderr);
      return 2;
    }
    platform::InitMachine(argc, argv);
    Recover(argc, argv);
  }
  platform::InitMachine(argc, argv);
  if (option == "--check") return run::CheckHostSetUp();
  run::StartUp();
  run::MainSequence();
}
