#include "run/main_sequence.h"

#include <array>
#include <cstdlib>

#include "console/remote.h"
#include "console/status_screen.h"
#include "finishing/archive_comments.h"
#include "finishing/conversion.h"
#include "finishing/dir_file.h"
#include "finishing/diz.h"
#include "finishing/duplicates.h"
#include "finishing/gif_compression.h"
#include "finishing/trashcan_fil.h"
#include "platform/fault_hook.h"
#include "platform/process.h"
#include "platform/test_marks.h"
#include "platform/upload_budget.h"
#include "run/finish.h"
#include "run/journal.h"
#include "services/log.h"
#include "services/run_state.h"
#include "screening/crc_test.h"
#include "screening/extraction.h"
#include "screening/nested_search.h"
#include "screening/trash_lists.h"
#include "screening/upload_check.h"
#include "screening/virus_scan.h"
#include "screening/work_dirs.h"

namespace run {

using services::LogLine;
using services::State;
using services::StepOutcome;

namespace {

// A step that never ends the run, as the sequence runs it.
template <void (*step)()>
StepOutcome GoesOn() {
  step();
  return StepOutcome::kGoOn;
}

StepOutcome ReadDirStep() {
  switch (finishing::ReadDirEntry(State.UploadPath, State.UploadName, State.DirFilePath)) {
    case finishing::DirRead::kRead:
      console::RefreshStatus();
      console::MessageLine(State.DirFilePath + " Info Stored...");
      return StepOutcome::kGoOn;
    case finishing::DirRead::kReadError:
      LogLine("Error Reading " + State.DirFilePath);
      return StepOutcome::kGoOn;
    case finishing::DirRead::kNotOpened:
      break;
  }
  return StepOutcome::kEndRun;
}

void CreateWorkDir() { screening::CreateDir(State.WorkDir1); }
// What the upload itself holds, before the nested search adds what its
// nested archives hold: its description file and the digest of its members,
// taken as data, used only once the upload is found clean.
void ExtractUpload() {
  screening::ExtractArchive(State.UploadPath + State.UploadName, State.WorkDir1);
  if (!State.KeepGoing) return;
  finishing::TakeDiz(State.WorkDir1);
  finishing::TakeMembers(State.WorkDir1);
}
// The screening ends with the extraction work directory: the upload's budget
// with it, so that the finishing steps work within their own limits. With
// KeepGoing still set, the scan and the nested search found the upload
// clean, which the journal records.
void RemoveWorkDir() {
  if (State.KeepGoing && !State.VirusFound) JournalUploadChecked();
  screening::RemoveDir(State.WorkDir1);
  platform::CloseUploadBudget();
}
void ZipComment() { finishing::ZipCommentStep(State.UploadPath, State.UploadName); }
void ArjComment() { finishing::ArjCommentStep(State.UploadPath, State.UploadName); }
StepOutcome Finish() { FinishRun(); }

constexpr std::array<SequenceStep, 20> kMainSequence = {{
    {"CheckUpload", RunsWhen::KeepGoing, screening::CheckUpload},
    {"NoScanStep", RunsWhen::UseNoScan, screening::NoScanStep},
    {"DetectAnsi", RunsWhen::CallerOnLine, GoesOn<console::DetectAnsi>},
    {"ReadDirEntry", RunsWhen::KeepGoing, ReadDirStep},
    {"SendBanner", RunsWhen::KeepGoing, GoesOn<console::SendBanner>},
    {"TrashDelStep", RunsWhen::KeepGoing, screening::TrashDelStep},
    {"CrcTestStep", RunsWhen::KeepGoing, screening::CrcTestStep},
    {"CreateDir", RunsWhen::KeepGoing, GoesOn<CreateWorkDir>},
    {"ExtractArchive", RunsWhen::KeepGoing, GoesOn<ExtractUpload>},
    {"VirusScanStep", RunsWhen::KeepGoing, screening::VirusScanStep},
    {"NestedSearchStep", RunsWhen::KeepGoing, screening::NestedSearchStep},
    {"TrashCanStep", RunsWhen::UseTrashCan, GoesOn<screening::TrashCanStep>},
    {"RemoveDir", RunsWhen::Always, GoesOn<RemoveWorkDir>},
    {"DuplicateStep", RunsWhen::KeepGoing, finishing::DuplicateStep},
    {"ConvertStep", RunsWhen::KeepGoing, GoesOn<finishing::ConvertStep>},
    {"ZipCommentStep", RunsWhen::KeepGoing, GoesOn<ZipComment>},
    {"ArjCommentStep", RunsWhen::KeepGoing, GoesOn<ArjComment>},
    {"GifStep", RunsWhen::KeepGoing, GoesOn<finishing::GifStep>},
    {"TrashCanFilStep", RunsWhen::KeepGoing, GoesOn<finishing::TrashCanFilStep>},
    {"FinishRun", RunsWhen::Always, Finish},
}};

}  // namespace

std::span<const SequenceStep> MainSequenceSteps() { return kMainSequence; }

bool StepRuns(RunsWhen when) {
  switch (when) {
    case RunsWhen::KeepGoing:
      return State.KeepGoing;
    case RunsWhen::UseNoScan:
      return State.UseNoScan;
    case RunsWhen::CallerOnLine:
      return State.TransferSpeed != "0";
    case RunsWhen::UseTrashCan:
      return State.UseTrashCan;
    case RunsWhen::Always:
      return true;
  }
  return false;
}

void RunSequence(std::span<const SequenceStep> steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const SequenceStep& step = steps[i];
    if (!StepRuns(step.when)) continue;
    platform::FaultPoint(step.name);  // where a test may stop the run
    // An ended run skips every other step, the Always ones too: the finish
    // removes the work directories itself, and nothing may be recorded as
    // checked for an upload whose screening stopped.
    if (step.run() == StepOutcome::kEndRun && i + 2 < steps.size()) i = steps.size() - 2;
  }
}

void MainSequence() {
  HoldUploadsOfEndedRuns();
  // Every outside program of the screening draws on one budget of members,
  // bytes and time for the whole upload, however deep it nests.
  // One that cannot be made refuses every draw, and says so itself.
  (void)platform::OpenUploadBudget(platform::BudgetFromEnvironment());
  // An archive is tested once a run while it stays as tested; without the
  // marks' directory every test runs, which is only slower.
  (void)platform::OpenTestMarks();
  // One outside program after another: one note file serves them all.
  platform::KeepChildNoteForRun(true);
  RunSequence(MainSequenceSteps());
  // FinishRun ends the program; the sequence never comes back here.
  std::abort();
}

}  // namespace run
