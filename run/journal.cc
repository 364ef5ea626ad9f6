#include "run/journal.h"

#include <random>
#include <vector>

#include "common/text.h"
#include "finishing/dir_file.h"
#include "platform/diagnostics.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/process.h"
#include "run/startup.h"
#include "screening/hold.h"
#include "screening/quarantine.h"
#include "screening/upload_check.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/ledger_run.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace run {

namespace {

using services::ColorCode;
using services::State;

constexpr std::string_view kHeading = "Kelvorn v6.95: the upload this run works on, until it ends";
constexpr std::string_view kPattern = "KVJ?????.JNL";

platform::OwnedFile g_journal;
JournalEntry g_entry;

std::string JournalName() {
  static const char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device seed;
  std::mt19937 random(seed());
  std::string name = "KVJ";
  for (int i = 0; i < 5; ++i) name += kCharacters[random() % (sizeof kCharacters - 1)];
  return name + ".JNL";
}

// The value of the line "key=value" of text (not its first line); false when
// there is no such line.
bool ValueOf(std::string_view text, std::string_view key, std::string* value) {
  const std::string wanted = "\r\n" + std::string(key) + "=";
  std::size_t at = text.find(wanted);
  if (at == std::string_view::npos) return false;
  at += wanted.size();
  const std::size_t end = text.find("\r\n", at);
  if (end == std::string_view::npos) return false;
  *value = std::string(text.substr(at, end - at));
  return true;
}

// The DIR file of an ended run's upload, found as start-up finds it: the
// board's directories are this run's too.
std::string DirFileOf(const JournalEntry& entry) {
  const std::string dir = entry.upload.substr(0, entry.upload.rfind('\\') + 1);
  return DirFilePathOf(entry.dir_text, State.GfilesPath, State.SecondDataPath, dir);
}

bool UpdateEntryOfEndedRun(const JournalEntry& entry, const std::string& name) {
  const std::string dir = entry.upload.substr(0, entry.upload.rfind('\\') + 1);
  const std::string saved_name = State.UploadNameAtStart;
  const std::string saved_entry_name = State.DirEntryName;
  const bool saved_keep_going = State.KeepGoing;
  const int16_t saved_exit_code = State.RunExitCode;
  State.UploadNameAtStart = entry.name_at_start;
  State.DirEntryName.clear();
  const bool updated = finishing::UpdateDirEntry(dir, name, DirFileOf(entry));
  State.UploadNameAtStart = saved_name;
  State.DirEntryName = saved_entry_name;
  State.KeepGoing = saved_keep_going;
  State.RunExitCode = saved_exit_code;
  return updated;
}

// Holds the upload of an ended run's journal, which was never checked, as
// this run would hold its own, and says so.
void HoldUnchecked(const JournalEntry& entry) {
  if (screening::KeepUnscanned()) {  // the SysOp's choice for every unchecked upload
    services::LogLine(ColorCode(7) + "  " + entry.upload +
                      " was never checked (its run ended early): left on offer, "
                      "KELVORN_UNSCANNED=keep");
    services::RecordRecoveryInLedger(entry.upload, "unchecked", "its run ended early",
                                     entry.upload, true);
    return;
  }
  const std::size_t slash = entry.upload.rfind('\\');
  const std::string saved_path = State.UploadPath;
  const std::string saved_name = State.UploadName;
  State.UploadPath = entry.upload.substr(0, slash + 1);
  State.UploadName = entry.upload.substr(slash + 1);
  const screening::Removal removal = screening::TakeUploadOffOffer(State.BadCrcDir);
  const bool held = removal.kind == screening::Removal::Kind::Moved;
  const std::string text = entry.upload + " was never checked (its run ended early): " +
                           (held ? "held in " + removal.path : screening::RemovalText(removal));
  State.UploadPath = saved_path;
  State.UploadName = saved_name;
  services::RecordRecoveryInLedger(entry.upload, held ? "held" : "unchecked",
                                   "its run ended early, before its checks", removal.path,
                                   removal.kind == screening::Removal::Kind::StillOnOffer);

  services::LogLine(ColorCode(7) + "  " + text);
  const std::string messages = services::ShortMessagePath();
  services::WriteShortMessage(messages, 1,
                              ColorCode(2) + "On " + services::DateText("") + " at " +
                                  services::TimeText() + " the following Kelvorn Error Occured:");
  services::WriteShortMessage(messages, 1, ColorCode(3) + text);
  // Off offer, its DIR entry says 0 blocks now, as for a damaged upload.
  if (removal.kind != screening::Removal::Kind::StillOnOffer) {
    UpdateEntryOfEndedRun(entry, entry.upload.substr(slash + 1));
  }
}

// The ended run's upload is gone from its name: converted (or made a JPEG)
// after its check, or taken off offer. Its DIR entry, which the run would
// have updated at its end, names the file as it is now, or says 0 blocks.
void MendEntryOfGoneUpload(const JournalEntry& entry) {
  const std::size_t slash = entry.upload.rfind('\\');
  const std::string dir = entry.upload.substr(0, slash + 1);
  const std::string name = entry.upload.substr(slash + 1);
  std::string now = name;
  const bool quarantined = services::FileExists(common::JoinPath(State.VirusDir, name)) ||
                           services::FileExists(common::JoinPath(State.BadCrcDir, name));
  std::vector<std::string> successors;
  const std::string base = name.substr(0, name.find('.')).substr(0, 8);
  if (State.ConvertUploads) successors.push_back(base + "." + State.ConvertFormat);
  if (State.GifToJpg && name.size() > 4) {
    successors.push_back(name.substr(0, name.size() - 4) + ".JPG");
  }
  for (const std::string& successor : successors) {
    if (entry.checked && !quarantined && services::FileExists(dir + successor)) now = successor;
  }
  const bool still_offered = now != name;
  services::RecordRecoveryInLedger(entry.upload, "aborted", "its run ended early",
                                   still_offered ? dir + now : "", still_offered);
  if (UpdateEntryOfEndedRun(entry, now)) {
    services::LogLine(ColorCode(7) + "  " + entry.upload + " was left by a run that ended early: " +
                      DirFileOf(entry) + " now names " + (now == name ? "it with 0 blocks" : now));
  }
}

}  // namespace

std::string JournalText(const JournalEntry& entry) {
  return std::string(kHeading) + "\r\nUpload=" + entry.upload +
         "\r\nNameAtStart=" + entry.name_at_start + "\r\nDirFile=" + entry.dir_text +
         "\r\nChecked=" + (entry.checked ? "Y" : "N") + "\r\n";
}

bool ParseJournal(std::string_view text, JournalEntry* entry) {
  std::string checked;
  if (text.substr(0, kHeading.size()) != kHeading || !ValueOf(text, "Upload", &entry->upload) ||
      !ValueOf(text, "NameAtStart", &entry->name_at_start) ||
      !ValueOf(text, "DirFile", &entry->dir_text) || !ValueOf(text, "Checked", &checked)) {
    return false;
  }
  entry->checked = checked == "Y";
  return entry->upload.find('\\') != std::string::npos;
}

void HoldUploadsOfEndedRuns() {
  std::vector<std::string> names;
  platform::SearchRec rec;
  for (int found = platform::FindFirst(common::JoinPath(State.StartDir, kPattern), 0, rec);
       found == platform::kOk; found = platform::FindNext(rec)) {
    names.push_back(rec.name);
  }
  const std::string own_upload = State.UploadPath + State.UploadName;
  for (const std::string& name : names) {
    platform::OwnedFile ended;
    std::string text;
    if (platform::TakeOverOwnedFile(ended, common::JoinPath(State.StartDir, name), &text) !=
        platform::kOk) {
      continue;  // its run is alive, or another run took it first
    }
    JournalEntry entry;
    const bool understood = ParseJournal(text, &entry);
    // A name that is no plain DOS name never came from a journal of ours.
    const std::string upload_name = entry.upload.substr(entry.upload.rfind('\\') + 1);
    if (understood && screening::IsPlainDosName(upload_name) &&
        common::UpcaseText(entry.upload) != own_upload) {
      if (!services::FileExists(entry.upload)) {
        MendEntryOfGoneUpload(entry);
      } else if (!entry.checked) {
        HoldUnchecked(entry);
      }
    }
    // One that cannot be removed is taken over again by a later run, which
    // finds its work done.
    (void)platform::RemoveOwnedFile(ended);
  }
}

void StartJournal() {
  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() != 6) return;
  // As start-up will store and upper-case them.
  g_entry = JournalEntry{common::UpcaseText(common::CutText(params[3], 255)) +
                             common::UpcaseText(common::CutText(params[4], 255)),
                         common::CutText(params[4], 12),
                         common::UpcaseText(common::CutText(params[5], 255)), false};
  services::BeginLedgerRun(g_entry.upload);
  const std::string text = JournalText(g_entry);
  int error = platform::kAccessDenied;
  for (int attempt = 0; attempt < 10 && error == platform::kAccessDenied; ++attempt) {
    error =
        platform::CreateOwnedFile(g_journal, common::JoinPath(State.StartDir, JournalName()), text);
  }
  if (error != platform::kOk) {
    platform::HostDiagnostic("no journal of this run in " + State.StartDir + " (error " +
                             services::NumberText(error) + "): a kill would leave " +
                             g_entry.upload + " unmarked");
  }
}

void JournalUploadChecked() {
  services::NoteLedgerUploadChecked();
  if (g_journal.fd < 0 || g_entry.checked) return;
  g_entry.checked = true;
  // Same length as before: one write, whole also for whoever finds it after
  // a kill. Failing, the journal still says unchecked: the safe side.
  (void)platform::RewriteOwnedFile(g_journal, JournalText(g_entry));
}

void EndJournal() {
  // Left behind, it says no more than the next run sees for itself.
  if (g_journal.fd >= 0) (void)platform::RemoveOwnedFile(g_journal);
}

}  // namespace run
