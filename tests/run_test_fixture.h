// For tests of the run: a fresh run state over the BBS of a TagBbs mapped as
// drive C:, the clock fixed at 5 March 1992, 09:05:07, and the state as
// start-up leaves it before the log is opened. Every module that keeps state
// across calls starts as in a new process, so tests pass in any order and in
// one process: the run state, the log, the message display, the screen, the
// status screen, the file mode, the child-output switch and the work
// directory locks.
#pragma once

#include <stdlib.h>

#include "console/status_screen.h"
#include "gtest/gtest.h"
#include "platform/dir_locks.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "services/display.h"
#include "services/log.h"
#include "services/run_state.h"
#include "tests/bbs_fixture.h"

namespace services {

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    platform::InitDrives("C=" + bbs.root());
    ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), 0);
    setenv("KELVORN_CLOCK", kelvorn_test::kFixedClock, 1);
    ResetModules();
    static_cast<common::Config&>(State) = kelvorn_test::DefaultConfig();
    State.StartDir = "C:\\KELVORN";
    State.TransferSpeed = "0";
    State.PortText = "0";
    State.UserNumber = "2";
    State.UploadPath = "C:\\BBS\\DL\\";
    State.UploadName = "FOO.ZIP";
  }
  void TearDown() override { ResetModules(); }

  static void ResetModules() {
    State = RunState{};
    CloseLog();
    SetMessageDisplay(nullptr);
    platform::SetChildOutputMuted(false);
    platform::SetFileMode(2);
    platform::ResetScreenForTest();
    console::ResetStatusScreenForTest();
    platform::UnlockAllDirs();
  }

  kelvorn_test::TagBbs bbs;
};

}  // namespace services
