#include "tools/archive_listing.h"

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "tools/tool_paths.h"

namespace tools {

MemberKind KindOfEntry(const JsonValue& entry) {
  if (entry.IntegerOr("XADIsLink", 0) != 0 || entry.IntegerOr("XADIsHardLink", 0) != 0) {
    return MemberKind::kLink;
  }
  for (const char* flag : {"XADIsCharacterDevice", "XADIsBlockDevice", "XADIsFIFO",
                           "XADIsSocket", "XADIsResourceFork"}) {
    if (entry.IntegerOr(flag, 0) != 0) return MemberKind::kSpecial;
  }
  int64_t posix = entry.IntegerOr("XADPosixPermissions", -1);
  if (posix >= 0) {
    switch (posix & 0170000) {
      case 0:
      case 0100000: break;
      case 0040000: return MemberKind::kDirectory;
      case 0120000: return MemberKind::kLink;
      default: return MemberKind::kSpecial;
    }
  }
  if (entry.IntegerOr("XADIsDirectory", 0) != 0) return MemberKind::kDirectory;
  int64_t dos = entry.IntegerOr("XADDOSFileAttributes", 0);
  if ((dos & 0x10) != 0) return MemberKind::kDirectory;
  if ((dos & 0x08) != 0) return MemberKind::kSpecial;  // a volume label
  return MemberKind::kFile;
}

bool ParseLsarListing(std::string_view json, ArchiveListing* listing) {
  *listing = ArchiveListing{};
  JsonValue root;
  if (!ParseJson(json, &root) || root.type != JsonValue::Type::kObject) return false;
  if (root.IntegerOr("lsarError", 0) != 0) return false;
  const JsonValue* format = root.Find("lsarFormatName");
  const JsonValue* contents = root.Find("lsarContents");
  if (format == nullptr || format->type != JsonValue::Type::kString) return false;
  listing->format = format->text;
  if (contents == nullptr) return true;  // an empty archive
  if (contents->type != JsonValue::Type::kArray) return false;
  for (const JsonValue& entry : contents->items) {
    if (entry.type != JsonValue::Type::kObject) return false;
    ArchiveMember m;
    m.index = entry.IntegerOr("XADIndex", -1);
    if (m.index < 0) return false;
    const JsonValue* name = entry.Find("XADFileName");
    if (name != nullptr && name->type == JsonValue::Type::kString) m.name = name->text;
    m.size = entry.IntegerOr("XADFileSize", -1);
    m.kind = KindOfEntry(entry);
    listing->members.push_back(std::move(m));
  }
  return true;
}

ListStatus ListArchive(const std::string& host_archive, ArchiveListing* listing) {
  platform::HostCommand c;
  c.argv = {"lsar", "-j", "-nr", ToolPath(host_archive)};
  c.input = platform::HostInput::kNull;
  c.output = platform::HostOutput::kCapture;
  c.output_limit = kMaxListingBytes;
  c.quiet_errors = true;
  platform::HostResult r = platform::RunHost(c);
  if (r.dos_error != platform::kOk) return ListStatus::kToolMissing;
  if (!platform::Succeeded(r) || !ParseLsarListing(r.output, listing)) {
    return ListStatus::kNotAnArchive;
  }
  return ListStatus::kListed;
}

}  // namespace tools
