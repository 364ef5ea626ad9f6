#include "platform/test_marks.h"

#include <stdlib.h>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr const char* kMarksVariable = "KELVORN_TESTED";

std::string& MarksDir() {
  static std::string dir;
  return dir;
}

void RemoveMarksDir() {
  // Best effort: what is left is in TMPDIR only, and the next run removes
  // a dead run's private directory.
  if (!MarksDir().empty()) (void)HostRemoveTree(MarksDir());
  MarksDir().clear();
}

}  // namespace

int OpenTestMarks() {
  CloseTestMarks();
  static bool teardown_added = false;
  if (!teardown_added) {
    AddMachineTeardown(RemoveMarksDir);
    teardown_added = true;
  }
  std::string dir;
  int error = HostMakePrivateDir(HostTempDir(), "kvtested", &dir);
  if (error != kOk) return error;
  MarksDir() = dir;
  setenv(kMarksVariable, dir.c_str(), 1);
  return kOk;
}

void CloseTestMarks() {
  unsetenv(kMarksVariable);
  RemoveMarksDir();
}

std::string TestMarksDir() { return GetEnv(kMarksVariable); }

}  // namespace platform
