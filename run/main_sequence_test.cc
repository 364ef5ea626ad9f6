#include "run/main_sequence.h"

#include <vector>

#include "tests/run_test_fixture.h"

namespace run {

using services::RunTest;
using services::State;
namespace {

// The real sequence with every step replaced by one that records its name;
// the step named in fail_at clears KeepGoing, as a failing step does.
std::vector<std::string_view> ran;
std::string_view fail_at;

void Record(std::string_view name) {
  ran.push_back(name);
  if (name == fail_at) State.KeepGoing = false;
}

template <std::size_t I>
void RecordStep() {
  Record(MainSequenceSteps()[I].name);
}

template <std::size_t... I>
std::vector<SequenceStep> Recorders(std::index_sequence<I...>) {
  return {SequenceStep{MainSequenceSteps()[I].name, MainSequenceSteps()[I].when,
                       RecordStep<I>}...};
}

class MainSequenceTest : public RunTest {
 protected:
  std::vector<std::string_view> RunWith(std::string_view failing) {
    ran.clear();
    fail_at = failing;
    std::vector<SequenceStep> steps = Recorders(std::make_index_sequence<19>());
    RunSequence(steps);
    return ran;
  }
};

TEST_F(MainSequenceTest, EveryStepInItsOrder) {
  State.UseNoScan = true;
  State.UseTrashCan = true;
  State.TransferSpeed = "2400";
  ASSERT_EQ(MainSequenceSteps().size(), 19u);
  EXPECT_EQ(RunWith(""), (std::vector<std::string_view>{
                             "CheckUpload", "NoScanStep", "DetectAnsi", "ReadDirEntry",
                             "SendBanner", "TrashDelStep", "CrcTestStep", "CreateDir",
                             "ExtractArchive", "VirusScanStep", "NestedSearchStep",
                             "TrashCanStep", "RemoveDir", "ConvertStep", "ZipCommentStep",
                             "ArjCommentStep", "GifStep", "TrashCanFilStep", "FinishRun"}));
}

TEST_F(MainSequenceTest, SwitchesDecideTheirSteps) {
  State.UseNoScan = false;
  State.UseTrashCan = false;
  State.TransferSpeed = "0";
  std::vector<std::string_view> steps = RunWith("");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "NoScanStep"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "DetectAnsi"), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "TrashCanStep"), 0);
  EXPECT_EQ(steps.size(), 16u);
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
