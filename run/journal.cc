#include "run/journal.h"

#include <random>
#include <vector>

#include "common/text.h"
#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "platform/diagnostics.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/process.h"
#include "run/startup.h"
#include "screening/hold.h"
#include "screening/infected_upload.h"
#include "screening/quarantine.h"
#include "screening/upload_check.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/ledger_run.h"
#include "services/log.h"
#include "services/run_record.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace run {

namespace {

using services::ColorCode;
using services::State;

constexpr std::string_view kHeading = "Kelvorn v6.95: the upload this run works on, until it ends";
constexpr std::string_view kPattern = "KVJ?????.JNL";

// Every journal has this length, whatever it records: a rewrite is one
// write of a whole page at most, never a mix of old and new for whoever
// takes it over after a kill. Every field together is far shorter.
constexpr std::size_t kJournalSize = 2048;

struct Journal {
  platform::OwnedFile file;
  JournalEntry entry;
};

Journal g_own;
// What the steps record goes here: this run's journal, or the journal of an
// ended run while this run finishes its work, so that a kill meanwhile
// leaves as much for the next run.
Journal* g_recording = &g_own;

void Rewrite(Journal& journal) {
  // Failing, the journal says less than happened: the next run then does
  // again what this one did, which is the safe side.
  if (journal.file.fd >= 0) (void)platform::RewriteOwnedFile(journal.file, JournalText(journal.entry));
}

// A text that stays on one line of the journal.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

const services::RunRecorder kRecorder = {
    [] {
      g_recording->entry.virus = 'Y';
      g_recording->entry.description = OneLine(common::CutText(State.UploadDescription, 75));
      Rewrite(*g_recording);
    },
    [] {
      g_recording->entry.virus = 'D';
      Rewrite(*g_recording);
    },
    [](std::string_view temp) {
      g_recording->entry.quarantine = OneLine(common::CutText(temp, 300));
      Rewrite(*g_recording);
    },
    [](std::string_view target) {
      g_recording->entry.converting = OneLine(common::CutText(target, 12));
      g_recording->entry.converted = false;
      Rewrite(*g_recording);
    },
    [] {
      g_recording->entry.converted = true;
      Rewrite(*g_recording);
    },
};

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

// Rewrites the ended run's DIR entry with name and its size: the entry is
// found by the name it had at the start, or, when given, by the name an
// update of that run wrote into it (entry_name). A journal that names no DIR
// file (kvorn695 --recover for a request whose DIR value was refused) has no
// entry to touch: nothing is opened, and the log says so.
bool UpdateEntryOfEndedRun(const JournalEntry& entry, const std::string& name,
                           const std::string& entry_name = "") {
  if (entry.dir_text.empty()) {
    services::LogLine(ColorCode(7) + "  " + entry.upload +
                      ": no DIR file was named for it, no DIR entry was touched");
    return false;
  }
  const std::string dir = entry.upload.substr(0, entry.upload.rfind('\\') + 1);
  const std::string saved_name = State.UploadNameAtStart;
  const std::string saved_entry_name = State.DirEntryName;
  const bool saved_keep_going = State.KeepGoing;
  const int16_t saved_exit_code = State.RunExitCode;
  State.UploadNameAtStart = entry.name_at_start;
  State.DirEntryName = entry_name.empty() ? "" : finishing::PadDirName(entry_name);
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

// Two short messages for the SysOp about an ended run's upload.
void TellSysOp(const std::string& text) {
  const std::string messages = services::ShortMessagePath();
  services::WriteShortMessage(messages, 1,
                              ColorCode(2) + "On " + services::DateText("") + " at " +
                                  services::TimeText() + " the following Kelvorn Error Occured:");
  services::WriteShortMessage(messages, 1, ColorCode(3) + text);
}

// The run state as the ended run had it for its upload, for the steps that
// finish its work; put back as it was when the scope ends.
class EndedRunState {
 public:
  explicit EndedRunState(const JournalEntry& entry) : saved_(State) {
    const std::size_t slash = entry.upload.rfind('\\');
    State.UploadPath = entry.upload.substr(0, slash + 1);
    State.UploadName = entry.upload.substr(slash + 1);
    State.UploadNameAtStart = entry.name_at_start;
    State.UserNumber = entry.user;
    State.UploadDescription = entry.description;
    State.UploaderHandle.clear();
    State.UploaderSl = 0;
    State.DirEntryName.clear();
  }
  ~EndedRunState() { State = saved_; }
  EndedRunState(const EndedRunState&) = delete;
  EndedRunState& operator=(const EndedRunState&) = delete;

 private:
  services::RunState saved_;
};

// A quarantine move the ended run had begun: with the upload still on offer
// its temporary file is a partial (or surplus) copy, and goes; with the
// upload gone it is the whole upload, and takes the upload's name in its
// directory, as the move would have.
void SettleQuarantineTemp(const JournalEntry& entry) {
  const std::string& temp = entry.quarantine;
  if (temp.empty() || !services::FileExists(temp)) return;
  const std::string name = entry.upload.substr(entry.upload.rfind('\\') + 1);
  if (services::FileExists(entry.upload)) {
    if (platform::DeleteFile(temp) == platform::kOk) {
      services::LogLine(ColorCode(7) + "  " + temp + ", a partial copy of " + entry.upload +
                        " left by a run that ended, removed");
    }
    return;
  }
  const std::string target = temp.substr(0, temp.rfind('\\') + 1) + name;
  if (services::FileExists(target)) (void)platform::DeleteFile(target);  // as the move replaces it
  if (platform::RenameFile(temp, target) == platform::kOk) {
    services::LogLine(ColorCode(7) + "  " + temp + " renamed to " + target +
                      ", as the run that ended would have");
  }
}

// The ended run found a virus in its upload: the quarantine into VirusDir
// is finished, and the consequences that were not done yet are: the
// bulletin and the uploader's levels, with the log and the SysOp told. The
// node is not restarted: the run that found the virus is gone, and its
// caller with it.
void FinishQuarantine(Journal& ended) {
  const JournalEntry entry = ended.entry;
  const std::string name = entry.upload.substr(entry.upload.rfind('\\') + 1);
  std::string where;
  std::string now_at;
  bool on_offer = false;
  {
    const EndedRunState as_ended(entry);
    if (services::FileExists(entry.upload)) {
      const screening::Removal removal = screening::TakeUploadOffOffer(State.VirusDir);
      where = screening::RemovalText(removal);
      on_offer = removal.kind == screening::Removal::Kind::StillOnOffer;
      now_at = on_offer ? entry.upload : removal.path;
    } else if (services::FileExists(common::JoinPath(State.VirusDir, name))) {
      now_at = common::JoinPath(State.VirusDir, name);
      where = "in " + now_at;
    } else {
      where = "no longer in " + State.UploadPath;
    }
    if (entry.virus == 'Y') {
      if (State.UseVirusBulletin) screening::AddToVirusBulletin();
      if (State.ChangeSecurity) screening::LowerUploaderSecurity();
      ended.entry.virus = 'D';
      Rewrite(ended);
    }
  }
  (void)UpdateEntryOfEndedRun(entry, name);  // 0 blocks: it is off offer
  const std::string text = entry.upload + ": its run ended after a virus was found; " + where +
                           ", the consequences done, the node not restarted";
  services::LogLine(ColorCode(8) + "  " + text);
  TellSysOp(text);
  services::RecordRecoveryInLedger(entry.upload, "infected", "its run ended after a virus was found",
                                   now_at, on_offer);
}

// The ended run was converting its upload. Once the new archive was whole
// the original was to go and the DIR entry to name the new one; before
// that, what stands under the new name is unfinished and goes, and the
// original stays as it was.
void FinishConversion(const JournalEntry& entry) {
  const std::size_t slash = entry.upload.rfind('\\');
  const std::string dir = entry.upload.substr(0, slash + 1);
  const std::string converted = dir + entry.converting;
  const bool original_there = services::FileExists(entry.upload);
  if (entry.converted && services::FileExists(converted)) {
    if (original_there) (void)platform::DeleteFile(entry.upload);  // emptied, or whole
    if (!UpdateEntryOfEndedRun(entry, entry.converting) && !entry.dir_text.empty()) {
      (void)UpdateEntryOfEndedRun(entry, entry.converting, entry.converting);
    }
    services::LogLine(ColorCode(7) + "  " + entry.upload + " was left by a run that ended during "
                      "its conversion: " + converted + " is on offer, " + DirFileOf(entry) +
                      " names it");
    services::RecordRecoveryInLedger(entry.upload, "clean", "its run ended during its conversion",
                                     converted, true);
    return;
  }
  if (!entry.converted && original_there && services::FileExists(converted)) {
    if (platform::DeleteFile(converted) == platform::kOk) {
      services::LogLine(ColorCode(7) + "  " + converted + ", left unfinished by a run that ended "
                        "during the conversion of " + entry.upload + ", removed");
    }
    services::RecordRecoveryInLedger(entry.upload, "clean",
                                     "its run ended during its conversion, which was undone",
                                     entry.upload, true);
    return;
  }
  if (!original_there) MendEntryOfGoneUpload(entry);
}

// Finishes what the ended run of a journal left undone.
void FinishEndedRun(Journal& ended) {
  const JournalEntry& entry = ended.entry;
  SettleQuarantineTemp(entry);
  if (entry.virus != 'N') {
    FinishQuarantine(ended);
  } else if (!entry.converting.empty()) {
    FinishConversion(entry);
  } else if (!services::FileExists(entry.upload)) {
    MendEntryOfGoneUpload(entry);
  } else if (!entry.checked) {
    HoldUnchecked(entry);
  }
}

}  // namespace

std::string JournalText(const JournalEntry& entry) {
  std::string text = std::string(kHeading) + "\r\nUpload=" + entry.upload +
                     "\r\nNameAtStart=" + entry.name_at_start + "\r\nDirFile=" + entry.dir_text +
                     "\r\nChecked=" + (entry.checked ? "Y" : "N") + "\r\nUser=" + entry.user +
                     "\r\nVirus=" + entry.virus + "\r\nQuarantine=" + entry.quarantine +
                     "\r\nConverting=" + entry.converting +
                     "\r\nConverted=" + (entry.converted ? "Y" : "N") +
                     "\r\nDescription=" + entry.description + "\r\n";
  if (text.size() + 2 < kJournalSize) text += std::string(kJournalSize - 2 - text.size(), ' ') + "\r\n";
  return text;
}

bool ParseJournal(std::string_view text, JournalEntry* entry) {
  std::string checked;
  if (text.substr(0, kHeading.size()) != kHeading || !ValueOf(text, "Upload", &entry->upload) ||
      !ValueOf(text, "NameAtStart", &entry->name_at_start) ||
      !ValueOf(text, "DirFile", &entry->dir_text) || !ValueOf(text, "Checked", &checked)) {
    return false;
  }
  entry->checked = checked == "Y";
  // What a journal of an earlier version did not record is as at the start.
  std::string virus, converted;
  (void)ValueOf(text, "User", &entry->user);
  if (ValueOf(text, "Virus", &virus) && (virus == "Y" || virus == "D")) entry->virus = virus[0];
  (void)ValueOf(text, "Quarantine", &entry->quarantine);
  (void)ValueOf(text, "Converting", &entry->converting);
  entry->converted = ValueOf(text, "Converted", &converted) && converted == "Y";
  (void)ValueOf(text, "Description", &entry->description);
  // Names that are no plain DOS names never came from a journal of ours.
  if (!entry->converting.empty() && !screening::IsPlainDosName(entry->converting)) return false;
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
    Journal ended;
    std::string text;
    if (platform::TakeOverOwnedFile(ended.file, common::JoinPath(State.StartDir, name), &text) !=
        platform::kOk) {
      continue;  // its run is alive, or another run took it first
    }
    JournalEntry& entry = ended.entry;
    const bool understood = ParseJournal(text, &entry);
    // A name that is no plain DOS name never came from a journal of ours.
    const std::string upload_name = entry.upload.substr(entry.upload.rfind('\\') + 1);
    if (understood && screening::IsPlainDosName(upload_name) &&
        common::UpcaseText(entry.upload) != own_upload) {
      // What this finishing records goes into the ended run's journal: a
      // kill now leaves it for the next run as it stands.
      g_recording = &ended;
      FinishEndedRun(ended);
      g_recording = &g_own;
    }
    // One that cannot be removed is taken over again by a later run, which
    // finds its work done.
    (void)platform::RemoveOwnedFile(ended.file);
  }
}

void StartJournal() {
  const std::vector<std::string>& params = platform::ParamList();
  if (params.size() != 6) return;
  services::InstallRunRecorder(&kRecorder);
  // As start-up will store and upper-case them.
  JournalEntry& entry = g_own.entry;
  entry = JournalEntry{};
  entry.upload = common::UpcaseText(common::CutText(params[3], 255)) +
                 common::UpcaseText(common::CutText(params[4], 255));
  entry.name_at_start = common::CutText(params[4], 12);
  entry.dir_text = common::UpcaseText(common::CutText(params[5], 255));
  entry.user = OneLine(common::CutText(params[2], 255));
  services::BeginLedgerRun(entry.upload);
  const std::string text = JournalText(entry);
  int error = platform::kAccessDenied;
  for (int attempt = 0; attempt < 10 && error == platform::kAccessDenied; ++attempt) {
    error = platform::CreateOwnedFile(g_own.file, common::JoinPath(State.StartDir, JournalName()),
                                      text);
  }
  if (error != platform::kOk) {
    platform::HostDiagnostic("no journal of this run in " + State.StartDir + " (error " +
                             services::NumberText(error) + "): a kill would leave " +
                             entry.upload + " unmarked");
  }
}

void JournalUploadChecked() {
  services::NoteLedgerUploadChecked();
  if (g_own.file.fd < 0 || g_own.entry.checked) return;
  g_own.entry.checked = true;
  // Failing, the journal still says unchecked: the safe side.
  Rewrite(g_own);
}

void EndJournal() {
  // Left behind, it says no more than the next run sees for itself.
  if (g_own.file.fd >= 0) (void)platform::RemoveOwnedFile(g_own.file);
}

}  // namespace run
