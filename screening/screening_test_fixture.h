// For tests of the screening steps: the run state over a TagBbs as drive C:
// (run_test_fixture.h) with the log in place, outside programs as small host
// scripts in C:\BIN (the DOS PATH), and the end of a run through FinishRun
// observed as the exit status of a forked child.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/status_screen.h"
#include "gtest/gtest.h"
#include "platform/dir_search.h"
#include "platform/drives.h"
#include "platform/test_processes.h"
#include "tests/run_test_fixture.h"

namespace screening {

using kelvorn_test::C;

class ScreeningTest : public services::RunTest {
 protected:
  void SetUp() override {
    services::RunTest::SetUp();
    console::InstallMessageDisplay();
    // The steps end runs in a forked child; no thread runs in these tests.
    GTEST_FLAG_SET(death_test_style, "fast");
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BIN/.keep", "");
    setenv("DOS_PATH", "C:\\BIN", 1);
    services::State.WorkDir1 = "C:\\BBS\\DL\\$VSCAN$";
    services::State.WorkDir2 = "C:\\BBS\\DL\\$CVT$";
    services::State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    services::State.UploadKind = services::FileKind::Archive;
  }
  void TearDown() override {
    unsetenv("DOS_PATH");
    services::RunTest::TearDown();
  }

  // A program in C:\BIN (or the directory dir below C:\) that runs the shell
  // script body. The script knows its DOS drive as $ROOT, and `host P`
  // prints the host path of the DOS path P (drive C: only, case as given).
  std::string InstallProgram(const std::string& name, const std::string& body,
                             const std::string& dir = "BIN") {
    const std::string script = "#!/bin/sh\nROOT='" + bbs.root() +
                               "'\n"
                               "host() { printf '%s' \"$1\" | sed -e 's|^[Cc]:|'\"$ROOT\"'|' "
                               "-e 's|\\\\|/|g' -e 's|/$||'; }\n" +
                               body + "\n";
    bbs.Write(dir + "/" + name, script);
    const std::string host = bbs.Host(dir + "/" + name);
    chmod(host.c_str(), 0755);
    platform::AllowHostProgram(host);
    return host;
  }

  // A program that appends its name and arguments as one line to
  // C:\CALLS.TXT and exits with code.
  void InstallRecorder(const std::string& name, int code) {
    InstallProgram(name, "echo \"" + name + " $*\" >> \"$ROOT/CALLS.TXT\"\nexit " +
                             std::to_string(code));
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::string text = kelvorn_test::ReadHostFile(bbs.Host("CALLS.TXT"));
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // The log lines the steps wrote (the log starts empty in these tests).
  std::vector<std::string> Log() const { return bbs.LogLines(); }
  bool Logged(const std::string& line) const {
    std::vector<std::string> lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The names in the host directory dir below C:\, sorted.
  std::vector<std::string> Files(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(bbs.Host(dir), ec)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Marks the file (a DOS path) hidden; false where the file system keeps no
  // DOS attributes.
  static bool MakeHidden(const std::string& dos_path) {
    return platform::SetFileAttr(dos_path, platform::kAttrHidden | platform::kAttrArchive) == 0;
  }
};

}  // namespace screening
