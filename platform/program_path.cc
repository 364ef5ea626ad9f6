/*
 * Reads the executable's path from the /proc/self/exe link and cuts off the file name.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <array>

namespace platform {

std::string RunningProgramDir() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  const std::string path(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  // For "/prog" the slash is at 0, and "/" itself is kept.
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
