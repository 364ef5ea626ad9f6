// The desk's acts on a held upload: recheck, release and discard. Each one
// first proves the file is the one its ledger row names, takes it into a
// private directory of the desk (inside BadCrcDir, where nothing is on
// offer) and proves it again there, so a file swapped in meanwhile is never
// the one acted on; then it acts, and writes its own ledger row.
#include <algorithm>
#include <cstdio>

#include "common/config_record.h"
#include "common/text.h"
#include "desk/desk.h"
#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "screening/upload_check.h"
#include "services/file_access.h"
#include "services/ledger_digest.h"
#include "services/ledger_run.h"
#include "services/log.h"
#include "services/run_state.h"

namespace desk {

using services::ColorCode;
using services::LedgerRow;
using services::State;

namespace {

int Refuse(const std::string& text) {
  std::fprintf(stderr, "kelvorn: %s\n", Shown(text).c_str());
  return 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return common::UpcaseText(a) == common::UpcaseText(b);
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return !prefix.empty() && text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Read and write, deny none, as kvorn695 opens DIR files.
constexpr int kShareMode = 66;

struct DirEntry {
  int64_t index = -1;
  int64_t records = 0;
  finishing::DirRecord record;
};

// The entry of name (padded, as kvorn695 matches it) in the open DIR file.
int FindEntry(platform::RecordFile& file, std::string_view name, DirEntry* entry) {
  int status = platform::FileSizeRecords(file, &entry->records);
  const std::string key = finishing::PadDirName(common::UpcaseText(name));
  for (int64_t i = 1; status == platform::kOk && i < entry->records; ++i) {
    status = platform::SeekRecord(file, i);
    if (status == platform::kOk) status = platform::ReadRecords(file, entry->record.bytes.data());
    if (status == platform::kOk && finishing::PadDirName(finishing::DirFileName(entry->record)) == key) {
      entry->index = i;
      return platform::kOk;
    }
  }
  return status == platform::kOk ? platform::kFileNotFound : status;
}

int OpenDir(platform::RecordFile& file, std::string_view dir_file) {
  platform::SetFileMode(kShareMode);
  return services::OpenRecords(file, dir_file, finishing::kDirRecordSize,
                               services::kReadWriteAccess);
}

// Rewrites the entry of name in dir_file with its blocks and file points,
// under the lock of its record, read again within the lock (as kvorn695's
// update does). points < 0 leaves them.
std::string RewriteEntry(const std::string& dir_file, std::string_view name, uint16_t blocks,
                         int points) {
  platform::RecordFile file;
  int status = OpenDir(file, dir_file);
  DirEntry entry;
  if (status == platform::kOk) status = FindEntry(file, name, &entry);
  if (status == platform::kOk) status = platform::LockRecords(file, entry.index, 1);
  if (status == platform::kOk) status = platform::SeekRecord(file, entry.index);
  if (status == platform::kOk) status = platform::ReadRecords(file, entry.record.bytes.data());
  if (status == platform::kOk && finishing::PadDirName(finishing::DirFileName(entry.record)) !=
                                     finishing::PadDirName(common::UpcaseText(name))) {
    status = platform::kFileNotFound;  // changed by another node meanwhile
  }
  if (status == platform::kOk) {
    finishing::SetDirBlocks(entry.record, blocks);
    if (points >= 0) finishing::SetDirFilePoints(entry.record, static_cast<uint8_t>(points));
    status = platform::SeekRecord(file, entry.index);
    if (status == platform::kOk) status = platform::WriteRecords(file, entry.record.bytes.data());
  }
  const int closed = file.fd >= 0 ? platform::CloseFile(file) : platform::kOk;
  if (status == platform::kOk) status = closed;
  return status == platform::kOk ? ""
                                 : "the DIR entry of " + std::string(name) + " in " + dir_file +
                                       " was not updated (error " + std::to_string(status) + ")";
}

// Removes the entry of name from dir_file: the records after it move up one,
// under a lock from the entry to the end of the file, and the file loses its
// last record.
std::string RemoveEntry(const std::string& dir_file, std::string_view name) {
  platform::RecordFile file;
  int status = OpenDir(file, dir_file);
  DirEntry entry;
  if (status == platform::kOk) status = FindEntry(file, name, &entry);
  if (status == platform::kOk) status = platform::LockRecords(file, entry.index, 0);
  // Found again within the lock: a node may have moved it meanwhile.
  if (status == platform::kOk) status = FindEntry(file, name, &entry);
  std::vector<uint8_t> rest;
  if (status == platform::kOk) {
    rest.resize(std::size_t(entry.records - entry.index - 1) * finishing::kDirRecordSize);
    status = platform::SeekRecord(file, entry.index + 1 < entry.records ? entry.index + 1 : entry.index);
    if (status == platform::kOk && !rest.empty()) {
      status = platform::ReadRecords(file, rest.data(), std::size_t(entry.records - entry.index - 1));
    }
  }
  if (status == platform::kOk && !rest.empty()) {
    status = platform::SeekRecord(file, entry.index);
    if (status == platform::kOk) {
      status = platform::WriteRecords(file, rest.data(), std::size_t(entry.records - entry.index - 1));
    }
  }
  if (status == platform::kOk) status = platform::TruncateRecords(file, entry.records - 1);
  const int closed = file.fd >= 0 ? platform::CloseFile(file) : platform::kOk;
  if (status == platform::kOk) status = closed;
  return status == platform::kOk ? ""
                                 : "the DIR entry of " + std::string(name) + " in " + dir_file +
                                       " was not removed (error " + std::to_string(status) + ")";
}

// The upload area a ledger row names, if it is one of the board's: a
// directory on a drive the board maps (not the stand-ins' own drive that Z: is by
// default), neither the quarantine directories nor below them, whose DIR
// file lies in the area, GFILES or the second data directory and holds an
// entry of the file.
std::string CheckArea(const LedgerRow& row) {
  std::string area;
  if (row.area.empty() || row.area.back() != '\\' || platform::FullDosPath(row.area, &area) != platform::kOk) {
    return "the ledger names no upload area for it";
  }
  if (area.back() != '\\') area += '\\';
  const std::string drives = common::UpcaseText(platform::GetEnv("KELVORN_DRIVES"));
  if (SameText(area.substr(0, 1), "Z") && drives.find("Z=") == std::string::npos) {
    return "the ledger names " + area + ", outside the board's drives";
  }
  if (platform::KindOfPath(common::WithoutTrailingBackslash(area)) != platform::PathKind::kDirectory) {
    return "the area " + area + " is no directory";
  }
  for (const std::string& quarantine : {State.BadCrcDir, State.VirusDir}) {
    std::string full;
    if (!quarantine.empty() && platform::FullDosPath(quarantine, &full) == platform::kOk &&
        StartsWithText(area, common::WithoutTrailingBackslash(full))) {
      return "the ledger names " + area + ", which is no upload area";
    }
  }
  if (!StartsWithText(row.dir_file, row.area) && !StartsWithText(row.dir_file, State.GfilesPath) &&
      !StartsWithText(row.dir_file, State.SecondDataPath)) {
    return "the ledger names the DIR file " + row.dir_file + ", which is not the area's";
  }
  platform::RecordFile file;
  platform::SetFileMode(kShareMode);
  int status = services::OpenRecords(file, row.dir_file, finishing::kDirRecordSize, services::kReadAccess);
  DirEntry entry;
  if (status == platform::kOk) {
    status = FindEntry(file, row.file, &entry);
    (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  }
  if (status != platform::kOk) {
    return row.dir_file + " holds no entry of " + row.file + " (error " + std::to_string(status) + ")";
  }
  return "";
}

// A held upload made ready for an act: proven, and moved into the desk's
// private directory.
struct Taken {
  HeldFile held;
  std::string private_host;  // the desk's private directory
  std::string private_dos;
  std::string host_path;     // the upload in it
};

// Finds name in BadCrcDir (or, with virus_dir, in VirusDir too), proves it
// against its ledger row and the row's area, and takes it into a private
// directory. "" or why not.
std::string TakeHeld(sqlite3* db, std::string_view name, bool virus_dir, bool need_area, Taken* t) {
  if (!screening::IsPlainDosName(common::UpcaseText(name))) return std::string(name) + " is no DOS file name";
  bool found = false;
  for (HeldFile& f : HeldFiles(db)) {
    if (!SameText(f.name, name) || (f.where == "VirusDir" && !virus_dir)) continue;
    t->held = std::move(f);
    found = true;
    break;
  }
  if (!found) {
    return std::string(name) + " is not in " + State.BadCrcDir + (virus_dir ? " nor in " + State.VirusDir : "");
  }
  if (!t->held.known) {
    return t->held.path + " is not the file the ledger names (no row of that size and SHA-256): "
                          "it is left alone";
  }
  if (need_area) {
    const std::string area = CheckArea(t->held.row);
    if (!area.empty()) return area;
  }
  const std::string parent = t->held.host_path.substr(0, t->held.host_path.rfind('/'));
  if (platform::HostMakePrivateDir(parent, "kvdesk", &t->private_host) != platform::kOk) {
    return "cannot make a private directory in " + parent;
  }
  t->private_dos = platform::DosPathOfHost(t->private_host);
  t->host_path = t->private_host + "/" + common::UpcaseText(name);
  if (platform::HostRenameNoReplace(t->held.host_path, t->host_path) != platform::kOk) {
    (void)platform::HostRemoveTree(t->private_host);
    return "cannot take " + t->held.path + " into " + t->private_host;
  }
  std::string sha;
  int64_t size = 0;
  if (!services::Sha256OfHostFile(t->host_path, &sha, &size) || sha != t->held.sha256 ||
      size != t->held.size) {
    (void)platform::HostRenameNoReplace(t->host_path, t->held.host_path);  // back as it came
    (void)platform::HostRemoveTree(t->private_host);
    return t->held.path + " changed while the desk took it: it is left alone";
  }
  return "";
}

// Puts the taken file back where it was held (never over another file).
void PutBack(const Taken& t) {
  if (platform::HostLstatKind(t.host_path) == platform::HostKind::kRegular &&
      platform::HostRenameNoReplace(t.host_path, t.held.host_path) != platform::kOk) {
    std::fprintf(stderr, "kelvorn: %s could not go back to %s: it stays in %s\n",
                 t.held.name.c_str(), Shown(t.held.path).c_str(), t.private_host.c_str());
    return;
  }
  (void)platform::HostRemoveTree(t.private_host);
}

// Moves the file at from into the area under its name, which must be free:
// a rename, or a copy under a temporary name, renamed, then the original
// removed. "" or why not (from then stays).
std::string IntoArea(const std::string& from, const std::string& area, const std::string& name,
                     std::string* dos_path) {
  *dos_path = area + name;
  std::string host;
  if (platform::HostPath(*dos_path, &host) != platform::kOk) return "cannot reach " + *dos_path;
  if (platform::HostLstatKind(host) != platform::HostKind::kMissing || services::FileExists(*dos_path)) {
    return *dos_path + " is taken: nothing was moved, and nothing is overwritten";
  }
  int status = platform::HostRenameNoReplace(from, host);
  if (status == platform::kNotSameDevice) {
    const std::string temporary = host + ".kvdesk";
    status = platform::HostCopyFile(from, temporary);
    if (status == platform::kOk) status = platform::HostRenameNoReplace(temporary, host);
    if (status != platform::kOk) {
      (void)platform::HostRemoveFile(temporary);
    } else {
      (void)platform::HostRemoveFile(from);  // the copy is whole in the area
    }
  }
  if (status == platform::kAccessDenied) return *dos_path + " is taken: nothing is overwritten";
  return status == platform::kOk ? "" : "cannot move it to " + *dos_path + " (error " + std::to_string(status) + ")";
}

LedgerRow DeskRow(const HeldFile& held) {
  LedgerRow row;
  row.run_id = services::NewRunId();
  row.kind = "desk";
  row.time = services::LedgerTimeNow();
  row.node = "desk";
  row.user = held.row.user;
  row.user_name = held.row.user_name;
  row.area = held.row.area;
  row.dir_file = held.row.dir_file;
  row.file = held.row.file;
  row.size = held.size;
  row.sha256 = held.sha256;
  return row;
}

struct OpenedLedger {
  services::LedgerDb db;
  std::string error;
};

OpenedLedger OpenForDesk() {
  OpenedLedger opened;
  std::string path;
  bool in_start_dir = false;
  if (!services::LedgerLocation(&path, &in_start_dir)) {
    opened.error = "the upload ledger is off (KELVORN_LEDGER=off): the desk cannot prove any file";
    return opened;
  }
  const std::string error = services::OpenLedgerToRead(path, &opened.db);
  if (!error.empty()) opened.error = "the upload ledger " + path + ": " + error;
  return opened;
}

// The blocks and points an upload of size bytes gets on offer.
void OfferFigures(int64_t size, uint16_t* blocks, int* points) {
  *blocks = finishing::BlocksOfSize(size);
  *points = State.FilePointsMagic > 0 && *blocks > 0 ? finishing::FilePointsOf(*blocks, State.FilePointsMagic)
                                                      : -1;
}

std::string AreaOf(const LedgerRow& row) {
  std::string area;
  if (platform::FullDosPath(row.area, &area) != platform::kOk) area = row.area;
  if (area.empty() || area.back() != '\\') area += '\\';
  return area;
}

}  // namespace

int Release(std::string_view name) {
  OpenedLedger ledger = OpenForDesk();
  if (!ledger.error.empty()) return Refuse(ledger.error);
  Taken t;
  std::string error = TakeHeld(ledger.db.get(), name, false, true, &t);
  if (!error.empty()) return Refuse(error);
  const std::string upload = common::UpcaseText(name);
  std::string offered;
  error = IntoArea(t.host_path, AreaOf(t.held.row), upload, &offered);
  if (!error.empty()) {
    PutBack(t);
    return Refuse(error);
  }
  (void)platform::HostRemoveTree(t.private_host);
  uint16_t blocks = 0;
  int points = -1;
  OfferFigures(t.held.size, &blocks, &points);
  const std::string dir_error = RewriteEntry(t.held.row.dir_file, t.held.row.file, blocks, points);
  services::LogLine(ColorCode(7) + "  " + upload + " released unchecked by the SysOp: back on offer in " +
                    ColorCode(2) + offered);
  LedgerRow row = DeskRow(t.held);
  row.outcome = "released";
  row.cause = "released unchecked by the SysOp";
  row.now_at = offered;
  row.offered_as = upload;
  row.offered_sha256 = t.held.sha256;
  row.on_offer = true;
  ledger.db.reset();
  (void)services::WriteLedgerRows({row});  // a failure is said there, and the row waits
  std::printf("%s released unchecked: back on offer in %s\n", upload.c_str(), Shown(offered).c_str());
  if (!dir_error.empty()) return Refuse(dir_error);
  return 0;
}

int Discard(std::string_view name) {
  OpenedLedger ledger = OpenForDesk();
  if (!ledger.error.empty()) return Refuse(ledger.error);
  Taken t;
  std::string error = TakeHeld(ledger.db.get(), name, true, true, &t);
  if (!error.empty()) return Refuse(error);
  if (platform::HostRemoveTree(t.private_host) != platform::kOk) {
    PutBack(t);
    return Refuse("cannot remove " + t.held.path);
  }
  const std::string dir_error = RemoveEntry(t.held.row.dir_file, t.held.row.file);
  const std::string upload = common::UpcaseText(name);
  services::LogLine(ColorCode(7) + "  " + upload + " discarded by the SysOp from " + ColorCode(2) +
                    t.held.path + (dir_error.empty() ? ", with its DIR entry" : ""));
  LedgerRow row = DeskRow(t.held);
  row.outcome = "discarded";
  row.cause = "discarded by the SysOp";
  ledger.db.reset();
  (void)services::WriteLedgerRows({row});  // a failure is said there, and the row waits
  std::printf("%s discarded from %s\n", upload.c_str(), Shown(t.held.path).c_str());
  if (!dir_error.empty()) return Refuse(dir_error);
  return 0;
}

namespace {

// The settings of a recheck: today's checks, nothing else. No conversion,
// comment or picture work (the upload goes back under its name), no list
// that deletes, no area skipped, and an infected upload costs its uploader
// nothing more: the run is the desk's, not the caller's.
std::string WriteRecheckSettings(const std::string& private_host) {
  platform::RecordFile file;
  common::ConfigRecord record;
  const std::string config_path = common::JoinPath(State.StartDir, "KVORN695.DAT");
  int status = services::OpenRecords(file, config_path, common::kConfigRecordSize, services::kReadAccess);
  if (status == platform::kOk) {
    status = common::ReadConfigRecord(file, &record);
    (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  }
  if (status != platform::kOk) return "cannot read " + config_path;
  common::Config config = common::DecodeConfig(record);
  config.ConvertUploads = false;
  config.AddZipComments = false;
  config.AddArjComments = false;
  config.CompressGifs = false;
  config.UseNoScan = false;
  config.UseTrashDel = false;
  config.UseVirusBulletin = false;
  config.ChangeSecurity = false;
  common::EncodeConfig(config, &record);
  if (platform::HostWriteNewFile(private_host + "/KVORN695.DAT",
                                 std::string(record.bytes.begin(), record.bytes.end())) != platform::kOk) {
    return "cannot write the recheck's settings in " + private_host;
  }
  // The names kvorn695 reports inside archives, as today's list has them.
  std::string list;
  std::string list_host;
  if (platform::HostPath(common::JoinPath(State.StartDir, "KV-TRASH.CAN"), &list_host) == platform::kOk &&
      platform::HostReadFile(list_host, 1 << 20, &list) == platform::kOk) {
    (void)platform::HostWriteNewFile(private_host + "/KV-TRASH.CAN", list);  // without it, none are reported
  }
  return "";
}

// The private DIR file of the recheck: record 0 and the upload's entry as the
// area's DIR file has them, so the run reads its description and leaves its
// blocks and points in record 1.
std::string WriteRecheckDir(const std::string& private_host, const LedgerRow& row) {
  platform::RecordFile file;
  platform::SetFileMode(kShareMode);
  int status = services::OpenRecords(file, row.dir_file, finishing::kDirRecordSize, services::kReadAccess);
  finishing::DirRecord first;
  DirEntry entry;
  if (status == platform::kOk) status = platform::ReadRecords(file, first.bytes.data());
  if (status == platform::kOk) status = FindEntry(file, row.file, &entry);
  if (file.fd >= 0) (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  if (status != platform::kOk) return "cannot read the entry of " + row.file + " in " + row.dir_file;
  std::string bytes(first.bytes.begin(), first.bytes.end());
  // Under the name the upload has in BadCrcDir, which is its name in the area.
  bytes.append(entry.record.bytes.begin(), entry.record.bytes.end());
  if (platform::HostWriteNewFile(private_host + "/KVDESK.DIR", bytes) != platform::kOk) {
    return "cannot write the recheck's DIR file in " + private_host;
  }
  return "";
}

std::string KvornPath() {
  const std::string beside = platform::RunningProgramDir() + "/kvorn695";
  return platform::HostLstatKind(beside) != platform::HostKind::kMissing ? beside : "kvorn695";
}

}  // namespace

int Recheck(std::string_view name) {
  OpenedLedger ledger = OpenForDesk();
  if (!ledger.error.empty()) return Refuse(ledger.error);
  Taken t;
  std::string error = TakeHeld(ledger.db.get(), name, false, true, &t);
  if (!error.empty()) return Refuse(error);
  ledger.db.reset();
  const std::string upload = common::UpcaseText(name);
  const std::string area = AreaOf(t.held.row);
  if (services::FileExists(area + upload)) {
    PutBack(t);
    return Refuse(area + upload + " is taken: the recheck would have nowhere to put it back");
  }
  error = WriteRecheckSettings(t.private_host);
  if (error.empty()) error = WriteRecheckDir(t.private_host, t.held.row);
  if (!error.empty() || t.private_dos.empty()) {
    PutBack(t);
    return Refuse(error.empty() ? t.private_host + " is on no DOS drive" : error);
  }

  platform::HostCommand run;
  run.argv = {KvornPath(), "0", "0", std::to_string(std::max<int64_t>(t.held.row.user, 0)),
              t.private_dos + "\\", upload, "KVDESK.DIR"};
  run.cwd = t.private_host;
  run.input = platform::HostInput::kNull;
  run.output = platform::HostOutput::kCapture;
  run.output_limit = 1 << 20;
  run.set_env = {{"KELVORN_LEDGER", t.private_host + "/RECHECK.DB"},
                 {"KELVORN_UNSCANNED", "hold"},
                 {"KELVORN_CONSOLE", "none"}};
  run.unset_env = {"KELVORN_REBOOT_COMMAND", "KELVORN_NODE", "KELVORN_SCREEN_DUMP", "KELVORN_FAULTS"};
  const platform::HostResult ran = platform::RunHost(run);

  // What the run found, from its own ledger row.
  LedgerRow found;
  {
    services::LedgerDb db;
    std::vector<LedgerRow> rows;
    if (services::OpenLedgerToRead(t.private_host + "/RECHECK.DB", &db).empty() &&
        services::LedgerHistory(db.get(), "", -1, &rows).empty() && !rows.empty()) {
      found = rows.back();
    }
  }
  LedgerRow row = DeskRow(t.held);
  row.outcome = "rechecked";
  if (found.outcome == "clean" && platform::HostLstatKind(t.host_path) == platform::HostKind::kRegular) {
    // The blocks and points the run gave it, in the private DIR file.
    std::string dir_bytes;
    uint16_t blocks = finishing::BlocksOfSize(t.held.size);
    int points = -1;
    if (platform::HostReadFile(t.private_host + "/KVDESK.DIR", 1 << 20, &dir_bytes) == platform::kOk &&
        dir_bytes.size() >= 2 * finishing::kDirRecordSize) {
      finishing::DirRecord r;
      std::copy_n(dir_bytes.begin() + finishing::kDirRecordSize, finishing::kDirRecordSize, r.bytes.begin());
      blocks = finishing::DirBlocks(r);
      if (State.FilePointsMagic > 0) points = finishing::DirFilePoints(r);
    }
    std::string offered;
    error = IntoArea(t.host_path, area, upload, &offered);
    if (!error.empty()) {
      PutBack(t);
      return Refuse("clean, but " + error);
    }
    (void)platform::HostRemoveTree(t.private_host);
    const std::string dir_error = RewriteEntry(t.held.row.dir_file, t.held.row.file, blocks, points);
    services::LogLine(ColorCode(2) + "  " + upload + ColorCode(3) + " rechecked by the SysOp: clean, back on offer in " +
                      ColorCode(2) + offered);
    row.cause = "clean";
    row.now_at = offered;
    row.offered_as = upload;
    row.offered_sha256 = t.held.sha256;
    row.on_offer = true;
    (void)services::WriteLedgerRows({row});  // a failure is said there, and the row waits
    std::printf("%s is clean: back on offer in %s\n", upload.c_str(), Shown(offered).c_str());
    if (!dir_error.empty()) return Refuse(dir_error);
    return 0;
  }

  // Not clean: the run took it to VirusDir or BadCrcDir itself; anything it
  // left in the private directory goes back where it was held.
  const bool infected = found.outcome == "infected";
  row.cause = found.outcome.empty()
                  ? "the recheck did not finish (kvorn695: " +
                        (ran.dos_error != 0 ? "not started, error " + std::to_string(ran.dos_error)
                                            : "exit " + std::to_string(ran.exit_code)) + ")"
                  : found.outcome + (found.cause.empty() ? "" : ": " + found.cause);
  PutBack(t);
  const std::string in_virus = common::JoinPath(State.VirusDir, upload);
  const std::string in_bad = common::JoinPath(State.BadCrcDir, upload);
  row.now_at = infected && services::FileExists(in_virus) ? in_virus
               : services::FileExists(in_bad)             ? in_bad
                                                          : "";
  services::LogLine(ColorCode(7) + "  " + upload + " rechecked by the SysOp: " + row.cause +
                    (row.now_at.empty() ? "" : "; it is in " + row.now_at));
  (void)services::WriteLedgerRows({row});  // a failure is said there, and the row waits
  std::printf("%s is not back on offer: %s%s\n", upload.c_str(), Shown(row.cause).c_str(),
              row.now_at.empty() ? "" : ("; it is in " + Shown(row.now_at)).c_str());
  return 1;
}

}  // namespace desk
