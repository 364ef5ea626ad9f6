#include "services/sysop_notices.h"

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/run_state.h"

namespace services {

ShortMessageRecord MakeShortMessage(int16_t user, std::string_view text) {
  ShortMessageRecord record;
  common::WritePString(record.bytes, kShortMessageText, text);
  common::WriteWord(record.bytes, kShortMessageUser, static_cast<uint16_t>(user));
  return record;
}

std::string ShortMessagePath() { return common::JoinPath(State.GfilesPath, "SHORTMSG.DAT"); }

int WriteShortMessage(std::string_view file_name, int16_t user, std::string_view text) {
  platform::RecordFile file;
  int status = OpenRecords(file, file_name, kShortMessageSize, kReadWriteAccess);
  if (status != platform::kOk) return status;
  // The end is found and written under a lock over the whole file, so two
  // nodes never write their records into the same slot.
  status = platform::LockRecords(file, 0, 0);
  int64_t records = 0;
  if (status == platform::kOk) status = platform::FileSizeRecords(file, &records);
  if (status == platform::kOk) status = platform::SeekRecord(file, records);
  if (status == platform::kOk) {
    ShortMessageRecord record = MakeShortMessage(user, text);
    status = platform::WriteRecords(file, record.bytes.data());
  }
  int closed = platform::CloseFile(file);
  return status != platform::kOk ? status : closed;
}

void WriteErrorReport(int16_t code, std::string_view text) {
  if (code == 0) return;
  const std::string path = common::JoinPath(State.StartDir, "KELVORN.ERR");
  const std::string when = "On " + DateText("") + " at " + TimeText();
  const std::string first = when + " the following error occured:";
  const std::string report = "[Error=" + NumberText(code) + "] " + std::string(text);

  platform::TextFile file;
  bool created = false;
  int status = platform::AppendOrCreateText(file, path, &created);
  if (status == platform::kOk && !created) {
    WriteLinesAndClose(file, {first, report});
  } else if (status == platform::kOk) {
    const std::string dashes(73, '-');
    status = WriteLinesAndClose(
        file, {"", "", dashes,
               "-------------------- Created by: Kelvorn version 6.95 -------------------",
               dashes, "               Please send this file with any bug reports...        ",
               dashes, "", "", first, report});
    // An empty file left here would take every later report without a header.
    if (status != platform::kOk) RemoveIfEmptyFile(path);
  }

  const std::string messages = ShortMessagePath();
  WriteShortMessage(messages, 1, when + " the following Kelvorn error occured:");
  WriteShortMessage(messages, 1, report);
}

}  // namespace services
