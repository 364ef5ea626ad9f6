#include "screening/infected_upload.h"

#include <array>
#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/number_rule.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "services/tag_files.h"
#include "screening/file_routines.h"
#include "screening/step_support.h"
#include "screening/work_dirs.h"

namespace screening {

namespace {

using services::ColorCode;
using services::NumberText;
using services::State;

// USER.LST opened as the routines below open it; on failure the report of
// both routines has been made and false is returned.
bool OpenUserFile(platform::RecordFile& users, int access) {
  const int opened = services::OpenRecords(users, services::UserFileLocation(), services::kUserRecordSize, access);
  if (opened == platform::kOk) return true;
  State.RunExitCode = static_cast<int16_t>(opened);
  services::WriteErrorReport(static_cast<int16_t>(opened),
                        " [Error Resetting " + State.UserFilePath + "] ");
  console::RefreshStatus();
  console::MessageLine(Beeps(3) + "Error resetting the " + State.UserFilePath);
  return false;
}

// Reads the uploader's record: record UserNumber, and only when its number
// field is that number too. A number that is not one, a record beyond the
// end of the file or one of another user gives false.
bool ReadUploaderRecord(platform::RecordFile& users, int16_t* number, services::UserRecord* record) {
  return services::ConvertNumber(State.UserNumber, number) &&
         services::ReadUserRecord(users, *number, record) == platform::kOk &&
         services::UserNumberOf(*record) == *number;
}

// What the log and the message line say when USER.LST has no record of the
// uploader; the SysOp then has to see to the uploader by hand.
std::string UploaderNotFound(std::string_view what_was_not_done) {
  const std::string text = "User #" + State.UserNumber + " not found in " + State.UserFilePath +
                           ", " + std::string(what_was_not_done);
  services::LogLine(ColorCode(7) + "  " + text);
  return text;
}

std::string Unsigned(uint16_t value) { return NumberText(value); }

// The bulletin could not be opened, made or written to the end (error): the
// log, an error report with its two short messages, the message line and a
// line on standard error say so.
void BulletinNotWritten(int error) {
  const std::string file = State.VirusBulletinFile;
  const std::string text = file + " could not be written (DOS error " + NumberText(error) + ")";
  State.RunExitCode = static_cast<int16_t>(error);
  services::LogLine(ColorCode(7) + "  " + text);
  services::WriteErrorReport(static_cast<int16_t>(error), " [Error Writing " + file + "] ");
  console::RefreshStatus();
  console::MessageLineLn(Beeps(3) + "Bulletin Creation Error - " + file);
  platform::HostDiagnostic("the bulletin of virus uploaders " + text + ": no entry for " +
                           State.UploadName);
}

}  // namespace

void SendCallerFile(std::string_view base_name) {
  if (!console::CarrierPresent()) return;
  const bool ansi = console::AnsiProbe();
  const std::string path = State.StartDir + "\\" + std::string(base_name) + (ansi ? ".CLR" : ".MSG");
  platform::RecordFile file;
  if (services::OpenRecords(file, path, 1, services::kReadAccess) != platform::kOk) return;
  console::RefreshStatus();
  console::MessageLineLn("Sending " + path + ", Please Wait...");
  std::array<char, 512> buffer;
  bool at_end = false;
  while (!at_end) {
    std::size_t done = 0;
    at_end = platform::ReadRecords(file, buffer.data(), buffer.size(), &done) != platform::kOk;
    for (std::size_t i = 0; i < done; ++i) {
      if (buffer[i] == '\x1A') {
        at_end = true;
        break;
      }
      console::SendText(std::string_view(&buffer[i], 1));
    }
  }
  platform::CloseUnwritten(file);
  console::SendLine("");
  console::SendLine("");
}

void InfectedUploadConsequences() {
  SendCallerFile("YESVIRI");
  if (State.UseVirusBulletin) AddToVirusBulletin();
  if (State.ChangeSecurity) LowerUploaderSecurity();
}

void AddToVirusBulletin() {
  const std::string remembered = RememberDir();
  // The start directory, where relative settings point: the run began there.
  (void)platform::ChangeDir(State.StartDir);
  platform::RecordFile users;
  const bool opened = OpenUserFile(users, services::kReadAccess);
  int16_t number = 0;
  services::UserRecord user;
  std::string not_found;
  if (opened && !ReadUploaderRecord(users, &number, &user)) {
    not_found = UploaderNotFound("no bulletin entry written");
  } else if (opened && services::UserSlOf(user) < State.ExemptSl) {
    platform::TextFile bulletin;
    // A bulletin that is there but cannot be opened is never made anew: that
    // would empty it. One made here is locked from the start, so its header
    // comes first whichever node appends at the same time.
    bool created = false;
    int status = platform::AppendOrCreateText(bulletin, State.VirusBulletinFile, &created);
    const bool opened_bulletin = status == platform::kOk;
    if (opened_bulletin && created) {
      const std::string dashes = "  " + std::string(57, '-');
      for (const std::string& line :
           {dashes, std::string(9, ' ') + "Kelvorn v6.95 Bulletin of \"Virus Uploaders\"", dashes}) {
        if (status == platform::kOk) status = platform::WriteLine(bulletin, line);
      }
    }
    if (opened_bulletin) {
      console::RefreshStatus();
      console::MessageLineLn("Updating Bulletin, adding " + State.UploaderHandle);
    }
    namespace f = services::user_field;
    const std::string equals(59, '=');
    for (const std::string& line : {
             equals,
             "On " + services::DateText("") + " " + State.UploadName,
             "was uploaded to " + State.BbsName + " by the following user.",
             std::string(),
             std::string("File Description left by the user was:"),
             common::CutText(State.UploadDescription, 75),
             std::string(),
             "Handle: " + services::UserText(user, f::kHandle) + " SL=" +
                 NumberText(services::UserSlOf(user)) + " DSL=" + NumberText(services::UserDslOf(user)),
             "Real Name: " + services::UserText(user, f::kRealName),
             "Address : " + services::UserText(user, f::kStreet) + "," +
                 services::UserText(user, f::kAddress2) + " " + services::UserText(user, f::kAddress3),
             "SysOp Comment: " + services::UserText(user, f::kSysOpComment),
             "Phone Number: " + services::UserText(user, f::kPhone),
             "Number of Calls: " + Unsigned(services::UserWord(user, f::kCalls)),
             "Number of Calls Today: " + NumberText(user.bytes[f::kCallsToday]),
             "Number of Uploads: " + Unsigned(services::UserWord(user, f::kUploads)),
             "Number of Downloads: " + Unsigned(services::UserWord(user, f::kDownloads)),
             "Total Public Posts: " + Unsigned(services::UserWord(user, f::kPublicPosts)),
             "Total Private Posts: " + Unsigned(services::UserWord(user, f::kPrivatePosts)),
             "Total Feedback: " + Unsigned(services::UserWord(user, f::kFeedback)),
             std::string(),
             equals,
         }) {
      if (status == platform::kOk) status = platform::WriteLine(bulletin, line);
    }
    if (opened_bulletin) {
      const int closed = platform::CloseText(bulletin);
      if (status == platform::kOk) status = closed;
    }
    (void)platform::CloseFile(users);  // opened for reading: its close has nothing to lose
    if (status != platform::kOk) {
      // The rest of what a virus costs (the levels, the restart) still
      // happens: a bulletin that cannot be written only loses its entry.
      BulletinNotWritten(status);
      ChangeBack(remembered);
      return;
    }
    services::LogLine(ColorCode(2) + "  " + State.VirusBulletinFile + " has been updated!");
    return;
  }
  console::RefreshStatus();
  if (opened) (void)platform::CloseFile(users);  // the record was written and checked before
  if (!opened && State.UploaderSl < State.ExemptSl) {
    console::MessageLineLn("Bulletin Creation Error - " + State.VirusBulletinFile);
  } else if (!not_found.empty()) {
    console::MessageLineLn(not_found);
  }
  ChangeBack(remembered);
}

void LowerUploaderSecurity() {
  const std::string remembered = RememberDir();
  // The start directory, where relative settings point: the run began there.
  (void)platform::ChangeDir(State.StartDir);
  platform::RecordFile users;
  if (!OpenUserFile(users, services::kReadWriteAccess)) {
    ChangeBack(remembered);
    return;
  }
  int16_t number = 0;
  services::UserRecord user;
  if (!ReadUploaderRecord(users, &number, &user)) {
    const std::string not_found = UploaderNotFound("SL/DSL not changed");
    console::RefreshStatus();
    console::MessageLineLn(not_found);
  } else if (services::UserSlOf(user) < State.ExemptSl) {
    services::SetUserLevels(&user, static_cast<uint8_t>(State.VirusSl & 0xFF),
                       static_cast<uint8_t>(State.VirusDsl & 0xFF));
    platform::IoCheck(services::WriteUserRecord(users, number, user));
    const std::string levels = NumberText(State.VirusSl) + "/" + NumberText(State.VirusDsl);
    console::RefreshStatus();
    console::MessageLine("Adjusting Users SL and DSL to " + levels);
    services::LogLine(ColorCode(3) + "  Users SL/DSL has been adjusted to " + levels);
    platform::IoCheck(platform::CloseFile(users));
    return;
  }
  (void)platform::CloseFile(users);  // the record was written and checked before
  ChangeBack(remembered);
}

}  // namespace screening
