// SCAN.EXE when clamscan does not end by itself: killed by a signal after
// whatever it printed, it has scanned nothing, and the scan is a failure,
// never clean and never a finding.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

class ScanSignalTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    saved_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb", 1);
    Write("DL/$VSCAN$/README.TXT", "nothing to see here\r\n");
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // clamscan replaced by a script that prints said and then kills itself
  // with signal (as the machine's limits or an operator would).
  void ClamscanKilledBy(const std::string& signal, const std::string& said) {
    const std::string bin = ToolsDirWithout(dir_ / ("bin-" + signal), "clamscan");
    const std::string script = bin + "/clamscan";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' '" << said << "'\nkill -" << signal
                          << " $$\nexit 0\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
  }

  std::string saved_path_;
};

TEST_F(ScanSignalTest, AScannerKilledByASignalIsAFailedScan) {
  struct Case {
    const char* signal;
    const char* said;  // what it printed before it died
  } cases[] = {
      {"KILL", ""},
      {"TERM", "----------- SCAN SUMMARY -----------\nKnown viruses: 1\nInfected files: 0\n"},
      {"SEGV", "README.TXT: OK\nKnown viruses: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    ClamscanKilledBy(c.signal, c.said);
    EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\DL\\$VSCAN$"), 2);
  }
}

}  // namespace
}  // namespace tools::testing
