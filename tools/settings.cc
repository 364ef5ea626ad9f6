#include "tools/settings.h"

#include <cstdlib>

namespace tools {

std::string EnvText(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

int64_t PositiveNumber(std::string_view text, int64_t fallback) {
  if (text.empty() || text.size() > 18) return fallback;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    n = n * 10 + (c - '0');
  }
  return n > 0 ? n : fallback;
}

ExtractionLimits LimitsFromEnvironment() {
  ExtractionLimits limits;
  limits.max_members = PositiveNumber(EnvText("KELVORN_MAX_MEMBERS"), kDefaultMaxMembers);
  limits.max_bytes = PositiveNumber(EnvText("KELVORN_MAX_BYTES"), kDefaultMaxBytes);
  return limits;
}

}  // namespace tools
