#include "tools/host_tools.h"

#include <string>
#include <utility>

#include "platform/diagnostics.h"
#include "tools/report.h"

namespace tools {

std::string_view DebianPackageOf(std::string_view tool) {
  static constexpr std::pair<std::string_view, std::string_view> kPackages[] = {
      {"lsar", "unar"},         {"unar", "unar"},       {"unzip", "unzip"},
      {"zip", "zip"},           {"arj", "arj"},         {"lhasa", "lhasa"},
      {"jlha", "jlha-utils"},   {"arc", "arc"},         {"nomarch", "nomarch"},
      {"clamscan", "clamav"},   {"clamdscan", "clamdscan"}, {"gifsicle", "gifsicle"},
      {"convert", "imagemagick"}, {"/bin/sh", "dash"},     {"7z", "p7zip-full"},
  };
  for (const auto& [program, package] : kPackages) {
    if (program == tool) return package;
  }
  return "";
}

const std::vector<std::string_view>& HostToolsOf(std::string_view dos_name) {
  using Tools = std::vector<std::string_view>;
  // Every extraction lists with lsar and streams with unar; every test lists
  // with lsar, then runs the format's own test; every addition tests what it
  // wrote.
  static const std::pair<std::string_view, Tools> kNeeds[] = {
      {"PKUNZIP.EXE", {"lsar", "unar", "unzip"}},
      {"PKZIP.EXE", {"zip", "lsar", "unzip"}},
      {"ARJ.EXE", {"lsar", "unar", "arj", "7z"}},
      {"LHA.EXE", {"lsar", "unar", "lhasa", "7z"}},
      {"PKXARC.COM", {"lsar", "unar", "arc"}},
      {"PAK.EXE", {"lsar", "unar", "nomarch"}},
      {"ZOO.EXE", {"lsar", "unar"}},
      {"SCAN.EXE", {"clamscan", "lsar", "unar"}},  // the last two open what ClamAV cannot
      {"ZN.EXE", {"zip", "lsar", "unzip"}},
      {"GIFLITE.EXE", {"gifsicle"}},
      {"2JPG.EXE", {"convert"}},
      {"COMMAND.COM", {"/bin/sh"}},
  };
  static const Tools kNone;
  for (const auto& [name, tools] : kNeeds) {
    if (name == dos_name) return tools;
  }
  return kNone;
}

void ReportToolMissing(std::string_view tool) {
  const std::string name(tool);
  Report(name + " is not installed");
  platform::HostDiagnostic(name + " is missing (Debian package " +
                           std::string(DebianPackageOf(tool)) + ")");
}

}  // namespace tools
