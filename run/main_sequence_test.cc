#include "run/main_sequence.h"

#include <vector>

#include "tests/run_test_fixture.h"

namespace run {

using services::RunTest;
using services::State;
namespace {

// The real sequence with every step replaced by one that records its name;
// the step named in fail_at clears KeepGoing, as a failing step does, and
// the one named in end_at ends the run.
std::vector<std::string_view> ran;
std::string_view fail_at;
std::string_view end_at;

services::StepOutcome Record(std::string_view name) {
  ran.push_back(name);
  if (name == fail_at) State.KeepGoing = false;
  return name == end_at ? services::StepOutcome::kEndRun : services::StepOutcome::kGoOn;
}

template <std::size_t I>
services::StepOutcome RecordStep() {
  return Record(MainSequenceSteps()[I].name);
}

template <std::size_t... I>
std::vector<SequenceStep> Recorders(std::index_sequence<I...>) {
  return {SequenceStep{MainSequenceSteps()[I].name, MainSequenceSteps()[I].when,
                       RecordStep<I>}...};
}

class MainSequenceTest : public RunTest {
 protected:
  std::vector<std::string_view> RunWith(std::string_view failing, std::string_view ending = "") {
    ran.clear();
    fail_at = failing;
    end_at = ending;
    std::vector<SequenceStep> steps = Recorders(std::make_index_sequence<20>());
    RunSequence(steps);
    return ran;
  }
};

TEST_F(MainSequenceTest, EveryStepInItsOrder) {
  State.UseNoScan = true;
  State.UseTrashCan = true;
  State.TransferSpeed = "2400";
  ASSERT_EQ(MainSequenceSteps().size(), 20u);
  EXPECT_EQ(RunWith(""), (std::vector<std::string_view>{
                             "CheckUpload", "NoScanStep", "DetectAnsi", "ReadDirEntry",
                             "SendBanner", "TrashDelStep", "CrcTestStep", "CreateDir",
                             "ExtractArchive", "VirusScanStep", "NestedSearchStep",
                             "TrashCanStep", "RemoveDir", "DuplicateStep", "ConvertStep",
                             "ZipCommentStep", "ArjCommentStep", "GifStep", "TrashCanFilStep",
                             "FinishRun"}));
}

TEST_F(MainSequenceTest, SwitchesDecideTheirSteps) {
  State.UseNoScan = false;
  State.UseTrashCan = false;
  State.TransferSpeed = "0";
  std::vector<std::string_view> steps = RunWith("");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "NoScanStep"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "DetectAnsi"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "TrashCanStep"), 0);
  EXPECT_EQ(steps.size(), 17u);
}

TEST_F(MainSequenceTest, AScannerFailureSkipsTheRestButNotTheAlwaysSteps) {
  State.UseNoScan = true;
  State.UseTrashCan = true;
  State.TransferSpeed = "2400";
  EXPECT_EQ(RunWith("VirusScanStep"),
            (std::vector<std::string_view>{"CheckUpload", "NoScanStep", "DetectAnsi",
                                           "ReadDirEntry", "SendBanner", "TrashDelStep",
                                           "CrcTestStep", "CreateDir", "ExtractArchive",
                                           "VirusScanStep", "TrashCanStep", "RemoveDir",
                                           "FinishRun"}));
}

// A step that ends the run is followed by the finish alone: not even the
// work directory's removal runs, which would record a stopped screening as
// checked.
TEST_F(MainSequenceTest, AStepThatEndsTheRunGoesStraightToTheFinish) {
  State.UseNoScan = true;
  State.UseTrashCan = true;
  State.TransferSpeed = "2400";
  for (std::string_view ending : {"CheckUpload", "NoScanStep", "ReadDirEntry", "CrcTestStep",
                                  "VirusScanStep", "NestedSearchStep", "DuplicateStep"}) {
    SCOPED_TRACE(ending);
    State.KeepGoing = true;
    std::vector<std::string_view> steps = RunWith("", ending);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], ending);
    EXPECT_EQ(steps.back(), "FinishRun");
  }
  EXPECT_EQ(RunWith("", "NoScanStep"),
            (std::vector<std::string_view>{"CheckUpload", "NoScanStep", "FinishRun"}));
}

// The real steps: a DIR file that cannot be opened ends the run at its read.
TEST_F(MainSequenceTest, ADirFileThatCannotBeOpenedEndsTheRun) {
  State.DirFilePath = "C:\\BBS\\DL\\DIR9";
  const SequenceStep& read = MainSequenceSteps()[3];
  ASSERT_EQ(read.name, "ReadDirEntry");
  EXPECT_EQ(read.run(), services::StepOutcome::kEndRun);
  bbs.WriteDirFile("BBS/DL/DIR1", {{"", ""}});
  State.DirFilePath = "C:\\BBS\\DL\\DIR1";
  State.KeepGoing = true;
  EXPECT_EQ(read.run(), services::StepOutcome::kGoOn);
}

TEST_F(MainSequenceTest, SwitchStepsRunWhateverKeepGoingSays) {
  State.UseNoScan = true;
  State.UseTrashCan = true;
  State.TransferSpeed = "9600";
  State.KeepGoing = false;
  EXPECT_EQ(RunWith(""), (std::vector<std::string_view>{"NoScanStep", "DetectAnsi",
                                                         "TrashCanStep", "RemoveDir",
                                                         "FinishRun"}));
}

}  // namespace
}  // namespace run
