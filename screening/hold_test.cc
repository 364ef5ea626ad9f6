/*
 * Checks when an unchecked upload is held and which cause is told. The tests call NoteNotScanned
 * and HoldUpload directly, without running an archiver or a scan, and then look at State, the log
 * and where the file ended up. HoldUpload returns to its caller, so no child process is needed.
 */
#include "screening/hold.h"

#include <stdlib.h>

#include <string>

#include "screening/screening_test_fixture.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::ReadHostFile;
using services::State;

class HoldTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
  }
  void TearDown() override {
    // The environment outlives a test, so a setting left behind would change the next one.
    unsetenv("KELVORN_UNSCANNED");
    ScreeningTest::TearDown();
  }
};

// Only "keep" keeps an unchecked upload on offer; anything else, a slip of
// the SysOp's fingers included, holds it, as the safe side.
TEST_F(HoldTest, OnlyKeepKeepsAnUncheckedUpload) {
  struct Case {
    const char* setting;  // nullptr: unset
    bool keep;
  } cases[] = {{nullptr, false}, {"", false},      {"hold", false}, {"keep", true},
               {"kep", false},   {"KEEP", false},  {" keep", false}, {"keep ", false},
               {"yes", false},   {"keeping", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    if (c.setting == nullptr) {
      unsetenv("KELVORN_UNSCANNED");
    } else {
      setenv("KELVORN_UNSCANNED", c.setting, 1);
    }
    EXPECT_EQ(KeepUnscanned(), c.keep);
  }
}

TEST_F(HoldTest, AnUnknownSettingHoldsTheUploadAndSaysSo) {
  setenv("KELVORN_UNSCANNED", "kepe", 1);
  // Code 0 means no status to tell; it is recorded as 1, as checked at the end.
  NoteNotScanned(0, "the archive test did not run");
  // KeepUnscanned writes its diagnostic while HoldUpload runs, so the capture must start before
  // that call.
  testing::internal::CaptureStderr();
  HoldUpload();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("KELVORN_UNSCANNED=kepe is neither hold nor keep; unchecked uploads are held"),
            std::string::npos)
      << said;
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(ReadHostFile(bbs.Host("BAD-CRC/FOO.ZIP")), "the upload");
  EXPECT_TRUE(Logged(C(7) + "  FOO.ZIP not scanned: the archive test did not run"));
  EXPECT_EQ(State.NotScannedCode, 1);
}

TEST_F(HoldTest, KeepLeavesTheUploadAndACheckedOrInfectedUploadIsNeverHeld) {
  struct Case {
    const char* what;
    const char* setting;
    const char* reason;  // "" : checked completely
    bool virus;
  } cases[] = {{"keep", "keep", "the scan did not end", false},
               {"checked", "hold", "", false},
               {"infected", "hold", "the scan did not end", true}};
  // Each case meets a different condition that stops HoldUpload: the setting, no cause, a virus
  // found. The file stays put each time, so one upload serves all three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("KELVORN_UNSCANNED", c.setting, 1);
    // NoteNotScanned keeps an earlier cause, so without this the "checked" case would still carry
    // the one from "keep".
    State.NotScanned.clear();
    if (*c.reason != '\0') NoteNotScanned(3, c.reason);
    State.VirusFound = c.virus;
    HoldUpload();
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP")), "the upload");
    EXPECT_FALSE(HostFileExists(bbs.Host("BAD-CRC/FOO.ZIP")));
  }
}

// The first cause is the one told; every cause clears KeepGoing.
TEST_F(HoldTest, TheFirstCauseIsKept) {
  NoteNotScanned(33, "its work directory stayed in use");
  // Set again so that the second call has something to clear, even though its cause and its code 2
  // are not kept.
  State.KeepGoing = true;
  NoteNotScanned(2, "the scan did not end");
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(State.NotScanned, "its work directory stayed in use");
  EXPECT_EQ(State.NotScannedCode, 33);
}

}  // namespace
}  // namespace screening
