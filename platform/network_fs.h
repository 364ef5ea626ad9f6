// Whether a host directory lies on a network file system, where the locks
// and shared memory that several writers of one database need do not reach
// every machine (NFS, SMB, 9p, FUSE mounts and the like).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// True for the file-system type numbers (statfs's f_type) of network and
// user-space file systems.
bool IsNetworkFileSystemType(uint64_t type);

// True when host_path (a file or a directory; a missing file is judged by
// its directory) is on such a file system. A path that cannot be looked at
// counts as local.
bool HostOnNetworkFileSystem(const std::string& host_path);

}  // namespace platform
