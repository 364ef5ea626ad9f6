#include "run/bbs_files.h"

#include "common/status_record.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "services/file_access.h"
#include "services/number_rule.h"
#include "services/run_state.h"
#include "run/startup.h"
#include "services/tag_files.h"

namespace run {

using services::ConvertNumber;
using services::OpenRecords;
using services::ReadUserRecord;
using services::SearchOrdinaryFile;
using services::State;
using services::UserDslOf;
using services::UserFileLocation;
using services::UserNumberOf;
using services::UserRecord;
using services::UserSlOf;
using services::UserText;
using services::kReadAccess;
using services::kUserRecordSize;
namespace user_field = services::user_field;

void ReadBbsFiles() {
  const std::string status_path = common::JoinPath(State.BbsPath, "STATUS.DAT");
  const std::string shown = " [" + State.BbsPath + "\\STATUS.DAT]";
  if (int found = SearchOrdinaryFile(status_path); found != platform::kOk) {
    EndStartUp(static_cast<int16_t>(found), shown + " File Not Found...");
  }
  platform::RecordFile status_file;
  if (int opened = OpenRecords(status_file, status_path, common::kStatusRecordSize, kReadAccess);
      opened != platform::kOk) {
    EndStartUp(static_cast<int16_t>(opened), shown + " Error Opening File...");
  }
  common::StatusRecord status;
  if (int read = common::ReadStatusRecord(status_file, &status); read != platform::kOk) {
    platform::CloseUnwritten(status_file);
    EndStartUp(static_cast<int16_t>(read), shown + " Error Reading File...");
  }
  State.GfilesPath = common::StatusText(status, common::status_field::kGfilesPath);
  State.UserFilePath = State.GfilesPath + "USER.LST";
  State.SecondDataPath = common::StatusText(status, common::status_field::kSecondDataPath);
  platform::CloseUnwritten(status_file);

  platform::RecordFile users;
  if (int opened = OpenRecords(users, UserFileLocation(), kUserRecordSize, kReadAccess);
      opened != platform::kOk) {
    EndStartUp(static_cast<int16_t>(opened), " [USERLST] Error Opening File...");
  }
  int16_t number = 0;
  UserRecord user;
  if (ConvertNumber(State.UserNumber, &number) &&
      ReadUserRecord(users, number, &user) == platform::kOk && UserNumberOf(user) == number) {
    State.UploaderHandle = UserText(user, user_field::kHandle);
    State.UploaderSl = UserSlOf(user);
    State.UploaderDsl = UserDslOf(user);
  }
  (void)platform::CloseFile(users);  // the record was written and checked before
}

}  // namespace run
