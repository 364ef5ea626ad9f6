#include "finishing/duplicates.h"

#include <vector>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "finishing/diz.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "services/file_access.h"
#include "services/ledger.h"
#include "services/ledger_digest.h"
#include "services/ledger_run.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "screening/extraction.h"
#include "screening/file_routines.h"
#include "screening/upload_check.h"
#include "screening/work_dirs.h"

namespace finishing {

namespace {

using services::ColorCode;
using services::State;
using services::StepOutcome;

constexpr int16_t kSysopUser = 1;

std::string g_members;

// The directory of a DOS path, with its backslash.
std::string AreaOf(std::string_view dos_path) {
  return std::string(dos_path.substr(0, dos_path.rfind('\\') + 1));
}

std::string NameOf(std::string_view dos_path) {
  return std::string(dos_path.substr(dos_path.rfind('\\') + 1));
}

// The members of the archive at dos_path, extracted into WorkDir2 (free
// between the screening and the conversion). A failure on the way is no
// finding: KeepGoing and RunExitCode stay as they were.
std::string MembersOfFileOnOffer(std::string_view dos_path) {
  const bool was_going = State.KeepGoing;
  const int16_t exit_code = State.RunExitCode;
  std::string members;
  screening::CreateDir(State.WorkDir2);
  if (State.KeepGoing) {
    screening::ExtractArchive(dos_path, State.WorkDir2);
    if (State.KeepGoing) members = services::MembersDigestOfDosDir(State.WorkDir2);
  }
  screening::RemoveDir(State.WorkDir2);
  State.KeepGoing = was_going;
  State.RunExitCode = exit_code;
  return members;
}

// The ledger, for reading: "" and *db, or why duplicates are not looked for
// ("none" when there is no ledger at all). *db is the run's own connection,
// which writes its row at the finish, or where the ledger cannot be written
// one *own holds for reading only.
std::string OpenForLookup(services::LedgerDb* own, sqlite3** db) {
  std::string path;
  bool in_start_dir = false;
  if (!services::LedgerLocation(&path, &in_start_dir)) return "none";
  const platform::HostKind kind = platform::HostLstatKind(path);
  if (kind == platform::HostKind::kMissing) return "none";  // the board's first run
  // The default ledger sits where the DOS side may write: a link there
  // could make any database speak for the board.
  if (in_start_dir && kind != platform::HostKind::kRegular) return path + " is no plain file";
  std::string error;
  *db = services::RunLedger(&error);
  if (*db != nullptr) return "";
  // Not to be written (a copy made read-only, another schema): read as it
  // is, or what reading it says is wrong.
  error = services::OpenLedgerToRead(path, own);
  *db = own->get();
  return error.empty() ? "" : path + ": " + error;
}

struct Duplicate {
  std::string at;       // the file on offer, DOS path
  std::string matched;  // "bytes" or "members"
};

// The newest file on offer that this upload duplicates, confirmed on disk.
bool FindDuplicate(sqlite3* db, Duplicate* found) {
  const std::string own = common::UpcaseText(State.UploadPath + State.UploadName);
  const std::string& upload_sha256 = services::LedgerUploadDigest();
  std::vector<services::LedgerRow> candidates;
  for (const std::string* digest : {&upload_sha256, static_cast<const std::string*>(&g_members)}) {
    if (digest->empty()) continue;
    std::vector<services::LedgerRow> rows;
    const std::string error = services::FindOnOffer(db, *digest, &rows);
    if (!error.empty()) {
      services::LogLine(ColorCode(7) + "  Upload ledger: duplicates not looked for (" + error + ")");
      return false;
    }
    candidates.insert(candidates.end(), rows.begin(), rows.end());
  }
  std::vector<std::string> tried;
  for (const services::LedgerRow& row : candidates) {
    const std::string at = common::UpcaseText(row.now_at);
    // This upload's own place (an older file of its name was replaced by
    // it), a name no plain DOS file has, or a place already tried.
    if (at == own || !screening::IsPlainDosName(NameOf(at)) || AreaOf(at).empty()) continue;
    bool seen = false;
    for (const std::string& t : tried) seen = seen || t == at;
    if (seen) continue;
    tried.push_back(at);
    std::string sha256;
    int64_t size = 0;
    if (!services::Sha256OfDosFile(at, &sha256, &size)) continue;  // gone meanwhile
    if (!upload_sha256.empty() && sha256 == upload_sha256) {
      *found = {at, "bytes"};
      return true;
    }
    if (StillMatches(at, "", g_members)) {
      *found = {at, "members"};
      return true;
    }
  }
  return false;
}

// The duplicate leaves offer as one a KV-TRASH.DEL line removes. False when
// it could not be deleted (it stays on offer, as with note).
bool RemoveDuplicate(const Duplicate& d) {
  const std::string upload = State.UploadPath + State.UploadName;
  screening::EraseFile(upload);
  if (services::SearchOrdinaryFile(upload) == platform::kOk) {
    services::LogLine(ColorCode(7) + "  " + State.UploadName +
                      " could not be removed and stays on offer");
    return false;
  }
  const auto& ansi = State.AnsiColours;
  console::SendLine(ansi[console::kAnsiRed] + State.UploadName + " is on offer here already as " +
                    NameOf(d.at) + ", so your upload was removed.");
  services::LogLine(ColorCode(3) + "  " + State.UploadName + " was removed as a duplicate");
  console::RefreshStatus();
  console::MessageLineLn(State.UploadName + " removed: a duplicate of " + d.at);
  State.KeepGoing = false;
  return true;
}

}  // namespace

DupesMode DupesSetting() {
  const std::string setting = platform::GetEnv("KELVORN_DUPES");
  if (setting.empty() || setting == "note") return DupesMode::kNote;
  if (setting == "reject") return DupesMode::kReject;
  if (setting == "off") return DupesMode::kOff;
  platform::HostDiagnostic("KELVORN_DUPES=" + setting +
                           " is none of note, reject and off: duplicates are noted");
  return DupesMode::kNote;
}

void TakeMembers(std::string_view work_dir) {
  g_members = services::MembersDigestOfDosDir(work_dir);
  services::NoteLedgerMembers(g_members);
}

bool StillMatches(std::string_view on_offer_at, std::string_view upload_sha256,
                  std::string_view members_sha256) {
  if (!upload_sha256.empty()) {
    std::string sha256;
    int64_t size = 0;
    if (services::Sha256OfDosFile(on_offer_at, &sha256, &size) && sha256 == upload_sha256) {
      return true;
    }
  }
  if (members_sha256.empty() || services::ArchiveType(on_offer_at) == services::kNoArchive ||
      services::ArchiveType(on_offer_at) == services::kGifPicture ||
      State.UploadKind != services::FileKind::Archive) {
    return false;
  }
  return MembersOfFileOnOffer(on_offer_at) == members_sha256;
}

StepOutcome DuplicateStep() {
  // Only an upload the scan and the nested search found clean is finished.
  if (State.VirusFound || !State.NotScanned.empty()) return StepOutcome::kGoOn;
  const DupesMode mode = DupesSetting();
  if (mode != DupesMode::kOff) {
    services::LedgerDb own;
    sqlite3* db = nullptr;
    const std::string error = OpenForLookup(&own, &db);
    Duplicate d;
    if (error.empty()) {
      // The lookup's statements are finished: the connection holds no lock
      // that a duplicate's removal, or another node, would wait for.
      const bool found = FindDuplicate(db, &d);
      own.reset();
      if (found) {
        const std::string text = State.UploadName + " is a duplicate of " + d.at + " (the same " +
                                 d.matched + "), on offer in " + AreaOf(d.at);
        services::LogLine(ColorCode(3) + "  " + text);
        services::NoteLedgerDuplicate(d.at);
        const bool removed = mode == DupesMode::kReject && RemoveDuplicate(d);
        // A short message that cannot be written changes nothing.
        (void)services::WriteShortMessage(
            services::ShortMessagePath(), kSysopUser,
            "Kelvorn: " + State.UploadPath + text + (removed ? "; removed" : ""));
        if (removed) return StepOutcome::kEndRun;
      }
    } else if (error != "none") {
      platform::HostDiagnostic("the upload ledger cannot be read, duplicates are not looked for: " +
                               error);
      services::LogLine(ColorCode(7) + "  Upload ledger: duplicates not looked for (" + error + ")");
    }
  }
  AllowDizDescription();
  return StepOutcome::kGoOn;
}

}  // namespace finishing
