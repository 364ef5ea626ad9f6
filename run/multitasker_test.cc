#include "run/multitasker.h"

#include <stdlib.h>

#include "platform/screen.h"
#include "tests/run_test_fixture.h"

namespace run {

using services::RunTest;
using services::State;
namespace {

class MultitaskerTest : public RunTest {
 protected:
  void TearDown() override {
    unsetenv("KELVORN_MULTITASKER");
    unsetenv("KELVORN_SHARE");
    RunTest::TearDown();
  }
};

TEST_F(MultitaskerTest, TextsByWhatAnswers) {
  struct Case {
    const char* multitasker;
    const char* share;
    const char* text;
    bool direct_video;
  } cases[] = {
      {"desqview", "1", " DESQview & SHARE Detected", false},
      {"desqview", "0", " DESQview Detected", false},
      {"windows", "1", " WINDOWS & SHARE Detected", false},
      {"windows", "0", " WINDOWS Detected", false},
      {"none", "1", " Tasking OFF / SHARE Detected", true},
      {"none", "0", " None Detected", true},
  };
  for (const Case& c : cases) {
    setenv("KELVORN_MULTITASKER", c.multitasker, 1);
    setenv("KELVORN_SHARE", c.share, 1);
    State.ShareInstalled = DetectShare();
    DetectMultitasker();
    EXPECT_EQ(State.MultitaskerText, c.text) << c.multitasker << " " << c.share;
    EXPECT_EQ(platform::DirectVideo(), c.direct_video) << c.multitasker << " " << c.share;
  }
}

}  // namespace
}  // namespace run
