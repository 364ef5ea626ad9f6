// For kelvcfg's tests in this process: a fresh temporary directory as drive
// C:, its C:\KELVORN the current directory and kelvcfg's StartDir, and State
// holding the settings of an installation of the test BBS, as read from its
// data file. The drives and State are put back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/settings.h"
#include "setup/setup_state.h"

namespace setup_test {

class StartDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.MakeDir("KELVORN");
    platform::InitDrives("C=" + tmp_.path());
    ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), platform::kOk);
    setup::State = setup::SetupState{};
    setup::State.StartDir = "C:\\KELVORN";
    const std::string bytes = InstalledDataFile();
    std::copy_n(bytes.begin(), setup::State.RecordImage.bytes.size(),
                setup::State.RecordImage.bytes.begin());
    setup::State.Config = setup::SettingsOfRecord(setup::State.RecordImage);
  }
  void TearDown() override {
    setup::State = setup::SetupState{};
    platform::InitDrivesFromEnvironment();
  }

  // Makes the directory name below C:\ ("BBS/GFILES"), with its parents.
  void MakeDir(std::string_view name) const { tmp_.MakeDir(name); }
  bool HostExists(std::string_view name) const { return std::filesystem::exists(tmp_ / name); }
  const std::string& root() const { return tmp_.path(); }

 private:
  platform::TempDir tmp_;
};

}  // namespace setup_test
