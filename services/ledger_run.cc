/*
 * Builds the ledger row of an upload run and gets it into the SQLite ledger, or into a pending
 * file when the ledger cannot take it. BeginLedgerRun resets g_start, so it has to come before the
 * Note functions, whose findings it would wipe; RunLedgerRow later combines g_start with State and
 * with which files exist at that moment. WriteLedgerRows adds the pending rows of StartDir to its
 * own, stores them in one call, and removes the pending files only after that call succeeded.
 * RunLedger and WriteLedgerRows share the connection g_run_ledger: the first keeps it open for
 * lookups, the second takes it over and closes it.
 */
#include "services/ledger_run.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "services/file_access.h"
#include "services/ledger_digest.h"
#include "services/log.h"
#include "services/run_state.h"

namespace services {

namespace {

// What the run knew of its upload when it began.
struct RunStart {
  bool begun = false;
  int64_t started_ms = 0;
  std::string time;
  bool existed = false;
  int64_t size = -1;
  std::string sha256;
  std::string version;  // of the bytes sha256 is the digest of ("" none)
  // Separates "clean" from "excluded" for a file that is still in its area at the finish.
  bool checked = false;
  std::string members_sha256;
  std::string duplicate_of;
};
RunStart g_start;

// The ledger as RunLedger opened it.
LedgerDb g_run_ledger;

// Matches KVL, five characters that are not examined, and .PND, in either case: "kvlA01Z9.pnd"
// passes. The length is tested first, since substr(8) throws on a name shorter than eight.
bool IsPendingName(std::string_view name) {
  return name.size() == 12 && common::UpcaseText(name.substr(0, 3)) == "KVL" &&
         common::UpcaseText(name.substr(8)) == ".PND";
}

std::string RandomName(std::string_view extension) {
  static const char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device seed;
  std::string name = "KVL";
  // sizeof counts the terminating NUL, so the modulus is 37 - 1 = 36 and the index runs from 0 to
  // 35. Five characters after KVL fill the eight of a DOS name.
  for (int i = 0; i < 5; ++i) name += kCharacters[seed() % (sizeof kCharacters - 1)];
  return name + std::string(extension);
}

// The host directory of StartDir, "" when it cannot be mapped.
std::string StartDirHost() {
  std::string host;
  if (platform::HostPath(State.StartDir, &host) != platform::kOk) return "";
  return host;
}

// Parks row in a new pending file of StartDir: written under a temporary
// name and renamed, so a pending file is always whole. Returns its DOS path,
// or "" when none could be made.
std::string SavePending(const LedgerRow& row) {
  const std::string dir = StartDirHost();
  if (dir.empty()) return "";
  const std::string text = PendingRowText(row);
  // A name already taken, as temporary or as final file, costs one attempt and the next one draws
  // a new name. A directory that refuses every write uses up all ten and ends in "".
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name = RandomName(".PND");
    // KVL7Q2ZD.PND is first KVL7Q2ZD.TMP, a name IsPendingName refuses, so another run listing the
    // directory does not pick up a half-written row.
    const std::string temporary = dir + "/" + name.substr(0, 8) + ".TMP";
    if (platform::HostWriteNewFile(temporary, text) != platform::kOk) continue;
    if (platform::HostRenameNoReplace(temporary, dir + "/" + name) == platform::kOk) {
      return common::JoinPath(State.StartDir, name);
    }
    (void)platform::HostRemoveFile(temporary);  // taken meanwhile: another name
  }
  return "";
}

struct Pending {
  std::string host_path;
  LedgerRow row;
};

// The pending rows of StartDir that can be read.
std::vector<Pending> PendingRows() {
  std::vector<Pending> pending;
  const std::string dir = StartDirHost();
  std::vector<platform::HostEntry> entries;
  // A directory that cannot be mapped or listed counts as one without pending rows, so the caller
  // still writes its own.
  if (dir.empty() || platform::HostListDirectory(dir, &entries) != platform::kOk) return pending;
  for (const platform::HostEntry& e : entries) {
    if (e.kind != platform::HostKind::kRegular || !IsPendingName(e.name)) continue;
    Pending p{dir + "/" + e.name, {}};
    std::string text;
    // A file that cannot be read is skipped without a message. Like one that does not parse, it
    // stays on disk, because WriteLedgerRows removes only the files returned here.
    if (platform::HostReadFile(p.host_path, 1 << 16, &text) != platform::kOk) continue;
    if (!ParsePendingRow(text, &p.row)) {
      platform::HostDiagnostic("the pending ledger row " + p.host_path +
                               " cannot be read: it is left where it is");
      continue;
    }
    pending.push_back(std::move(p));
  }
  return pending;
}

// Accepts leading blanks, which from_chars would not skip, and then wants the whole rest to be a
// number: "  17" gives 17, while "", "17 ", "1x" and a value too large for 64 bits give -1.
int64_t UserNumberOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : -1;
}

// Where the upload is now, and whether that is on offer.
struct Place {
  std::string path;
  bool on_offer = false;
};

// The order of places is their precedence. When none exists the result has an empty path and is
// not on offer, and RunLedgerRow records it so.
Place FirstExisting(std::initializer_list<Place> places) {
  for (const Place& p : places) {
    if (FileExists(p.path)) return p;
  }
  return {};
}

}  // namespace

bool LedgerLocation(std::string* host_path, bool* in_start_dir) {
  const std::string setting = platform::GetEnv("KELVORN_LEDGER");
  // Only this exact lower-case word switches the ledger off; "OFF" would be taken as a host path.
  if (setting == "off") return false;
  if (!setting.empty()) {
    *host_path = setting;
    *in_start_dir = false;
    return true;
  }
  const std::string dir = StartDirHost();
  // Also guards dir.back() below, which needs a string that is not empty. The two results are left
  // unset on a false return.
  if (dir.empty()) return false;
  *host_path = dir + (dir.back() == '/' ? "" : "/") + "KELVORN.DB";
  *in_start_dir = true;
  return true;
}

std::string LedgerTimeNow() {
  const platform::DateTime t = platform::Now();
  char text[32];
  // Fixed widths with leading zeros make the texts sort in the order of time. A four-digit year
  // gives 19 characters.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

void BeginLedgerRun(std::string_view upload_dos_path) {
  g_start = RunStart{};
  g_start.begun = true;
  // Both clocks are read before the upload is hashed, so the row's seconds include the hashing.
  g_start.started_ms = platform::MonotonicMs();
  g_start.time = LedgerTimeNow();
  g_start.existed =
      Sha256OfDosFile(upload_dos_path, &g_start.sha256, &g_start.size, &g_start.version);
}

void NoteLedgerUploadChecked() { g_start.checked = true; }

// The reference is to g_start itself: its text changes with the next BeginLedgerRun, so a caller
// that needs it longer must copy it.
const std::string& LedgerUploadDigest() { return g_start.sha256; }

void NoteLedgerMembers(std::string_view members_sha256) {
  g_start.members_sha256 = std::string(members_sha256);
}

void NoteLedgerDuplicate(std::string_view on_offer_at) {
  g_start.duplicate_of = std::string(on_offer_at);
}

LedgerRow RunLedgerRow() {
  LedgerRow row;
  row.run_id = NewRunId();
  row.kind = "run";
  row.time = g_start.begun ? g_start.time : LedgerTimeNow();
  row.node = platform::GetEnv("KELVORN_NODE");
  if (row.node.empty()) row.node = std::to_string(State.PortNumber);
  row.user = UserNumberOf(State.UserNumber);
  row.user_name = State.UploaderHandle;
  row.area = State.UploadPath;
  row.dir_file = State.DirFilePath;
  row.file = common::UpcaseText(State.UploadNameAtStart);
  row.size = g_start.size;
  row.sha256 = g_start.sha256;
  row.members_sha256 = g_start.members_sha256;
  // Taken from the monotonic clock, so setting the system time during a run does not distort it:
  // 1250 ms become 1.25.
  if (g_start.begun) row.seconds = double(platform::MonotonicMs() - g_start.started_ms) / 1000.0;

  // Plain concatenation, which relies on UploadPath ending in a backslash; the two directories
  // below go through JoinPath.
  const std::string in_area = State.UploadPath + State.UploadName;
  const std::string in_bad = common::JoinPath(State.BadCrcDir, State.UploadName);
  const std::string in_virus = common::JoinPath(State.VirusDir, State.UploadName);
  const std::string renamed = in_area + ".HELD";
  Place place;
  // The order of these tests is the rank of the outcomes. A virus comes first, so it is recorded
  // even if the upload could not be found when the run began.
  if (State.VirusFound) {
    row.outcome = "infected";
    row.cause = State.VirusName;
    // The area comes last and is the only place marked on offer: an infected file that is still
    // there is recorded as on offer, and one that was moved is not.
    place = FirstExisting({{in_virus}, {in_bad}, {renamed}, {in_area, true}});
  } else if (!g_start.existed) {
    row.outcome = "missing";
  } else if (!State.NotScanned.empty()) {
    row.cause = State.NotScanned;
    place = FirstExisting({{in_bad}, {renamed}, {in_area, true}});
    // Left where it was (KELVORN_UNSCANNED=keep, or no way off offer).
    row.outcome = place.on_offer ? "unchecked" : "held";
  } else if (FileExists(in_area)) {
    place = {in_area, true};
    // Tested before checked, so a run stopped after a good scan is still "aborted".
    if (!State.KeepGoing) {
      row.outcome = "aborted";
    } else if (g_start.checked) {
      row.outcome = "clean";
    } else {
      row.outcome = "excluded";
      row.cause = "its area is in NoScan.Lst";
    }
  } else if (FileExists(in_bad)) {
    row.outcome = "damaged";
    place = {in_bad};
  } else {
    row.outcome = "removed";
    row.cause = "KV-TRASH.DEL";
  }
  // Replaces the empty cause of "clean" or the KV-TRASH.DEL of "removed". Other outcomes keep
  // their own cause, which says more than the duplicate does.
  if (!g_start.duplicate_of.empty() && (row.outcome == "clean" || row.outcome == "removed")) {
    row.cause = "duplicate of " + g_start.duplicate_of;
  }
  row.now_at = place.path;
  row.on_offer = place.on_offer;
  if (row.on_offer) {
    row.offered_as = State.UploadName;
    // The upload itself, unchanged since it was hashed at the start (no
    // conversion, no comment), has that digest: it is not read again.
    std::string host;
    std::string version;
    // An empty version from the start gives nothing to compare with, so the file is then hashed
    // again, as it is when its version differs.
    if (!g_start.version.empty() && platform::HostPath(place.path, &host) == platform::kOk &&
        platform::HostFileVersion(host, &version) == platform::kOk && version == g_start.version) {
      row.offered_sha256 = g_start.sha256;
    } else {
      int64_t size = 0;
      if (!Sha256OfDosFile(place.path, &row.offered_sha256, &size)) row.offered_sha256.clear();
    }
  }
  return row;
}

void RecordRunInLedger() {
  std::string path;
  bool in_start_dir = false;
  // Asked before the row is built, because RunLedgerRow may hash a whole file for nothing when the
  // ledger is off.
  if (!LedgerLocation(&path, &in_start_dir)) return;
  (void)WriteLedgerRows({RunLedgerRow()});  // a failure is said there, and the row waits
}

void RecordRecoveryInLedger(std::string_view upload, std::string_view outcome,
                            std::string_view cause, std::string_view now_at, bool on_offer) {
  std::string path;
  bool in_start_dir = false;
  if (!LedgerLocation(&path, &in_start_dir)) return;
  // "C:\BBS\DL\GAME.ZIP" splits into "C:\BBS\DL\" and "GAME.ZIP". Without a backslash rfind gives
  // npos, npos + 1 wraps to 0, and the whole text becomes the file with an empty area.
  const std::size_t slash = upload.rfind('\\');
  LedgerRow row;
  row.run_id = NewRunId();
  row.kind = "recovery";
  row.time = LedgerTimeNow();
  row.node = "";
  row.user = -1;
  row.area = std::string(upload.substr(0, slash + 1));
  row.file = std::string(upload.substr(slash + 1));
  row.outcome = std::string(outcome);
  row.cause = std::string(cause);
  row.now_at = std::string(now_at);
  row.on_offer = on_offer;
  if (on_offer) row.offered_as = row.now_at.substr(row.now_at.rfind('\\') + 1);
  if (!now_at.empty()) {
    if (!Sha256OfDosFile(now_at, &row.sha256, &row.size)) row.size = -1;
  }
  if (SavePending(row).empty()) (void)WriteLedgerRows({row});  // no pending file: at once
}

sqlite3* RunLedger(std::string* error) {
  // *error is not touched on this path, so callers must go by the pointer. g_run_ledger keeps
  // ownership: the pointer must not be closed by the caller nor used after WriteLedgerRows.
  if (g_run_ledger != nullptr) return g_run_ledger.get();
  std::string path;
  bool in_start_dir = false;
  if (!LedgerLocation(&path, &in_start_dir)) {
    *error = "there is no ledger";
    return nullptr;
  }
  *error = OpenLedger(path, platform::MonotonicMs() + kLedgerWaitMs, in_start_dir,
                      LedgerJournal::kChoose, &g_run_ledger);
  return error->empty() ? g_run_ledger.get() : nullptr;
}

bool WriteLedgerRows(std::vector<LedgerRow> rows) {
  std::string path;
  bool in_start_dir = false;
  if (!LedgerLocation(&path, &in_start_dir)) return true;
  // One deadline covers both opening and adding, so the two together do not wait twice.
  const int64_t deadline = platform::MonotonicMs() + kLedgerWaitMs;
  // The run's connection, when a lookup opened it; closed when the rows are
  // written (the last connection's close folds the write-ahead log into
  // the ledger).
  LedgerDb db = std::move(g_run_ledger);
  std::string error;
  if (db != nullptr) {
    // The connection still carries the deadline RunLedger gave it, which may have passed long ago.
    SetLedgerDeadline(db.get(), deadline);
  } else {
    error = OpenLedger(path, deadline, in_start_dir, LedgerJournal::kChoose, &db);
  }
  if (error.empty()) {
    std::vector<Pending> pending = PendingRows();
    std::vector<LedgerRow> all;
    // The rows are copied, so that pending keeps the host paths needed to remove the files
    // afterwards.
    for (const Pending& p : pending) all.push_back(p.row);
    all.insert(all.end(), rows.begin(), rows.end());
    error = AddLedgerRows(db.get(), &all);
    if (error.empty()) {
      for (const Pending& p : pending) {
        // One that stays is taken again by a later run, and written once.
        (void)platform::HostRemoveFile(p.host_path);
      }
      return true;
    }
  }
  std::string parked;
  // Only the caller's rows are parked; those read from pending files still have their files, as
  // nothing was removed.
  for (const LedgerRow& row : rows) {
    const std::string at = SavePending(row);
    if (!at.empty()) parked += (parked.empty() ? "" : ", ") + at;
  }
  const std::string text = "the upload ledger " + path + " cannot be written (" + error + "): " +
                           (parked.empty() ? "this run's row is lost"
                                           : "the row waits in " + parked + " for the next run");
  platform::HostDiagnostic(text);
  LogLine(ColorCode(7) + "  Upload ledger: " + text);
  return false;
}

}  // namespace services
