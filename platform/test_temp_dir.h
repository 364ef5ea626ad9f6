// For tests only: a fresh host directory per test, with small helpers to put
// files in it and read them back. Removed with everything in it at the end.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Everything below tmp (a test's TMPDIR), as paths relative to it, but
// Kelvorn's own per-user directory itself, which stays (host_fs.h).
inline std::vector<std::string> LeftInTemp(const std::string& tmp) {
  const std::string own = "kelvorn-" + std::to_string(getuid());
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(tmp, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), tmp, ec).string();
    if (rel != own) left.push_back(rel);
  }
  return left;
}

class TempDir {
 public:
  TempDir() {
    std::string base = std::filesystem::temp_directory_path().string();
    std::string templ = base + "/kelvorn-XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only directories made by a test would stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        chmod(it->path().c_str(), 0755);
      }
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes content to the file name (below the directory), making its
  // directories; returns the host path.
  std::string Write(std::string_view name, std::string_view content) const {
    std::string p = *this / name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string MakeDir(std::string_view name) const {
    std::string p = *this / name;
    std::filesystem::create_directories(p);
    return p;
  }
  // The whole content of the file name, "" when it cannot be read.
  std::string Read(std::string_view name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::string path_;
};

}  // namespace platform
