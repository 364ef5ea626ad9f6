// For tests of the run: a fresh run state over the BBS of a TagBbs mapped as
// drive C:, the clock fixed at 5 March 1992, 09:05:07, and the state as
// start-up leaves it before the log is opened.
#pragma once

#include <stdlib.h>

#include "gtest/gtest.h"
#include "platform/drives.h"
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
    State = RunState{};
    static_cast<common::Config&>(State) = kelvorn_test::DefaultConfig();
    State.StartDir = "C:\\KELVORN";
    State.TransferSpeed = "0";
    State.PortText = "0";
    State.UserNumber = "2";
    State.UploadPath = "C:\\BBS\\DL\\";
    State.UploadName = "FOO.ZIP";
  }
  void TearDown() override { State = RunState{}; }

  kelvorn_test::TagBbs bbs;
};

}  // namespace services
