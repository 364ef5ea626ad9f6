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

namespace {

// Adds name of dir when it is a regular file (never a link).
void AddWhenRegular(const std::shared_ptr<const platform::HostDir>& dir, const std::string& name,
                    std::vector<FoundFile>* files) {
  platform::HostFileId id;
  if (dir->Stat(name, &id) != platform::HostKind::kRegular) return;
  files->push_back({dir->PathOf(name), dir, name, id});
}

}  // namespace

bool ExpandFileSpec(std::string_view dos_spec, std::vector<FoundFile>* files) {
  std::size_t cut = dos_spec.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_spec : dos_spec.substr(cut + 1);
  auto dir = std::make_shared<platform::HostDir>();
  if (last.find_first_of("*?") == std::string_view::npos) {
    std::string host;
    if (!HostPathOf(dos_spec, &host)) return false;
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos ||
        dir->Open(slash == 0 ? "/" : host.substr(0, slash)) != platform::kOk) {
      return false;
    }
    const std::size_t before = files->size();
    AddWhenRegular(dir, host.substr(slash + 1), files);
    return files->size() > before;
  }
  // The directory is resolved once; the search gives each match's name as
  // it is on the disk.
  const std::string dos_dir(dos_spec.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  std::string host_dir;
  if (platform::HostPath(dos_dir.empty() ? "." : dos_dir + ".", &host_dir) != platform::kOk ||
      dir->Open(host_dir) != platform::kOk) {
    return false;
  }
  platform::SearchRec rec;
  int error = platform::FindFirst(dos_spec, platform::kAttrArchive | platform::kAttrReadOnly, rec);
  if (error == platform::kPathNotFound) return false;
  for (; error == platform::kOk; error = platform::FindNext(rec)) AddWhenRegular(dir, rec.name, files);
  return true;
}

}  // namespace tools
