#include "tools/dos_names.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"

namespace tools {
namespace {

// The characters DOS allows in a name besides letters and digits.
constexpr std::string_view kDosSpecials = "!#$%&'()-@^_`{}~";

char DosChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return platform::UpperAscii(char(c));
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return char(c);
  if (kDosSpecials.find(char(c)) != std::string_view::npos) return char(c);
  return '_';
}

// The name with one DOS character per character: UTF-8 continuation bytes
// are part of the character before them.
std::string DosChars(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80 && c < 0xC0 && i > 0 && static_cast<unsigned char>(name[i - 1]) >= 0x80) {
      continue;
    }
    out += name[i] == '.' ? '.' : DosChar(c);
  }
  return out;
}

}  // namespace

bool IsDosDeviceName(std::string_view base) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view d : kDevices) {
    if (base == d) return true;
  }
  if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT") &&
      base[3] >= '1' && base[3] <= '9') {
    return true;
  }
  return false;
}

std::string MakeDosName(std::string_view member_name) {
  std::size_t slash = member_name.find_last_of("/\\");
  if (slash != std::string_view::npos) member_name.remove_prefix(slash + 1);
  std::string chars = DosChars(member_name);
  std::size_t dot = chars.rfind('.');
  std::string base = dot == std::string::npos ? chars : chars.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : chars.substr(dot + 1);
  for (char& c : base) {
    if (c == '.') c = '_';
  }
  if (base.empty()) base = "_";
  base = base.substr(0, 8);
  ext = ext.substr(0, 3);
  if (IsDosDeviceName(base)) base = base.substr(0, 7) + "_";
  return ext.empty() ? base : base + "." + ext;
}

void DosNameSet::Take(const std::string& name) { taken_.insert(name); }

std::string DosNameSet::Claim(const std::string& name) {
  last_asked_ = last_taken_ = name;
  const auto known = next_.find(name);
  last_next_ = known == next_.end() ? 0 : known->second;
  if (taken_.insert(name).second) return name;
  std::size_t dot = name.find('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  unsigned long& n = next_[name];
  for (n = std::max(n, 1ul);; ++n) {
    std::string suffix = "~" + std::to_string(n);
    std::string candidate = base.substr(0, 8 - std::min<std::size_t>(suffix.size(), 8)) + suffix + ext;
    if (taken_.insert(candidate).second) {
      ++n;
      last_taken_ = candidate;
      return candidate;
    }
  }
}

void DosNameSet::UndoLastClaim() {
  taken_.erase(last_taken_);
  if (last_taken_ == last_asked_) return;
  if (last_next_ == 0) next_.erase(last_asked_);
  else next_[last_asked_] = last_next_;
}

}  // namespace tools
