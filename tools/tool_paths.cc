#include "tools/tool_paths.h"

#include <map>
#include <memory>

#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace tools {

bool IsPlainAscii(const std::string& path) {
  for (unsigned char c : path) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string ToolPath(const std::string& host_path) {
  if (IsPlainAscii(host_path)) return host_path;
  // One descriptor per file for the stand-in's whole run: unar is started
  // once per member with the same archive.
  static std::map<std::string, std::unique_ptr<platform::HostReader>> opened;
  auto found = opened.find(host_path);
  if (found == opened.end()) {
    auto reader = std::make_unique<platform::HostReader>();
    if (reader->Open(host_path) != platform::kOk) return host_path;
    found = opened.emplace(host_path, std::move(reader)).first;
  }
  return found->second->ProcPath();
}

}  // namespace tools
