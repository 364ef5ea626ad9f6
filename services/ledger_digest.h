// SHA-256, the digest the upload ledger keeps of every upload: of a text in
// memory, and of a file read through the machine layer in blocks, so an
// upload of any size costs one pass and little memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// How the blocks are compressed: with the processor's SHA instructions
// where it has them (x86-64 SHA extensions, about six times the portable
// speed), else with portable code. Both give the same digest; kPortable
// forces the portable code, so each way is tested on a machine that has both.
enum class Sha256Engine { kFastest, kPortable };

// Whether this processor has the SHA instructions kFastest uses.
bool Sha256HasHardware();

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::kFastest);
  void Update(std::string_view data);
  // The digest as 64 lower-case hexadecimal digits. Ends the computation:
  // REQUIRES no Update after it.
  std::string HexDigest();

 private:
  using Compress = void (*)(uint32_t state[8], const uint8_t* blocks, std::size_t count);
  Compress compress_;
  uint32_t h_[8];
  uint8_t buffer_[64];
  std::size_t buffered_ = 0;
  uint64_t length_ = 0;
};

// The digest of data.
std::string Sha256Hex(std::string_view data);

// The largest file whose digest is taken: a run never spends minutes on one
// (a sparse file as large as the disk); a larger one has its size only.
inline constexpr int64_t kLargestDigested = int64_t(1) << 30;

// The digest and size of the regular file at host_path (a link is not
// followed), read once. Returns true and fills both (the digest "" for a
// file larger than kLargestDigested), or false when the file cannot be
// opened or read whole. *version (when given) is the version of the bytes
// digested (platform::HostReadWholeFile): while the file's
// platform::HostFileVersion is still that, the digest is still its digest;
// "" when no version can vouch for it.
bool Sha256OfHostFile(const std::string& host_path, std::string* digest, int64_t* size,
                      std::string* version = nullptr);

// The same for a DOS path, mapped through the drives.
bool Sha256OfDosFile(std::string_view dos_path, std::string* digest, int64_t* size,
                     std::string* version = nullptr);

// The SHA-256 of the set of the plain files directly in the host directory
// dir (what an extraction left there): of the lines of their SHA-256s, each
// ended by a line feed, in sorted order. Names, dates and the archive around
// them (its format, its comment) do not count, so the same files packed
// again in another format give the same digest. Links and directories are
// left out. "" when there is no plain file, or one cannot be read whole or
// is larger than kLargestDigested.
std::string MembersDigestOfHostDir(const std::string& dir);

// The same for a DOS directory, mapped through the drives.
std::string MembersDigestOfDosDir(std::string_view dos_dir);

}  // namespace services
