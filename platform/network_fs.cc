#include "platform/network_fs.h"

#include <sys/vfs.h>

#include <algorithm>
#include <array>

namespace platform {

bool IsNetworkFileSystemType(uint64_t type) {
  static constexpr std::array<uint64_t, 12> kNetwork = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9p (shared folders of virtual machines)
      0x65735546,  // FUSE (sshfs and other user-space mounts)
      0x5346414F,  // AFS
      0x00C36400,  // Ceph
      0x01161970,  // GFS2
      0x73757245,  // Coda
      0x564C,      // NCP
      0x786F4256,  // VirtualBox shared folders
  };
  return std::find(kNetwork.begin(), kNetwork.end(), type) != kNetwork.end();
}

bool HostOnNetworkFileSystem(const std::string& host_path) {
  struct statfs fs {};
  if (statfs(host_path.c_str(), &fs) != 0) {
    const std::size_t slash = host_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    if (statfs(dir.c_str(), &fs) != 0) return false;
  }
  return IsNetworkFileSystemType(static_cast<uint64_t>(fs.f_type));
}

}  // namespace platform
