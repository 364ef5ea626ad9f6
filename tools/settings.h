// The stand-ins' settings, read from the environment the BBS runs them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/upload_budget.h"

namespace tools {

inline constexpr int64_t kDefaultMaxMembers = platform::kDefaultMaxMembers;
inline constexpr int64_t kDefaultMaxBytes = platform::kDefaultMaxBytes;

// What one extraction may write: KELVORN_MAX_MEMBERS files and
// KELVORN_MAX_BYTES bytes in all. An unset, empty or unusable value (not a
// whole number above 0) gives the default.
struct ExtractionLimits {
  int64_t max_members = kDefaultMaxMembers;
  int64_t max_bytes = kDefaultMaxBytes;
};
ExtractionLimits LimitsFromEnvironment();

// The text of an environment variable, "" when unset.
std::string EnvText(std::string_view name);

// A positive whole number from text ("4096"), or fallback when text is not one.
int64_t PositiveNumber(std::string_view text, int64_t fallback);

}  // namespace tools
