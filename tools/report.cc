#include "tools/report.h"

#include <cstdio>
#include <string>

namespace tools {
namespace {
std::string& Name() {
  static std::string name = "KELVTOOL";
  return name;
}
}  // namespace

void SetReportName(std::string_view dos_name) { Name() = std::string(dos_name); }

void Report(std::string_view message) {
  std::string line = Name() + ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tools
