// kelvbridge: hands the uploads of T.A.G. nodes running in a DOS emulator or
// a virtual PC to kvorn695 on the host, through a spool directory that both
// see (docs/bridge.md).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/settings.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvbridge [--once] [--check] SETTINGS...\n"
    "       kelvbridge --help | --version\n"
    "  SETTINGS  a node's settings file, or a directory of them (*.conf)\n"
    "  --once    handle the requests waiting now, then end\n"
    "  --check   check the settings, say what would be served, then end\n"
    "Serves until SIGTERM, SIGINT or SIGHUP; see kelvbridge(1).\n";

std::string OwnDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string self(path, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  bridge::BridgeOptions options;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--once") {
      options.once = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      std::printf("kelvbridge (Kelvorn) %s\n", KELVORN_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "kelvbridge: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.self_dir = OwnDirectory();
  std::vector<bridge::NodeSettings> nodes;
  std::string error = bridge::LoadNodeSettings(paths, &nodes);
  if (!error.empty()) {
    std::fprintf(stderr, "kelvbridge: %s\n", error.c_str());
    return 1;
  }
  return bridge::RunBridge(nodes, options);
}
