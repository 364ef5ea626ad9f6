#include "tools/dos_paths.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace tools {

bool HostPathOf(std::string_view dos_path, std::string* host) {
  while (dos_path.size() > 1 && (dos_path.back() == '\\' || dos_path.back() == '/')) {
    bool root = dos_path.size() == 3 && dos_path[1] == ':';
    if (root) break;
    dos_path.remove_suffix(1);
  }
  if (dos_path.empty()) return false;
  return platform::HostPath(dos_path, host) == platform::kOk;
}

bool ExpandFileSpec(std::string_view dos_spec, std::vector<std::string>* host_files) {
  std::size_t cut = dos_spec.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_spec : dos_spec.substr(cut + 1);
  if (last.find_first_of("*?") == std::string_view::npos) {
    std::string host;
    if (!HostPathOf(dos_spec, &host)) return false;
    if (platform::HostLstatKind(host) != platform::HostKind::kRegular) return false;
    host_files->push_back(host);
    return true;
  }
  std::string dir = std::string(dos_spec.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  platform::SearchRec rec;
  int error = platform::FindFirst(dos_spec, platform::kAttrArchive | platform::kAttrReadOnly, rec);
  if (error == platform::kPathNotFound) return false;
  while (error == platform::kOk) {
    std::string host;
    if (HostPathOf(dir + rec.name, &host) &&
        platform::HostLstatKind(host) == platform::HostKind::kRegular) {
      host_files->push_back(host);
    }
    error = platform::FindNext(rec);
  }
  return true;
}

}  // namespace tools
