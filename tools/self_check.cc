#include "tools/self_check.h"

#include <cstdio>
#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/dos_paths.h"
#include "tools/host_tools.h"
#include "tools/settings.h"
#include "tools/tail.h"

namespace tools {
namespace {

void Line(std::string_view mark, std::string_view dos_name, std::string_view text) {
  const std::string line =
      std::string(mark) + std::string(dos_name) + ": " + std::string(text) + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// "a, b and c".
std::string Listed(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// One line for the programs the stand-in runs: all installed, or a line for
// each that is missing. True when none is.
bool CheckPrograms(std::string_view dos_name, const std::vector<std::string_view>& programs) {
  std::vector<std::string_view> missing;
  for (std::string_view p : programs) {
    if (platform::FindHostProgram(p).empty()) missing.push_back(p);
  }
  for (std::string_view p : missing) {
    CheckLine(false, dos_name,
              std::string(p) + " is missing (Debian package " + std::string(DebianPackageOf(p)) + ")");
  }
  if (missing.empty() && !programs.empty()) {
    CheckLine(true, dos_name, Listed(programs) + (programs.size() == 1 ? " is" : " are") + " installed");
  }
  return missing.empty();
}

// ZN.EXE's comment file, as ZN.EXE reads it.
bool CheckZipComment(std::string_view dos_name) {
  std::string setting = EnvText("KELVORN_ZIP_COMMENT");
  std::string host = setting;
  if (setting.empty()) {
    CheckLine(false, dos_name, "KELVORN_ZIP_COMMENT names no comment file");
    return false;
  }
  std::string text;
  if ((setting.size() >= 2 && setting[1] == ':' && !HostPathOf(setting, &host)) ||
      platform::HostReadFile(host, 16 << 20, &text) != platform::kOk) {
    CheckLine(false, dos_name, "the comment file KELVORN_ZIP_COMMENT=" + setting + " cannot be read");
    return false;
  }
  CheckLine(true, dos_name, "the comment file " + setting + " can be read");
  return true;
}

}  // namespace

bool IsCheckRequest(const Words& words) { return !words.empty() && words[0] == "--check"; }

void CheckLine(bool ok, std::string_view dos_name, std::string_view text) {
  Line(ok ? "ok    " : "FAIL  ", dos_name, text);
}

int SelfCheck(std::string_view dos_name, const Words& words) {
  bool ok = CheckPrograms(dos_name, HostToolsOf(dos_name));
  if (dos_name == "LHA.EXE") {
    bool writes = words.size() > 1 && UpperAscii(words[1]) == "A";
    if (writes) {
      ok = CheckPrograms(dos_name, {kLzhWriter}) && ok;
    } else if (platform::FindHostProgram(kLzhWriter).empty()) {
      Line("--    ", dos_name,
           std::string(kLzhWriter) + " is missing (Debian package " +
               std::string(DebianPackageOf(kLzhWriter)) + "): LZH archives are read, not written");
    }
  }
  if (dos_name == "SCAN.EXE") ok = CheckScanner() && ok;
  if (dos_name == "ZN.EXE") ok = CheckZipComment(dos_name) && ok;
  return ok ? 0 : 1;
}

}  // namespace tools
