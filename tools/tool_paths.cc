/*
 * Checks paths for printable ASCII and names opened files by descriptor.
 */
#include "tools/tool_paths.h"

#include "platform/dos_error.h"

namespace tools {

bool IsPlainAscii(const std::string& path) {
  // An empty path passes; byte 8E (142) exceeds 7E (126) and fails.
  for (unsigned char c : path) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

ToolFile::ToolFile(const std::string& host_path) {
  path_ = reader_.Open(host_path) == platform::kOk ? reader_.ProcPath() : host_path;
}

}  // namespace tools
