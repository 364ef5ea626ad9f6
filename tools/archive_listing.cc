#include "tools/archive_listing.h"

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/dos_names.h"
#include "tools/file_io.h"
#include "tools/tool_paths.h"

namespace tools {
namespace {

// The most of lsar's listing that is read; a longer one is refused.
constexpr int64_t kMaxListingBytes = int64_t(256) << 20;
// The most text one entry of the listing may take (names are at most 64 KiB).
constexpr int64_t kMaxEntryBytes = int64_t(1) << 20;
// What lsar may take: enough for a few hundred thousand entries.
constexpr int64_t kLsarMemory = int64_t(1) << 30;

// Host systems whose archivers store DOS attributes in the attribute field.
// ARJ: MS-DOS, OS/2, Windows 95, Windows NT. LHA: generic, MS-DOS, OS/2,
// Windows 95, Windows NT.
bool DosAttributesOf(const JsonValue& entry) {
  int64_t arj = entry.IntegerOr("ARJOS", -1);
  if (arj >= 0) return arj == 0 || arj == 5 || arj == 10 || arj == 11;
  int64_t lha = entry.IntegerOr("LHAOS", -1);
  if (lha >= 0) return lha == 0 || lha == 'M' || lha == '2' || lha == 'w' || lha == 'W';
  return true;
}

void ChecksumOf(const JsonValue& entry, ArchiveMember* m) {
  static constexpr std::pair<std::string_view, int> kKeys[] = {
      {"ZipCRC32", 32}, {"ARJCRC32", 32}, {"LHACRC16", 16}, {"ARCCRC16", 16}, {"ZooCRC16", 16},
      {"RARCRC32", 32}, {"RAR5CRC32", 32}, {"7zCRC32", 32}};
  for (const auto& [key, bits] : kKeys) {
    const JsonValue* v = entry.Find(key);
    if (v == nullptr || v->type != JsonValue::Type::kNumber) continue;
    m->crc_bits = bits;
    m->crc = uint32_t(uint64_t(v->integer) & (bits == 32 ? 0xFFFFFFFFu : 0xFFFFu));
    return;
  }
}

bool MemberOf(const JsonValue& entry, ArchiveMember* m) {
  if (entry.type != JsonValue::Type::kObject) return false;
  m->index = entry.IntegerOr("XADIndex", -1);
  if (m->index < 0) return false;
  const JsonValue* name = entry.Find("XADFileName");
  std::string_view full =
      name != nullptr && name->type == JsonValue::Type::kString ? std::string_view(name->text) : "";
  m->name = NameForMessages(full);
  m->dos_name = MakeDosName(full);
  m->size = entry.IntegerOr("XADFileSize", -1);
  m->kind = KindOfEntry(entry);
  ChecksumOf(entry, m);
  return true;
}

}  // namespace

std::string_view KindWords(MemberKind kind) {
  switch (kind) {
    case MemberKind::kFile: return "a plain file";
    case MemberKind::kDirectory: return "a directory";
    case MemberKind::kLink: return "a link";
    case MemberKind::kDevice: return "a device";
    case MemberKind::kPipe: return "a pipe";
    case MemberKind::kSocket: return "a socket";
    case MemberKind::kVolumeLabel: return "a volume label";
    case MemberKind::kResourceFork: return "a resource fork";
  }
  return "";
}

bool CarriesData(const ArchiveMember& member) {
  return member.kind == MemberKind::kFile || member.size != 0;
}

std::string NameForMessages(std::string_view name) {
  if (name.size() <= 200) return std::string(name);
  return std::string(name.substr(0, 96)) + "..." + std::string(name.substr(name.size() - 96));
}

MemberKind KindOfEntry(const JsonValue& entry) {
  if (entry.IntegerOr("XADIsLink", 0) != 0 || entry.IntegerOr("XADIsHardLink", 0) != 0) {
    return MemberKind::kLink;
  }
  if (entry.IntegerOr("XADIsCharacterDevice", 0) != 0 ||
      entry.IntegerOr("XADIsBlockDevice", 0) != 0) {
    return MemberKind::kDevice;
  }
  if (entry.IntegerOr("XADIsFIFO", 0) != 0) return MemberKind::kPipe;
  if (entry.IntegerOr("XADIsSocket", 0) != 0) return MemberKind::kSocket;
  if (entry.IntegerOr("XADIsResourceFork", 0) != 0) return MemberKind::kResourceFork;
  int64_t posix = entry.IntegerOr("XADPosixPermissions", -1);
  if (posix >= 0) {
    switch (posix & 0170000) {
      case 0:
      case 0100000: break;
      case 0040000: return MemberKind::kDirectory;
      case 0120000: return MemberKind::kLink;
      case 0010000: return MemberKind::kPipe;
      case 0140000: return MemberKind::kSocket;
      default: return MemberKind::kDevice;
    }
  }
  if (entry.IntegerOr("XADIsDirectory", 0) != 0) return MemberKind::kDirectory;
  if (DosAttributesOf(entry)) {
    int64_t dos = entry.IntegerOr("XADDOSFileAttributes", 0);
    if ((dos & 0x10) != 0) return MemberKind::kDirectory;
    if ((dos & 0x08) != 0) return MemberKind::kVolumeLabel;
  }
  return MemberKind::kFile;
}

ListStatus ReadLsarListing(JsonReader& reader, int64_t max_members, ArchiveListing* listing) {
  *listing = ArchiveListing{};
  bool named = false, failed = false;
  std::string key;
  if (!reader.BeginObject()) return ListStatus::kNotAnArchive;
  while (reader.NextMember(&key)) {
    if (key == "lsarContents") {
      if (!reader.BeginArray()) return ListStatus::kNotAnArchive;
      while (reader.NextItem()) {
        if (int64_t(listing->members.size()) >= max_members) return ListStatus::kTooMany;
        JsonValue entry;
        ArchiveMember m;
        if (!reader.ReadValue(&entry, kMaxEntryBytes) || !MemberOf(entry, &m)) {
          return ListStatus::kNotAnArchive;
        }
        listing->members.push_back(std::move(m));
      }
      continue;
    }
    JsonValue value;
    if (!reader.ReadValue(&value, kMaxEntryBytes)) return ListStatus::kNotAnArchive;
    if (key == "lsarFormatName" && value.type == JsonValue::Type::kString) {
      listing->format = value.text;
      named = true;
    }
    if (key == "lsarError" && value.type == JsonValue::Type::kNumber && value.integer != 0) {
      failed = true;
    }
  }
  if (!reader.ok() || !reader.AtEnd() || !named || failed) return ListStatus::kNotAnArchive;
  return ListStatus::kListed;
}

bool ParseLsarListing(std::string_view json, ArchiveListing* listing) {
  JsonReader reader(json);
  return ReadLsarListing(reader, INT64_MAX, listing) == ListStatus::kListed;
}

ListStatus ListArchive(const std::string& host_archive, const std::string& scratch_dir,
                       int64_t max_members, ArchiveListing* listing) {
  *listing = ArchiveListing{};
  platform::HostCommand c;
  c.argv = {"lsar", "-j", "-nr", ToolPath(host_archive)};
  c.input = platform::HostInput::kNull;
  c.output = platform::HostOutput::kNewFile;
  c.output_path = scratch_dir + "/listing.json";
  c.output_limit = kMaxListingBytes;
  c.memory_limit = kLsarMemory;
  c.quiet_errors = true;
  platform::HostResult r = platform::RunHost(c);
  if (r.dos_error == platform::kFileNotFound) return ListStatus::kToolMissing;
  ListStatus status = ListStatus::kNotAnArchive;
  if (platform::Succeeded(r)) {
    FileReader file;
    if (file.Open(c.output_path) == platform::kOk) {
      SequentialReader in(file, 0, file.size());
      JsonReader reader(&in);
      status = ReadLsarListing(reader, max_members, listing);
    }
  }
  (void)platform::HostRemoveFile(c.output_path);  // in a private directory, removed with it
  return status;
}

}  // namespace tools
