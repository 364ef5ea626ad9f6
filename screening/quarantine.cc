#include "screening/quarantine.h"

#include <string>

#include "common/text.h"
#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_record.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "screening/file_routines.h"
#include "screening/work_dirs.h"

namespace screening {

namespace {

using services::ColorCode;
using services::NumberText;
using services::State;

bool NameTaken(std::string_view path) {
  uint8_t attr = 0;
  return platform::GetFileAttr(path, &attr) == platform::kOk;
}

// Names past the tenth are longer than DOS allows; T.A.G. can never list or
// send a file under one, which suits a name that is only passed through.
constexpr int kDosNames = 10;
constexpr int kFreeNames = 1000;

// The first of path + suffix + "", "1" ... "999" that nothing has; "" when
// all are. A name past the tenth is said in the log: the quarantine is
// crowded with what runs left.
std::string FreeName(const std::string& path, std::string_view suffix) {
  for (int i = 0; i < kFreeNames; ++i) {
    std::string name = path + std::string(suffix) + (i == 0 ? "" : NumberText(i));
    if (NameTaken(name)) continue;
    if (i >= kDosNames) {
      services::LogLine(ColorCode(7) + "  " + path + std::string(suffix) + " to " +
                        std::string(suffix) + NumberText(kDosNames - 1) + " are taken: " + name +
                        " used");
    }
    return name;
  }
  return "";
}


// How one move into a directory went.
struct Move {
  int error = platform::kOk;  // of the step that failed
  std::string target;         // dir\UploadName
  std::string path;           // where the upload is when error is kOk
  bool copied = false;        // a whole copy is in dir, the upload still here
};

Move MoveUpload(std::string_view dir) {
  const std::string upload = State.UploadPath + State.UploadName;
  Move move;
  move.target = common::JoinPath(dir, State.UploadName);
  CreateDir(dir);
  // Into dir under a name of its own first: a file of the upload's name
  // there (an older quarantined upload) is replaced only once the new one is
  // whole beside it, and a disk that fills never leaves a short file under
  // the upload's name.
  // Never a name that anything has: not the older upload's, not another
  // run's temporary name.
  const std::string base = State.UploadName.substr(0, State.UploadName.find('.')).substr(0, 8);
  std::string temp;
  // On the upload's own file system one rename, which needs no space;
  // elsewhere (another file system or drive) a copy, into a file made new
  // under the name. A name another run took meanwhile is passed over for the
  // next free one, by the rename and the create alike: nothing is written
  // over.
  const int64_t size = services::FileSizeOf(upload);
  bool copied = false;  // the upload goes by copy
  bool moved = false;   // it is whole under temp
  move.error = platform::kAccessDenied;  // until a name is had
  for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
    temp = FreeName(common::JoinPath(dir, base), ".$Q");
    if (temp.empty()) break;
    services::RecordQuarantineTemp(temp);
    if (!copied) {
      move.error = platform::RenameFile(upload, temp);
      moved = move.error == platform::kOk;
      if (moved || (move.error == platform::kAccessDenied && NameTaken(temp))) continue;
      copied = true;
    }
    platform::FaultPoint("QuarantineCopy");  // the name found free, not made yet
    platform::RecordFile file;
    move.error = platform::CreateNewFile(file, temp, 1);
    if (move.error == platform::kFileExists) continue;
    if (move.error != platform::kOk) break;
    platform::CloseUnwritten(file);  // empty: the copy fills it
    move.error = CopyWholeFile(upload, temp);
    moved = move.error == platform::kOk;
    // Made here just now; nothing else can be lost.
    if (!moved) (void)platform::DeleteFile(temp);
    break;
  }
  if (!moved) {
    // Names taken meanwhile, ten times over, are refused as a rename refuses one.
    if (move.error == platform::kFileExists) move.error = platform::kAccessDenied;
    services::RecordQuarantineTemp("");
    return move;
  }
  // The message a copy shows, so the SysOp sees the same either way.
  if (!copied) ShowCopying(size);
  platform::FaultPoint("QuarantineTemp");  // whole under its temporary name
  // A file of the upload's name in the quarantine is replaced, now that the
  // new one is whole beside it.
  if (NameTaken(move.target)) (void)platform::DeleteFile(move.target);  // failing, it stays
  move.path = platform::RenameFile(temp, move.target) == platform::kOk ? move.target : temp;
  if (copied) {
    move.error = platform::DeleteFile(upload);
    move.copied = move.error != platform::kOk;
  }
  services::RecordQuarantineTemp("");
  return move;
}

std::string FailureText(const Move& move) {
  const std::string error = " (error " + NumberText(move.error) + ")";
  if (move.copied) {
    return "was copied to " + move.path + " but could not be deleted from " + State.UploadPath +
           error;
  }
  return "could not be moved to " + move.target + error;
}

}  // namespace

std::string RemovalText(const Removal& removal) {
  switch (removal.kind) {
    case Removal::Kind::Moved:
      return "moved to " + removal.path;
    case Removal::Kind::Held:
      return "held in " + removal.path;
    case Removal::Kind::Renamed:
      return "renamed to " + removal.path + ", off offer";
    case Removal::Kind::StillOnOffer:
      break;
  }
  return "STILL ON OFFER in " + State.UploadPath + ": remove it by hand";
}

Removal TakeUploadOffOffer(std::string_view dir) {
  const std::string upload = State.UploadPath + State.UploadName;
  const Move move = MoveUpload(dir);
  if (move.error == platform::kOk) return {Removal::Kind::Moved, move.path};

  const std::string failure = State.UploadName + " " + FailureText(move);
  services::LogLine(ColorCode(7) + "  " + failure);
  Removal removal;
  if (!move.copied && dir != State.BadCrcDir) {
    const Move held = MoveUpload(State.BadCrcDir);
    if (held.error == platform::kOk) {
      removal = {Removal::Kind::Held, held.path};
    } else {
      services::LogLine(ColorCode(7) + "  " + State.UploadName + " " + FailureText(held));
    }
  }
  if (removal.kind == Removal::Kind::StillOnOffer) {
    // A rename in its own directory needs no space and no other directory.
    const std::string renamed = FreeName(upload, ".HELD");
    if (!renamed.empty() && platform::RenameFile(upload, renamed) == platform::kOk) {
      removal = {Removal::Kind::Renamed, renamed};
    }
  }

  const std::string outcome = State.UploadName + " " + RemovalText(removal);
  services::LogLine(ColorCode(8) + "  " + outcome);
  services::WriteErrorReport(static_cast<int16_t>(move.error),
                             " [Quarantine] " + failure + "; " + RemovalText(removal));
  console::RefreshStatus();
  console::MessageLineLn(outcome);
  return removal;
}

}  // namespace screening
