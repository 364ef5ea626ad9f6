#include "finishing/dir_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/text.h"
#include "console/status_screen.h"
#include "finishing/diz.h"
#include "finishing/dir_record.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/current_dir.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "screening/hold.h"
#include "screening/upload_check.h"

namespace finishing {

namespace {

// Read and write, deny none: how T.A.G. on other nodes can keep using the
// file while it is open here.
constexpr int kShareMode = 66;

// One open of the DIR file for reading and writing, with the sharing bits of
// the file mode in force.
int OpenDir(platform::RecordFile& file, std::string_view dir_file) {
  return services::OpenRecords(file, dir_file, kDirRecordSize, services::kReadWriteAccess);
}

// The second failure of an open is final: it is logged with the error and
// KeepGoing is cleared.
void ReportOpenFailure(int error, std::string_view dir_file) {
  services::State.RunExitCode = static_cast<int16_t>(error);
  services::LogLine("[" + services::NumberText(error) + "]Error Accessing - " + std::string(dir_file));
  services::State.KeepGoing = false;
}

// An entry that could not be written back is as stale as one never found:
// the log, an error report with its two short messages for the SysOp, and
// KeepGoing cleared, so the run ends as aborted.
void ReportWriteFailure(int error, std::string_view dir_file, std::string_view name) {
  services::State.RunExitCode = static_cast<int16_t>(error);
  services::LogLine("[" + services::NumberText(error) + "]Error Writing - " + std::string(dir_file));
  services::WriteErrorReport(static_cast<int16_t>(error), " [Writing " + std::string(dir_file) +
                                                              "] DIR entry of " + std::string(name) +
                                                              " not updated");
  services::State.KeepGoing = false;
}

struct SearchResult {
  int status = platform::kOk;  // an I/O error met while searching
  int64_t records = 0;         // whole records in the file
  int64_t index = -1;          // the entry, -1 when none matched
  DirRecord record;
};

// Records read by one call while searching: about 128 KiB, a window that
// stays in the processor's cache while it is compared, so a DIR file of a
// million entries costs little more than reading it.
constexpr int64_t kSearchBlock = 891;

// The first record from record 1 on whose stored name, padded, equals the
// padded form of name (exactly, letter case included). Record 0 is T.A.G.'s
// and never matches.
SearchResult Search(platform::RecordFile& file, std::string_view name) {
  SearchResult result;
  const std::string key = PadDirName(name);
  result.status = platform::FileSizeRecords(file, &result.records);
  if (result.status != platform::kOk || result.records <= 1) return result;
  result.status = platform::SeekRecord(file, 1);
  std::vector<uint8_t> block(std::size_t(std::min(kSearchBlock, result.records - 1)) * kDirRecordSize);
  for (int64_t first = 1; result.status == platform::kOk && first < result.records;) {
    const int64_t count = std::min(kSearchBlock, result.records - first);
    result.status = platform::ReadRecords(file, block.data(), std::size_t(count));
    for (int64_t i = 0; result.status == platform::kOk && i < count; ++i) {
      const std::span<const uint8_t> record(block.data() + i * kDirRecordSize, kDirRecordSize);
      if (StoredNameIs(record, key)) {
        std::copy(record.begin(), record.end(), result.record.bytes.begin());
        result.index = first + i;
        return result;
      }
    }
    first += count;
  }
  return result;
}

}  // namespace

std::string PadDirName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string base(name.substr(0, std::min<std::size_t>(dot, 8)));
  base.resize(8, ' ');
  std::string extension =
      dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1, 3));
  return base + "." + extension;
}

bool StoredNameIs(std::span<const uint8_t> record, std::string_view key) {
  // PadDirName(DirFileName(record)) == key, worked out on the stored bytes:
  // the base up to the first dot (its first 8 characters count), blanks to
  // 8, then up to 3 characters after the dot. Most records differ from key
  // in their first character and are passed over there.
  const common::TextField field = dir_field::kFileName;
  const std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
  const char* stored = reinterpret_cast<const char*>(record.data() + field.offset + 1);
  std::size_t dot = 0;
  for (; dot < length && stored[dot] != '.'; ++dot) {
    if (dot < 8 && stored[dot] != key[dot]) return false;
  }
  for (std::size_t i = std::min<std::size_t>(dot, 8); i < 8; ++i) {
    if (key[i] != ' ') return false;
  }
  const std::string_view extension =
      dot < length ? std::string_view(stored + dot + 1, std::min<std::size_t>(length - dot - 1, 3))
                   : std::string_view();
  return key.substr(9) == extension;
}

uint16_t BlocksOfSize(int64_t size) {
  if (size <= 0) return 0;
  if (size <= 129) return 1;
  return static_cast<uint16_t>(std::min<int64_t>(size / 128, 65535));
}

uint8_t FilePointsOf(uint16_t blocks, uint16_t magic) {
  return static_cast<uint8_t>(std::min<unsigned>(blocks / magic, 255));
}

DirRead ReadDirEntry(std::string_view path, std::string_view name, std::string_view dir_file) {
  services::RunState& s = services::State;
  const services::CurrentDirKeeper keeper;
  // Where its programs start; the step names its files by full paths.
  (void)platform::ChangeDir(common::WithoutTrailingBackslash(path));
  const char* label = " Reading the DIR file.. ";
  console::StepLabel(label, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Reading " + std::string(dir_file) + " Please Wait... ");

  platform::RecordFile file;
  int error = OpenDir(file, dir_file);
  if (error != platform::kOk) {
    if (s.ShareInstalled) platform::SetFileMode(kShareMode);
    error = OpenDir(file, dir_file);
  }
  if (error != platform::kOk) {
    ReportOpenFailure(error, dir_file);
    // Ended before any check of the upload: the finish holds it.
    const std::string why = "its DIR file " + std::string(dir_file) + " cannot be opened (DOS error " +
                            services::NumberText(error) + ")";
    platform::HostDiagnostic(s.UploadPath + s.UploadName + " is not checked: " + why);
    screening::NoteNotScanned(static_cast<int16_t>(error), why);
    return DirRead::kNotOpened;
  }

  SearchResult found = Search(file, name);
  // No entry: the description stays empty, since record 0 is T.A.G.'s own.
  s.UploadDescription =
      found.index >= 0 ? common::CutText(DirDescription(found.record), 75) : std::string();
  int status = found.status;
  // A file without even T.A.G.'s record 0 is not a DIR file that can be read.
  if (status == platform::kOk && found.records == 0) status = platform::kReadError;
  int closed = platform::CloseFile(file);
  const bool ok = status == platform::kOk && closed == platform::kOk;

  console::StepLabel(label, console::StepState::Done);
  services::LogLine(services::ColorCode(2) + "  File Desc:" + services::ColorCode(3) + "\"" +
               common::CutText(s.UploadDescription, 65) + "\"");
  return ok ? DirRead::kRead : DirRead::kReadError;
}

bool UpdateDirEntry(std::string_view path, std::string_view name, std::string_view dir_file,
                    DirUpdateShown shown) {
  services::RunState& s = services::State;
  // A name refused by CheckUpload never reaches the DIR file: it could match
  // and rewrite the entry of another file.
  if (!screening::IsPlainDosName(name)) return false;

  const services::CurrentDirKeeper keeper;
  const char* label = " Updating the DIR file.. ";
  const bool as_step = shown == DirUpdateShown::AsStep;
  auto show_label = [&](console::StepState state) {
    if (as_step) console::StepLabel(label, state);
  };
  show_label(console::StepState::Running);
  if (as_step) {
    console::RefreshStatus();
    console::MessageLine("UpDating " + std::string(dir_file) + " Please Wait... ");
  }
  // Where its programs start; the step names its files by full paths.
  (void)platform::ChangeDir(common::WithoutTrailingBackslash(path));

  if (s.ShareInstalled) platform::SetFileMode(kShareMode);
  platform::RecordFile file;
  int error = OpenDir(file, dir_file);
  if (error != platform::kOk) error = OpenDir(file, dir_file);
  if (error != platform::kOk) {
    ReportOpenFailure(error, dir_file);
    return false;
  }

  // T.A.G. stores names in capitals, whatever case the name was passed in.
  // After an earlier update (a conversion renames the entry at once) the
  // entry carries the name written then.
  const std::string key =
      s.DirEntryName.empty() ? common::UpcaseText(s.UploadNameAtStart) : s.DirEntryName;
  SearchResult found = Search(file, key);
  if (found.index < 0) {
    platform::CloseUnwritten(file);
    return false;
  }

  // The entry is rewritten under a lock of its record, read again within it,
  // so an update of the same entry by another node is never overwritten
  // with what was read before it.
  int status = platform::LockRecords(file, found.index, 1);
  if (status == platform::kOk) status = platform::SeekRecord(file, found.index);
  if (status == platform::kOk) status = platform::ReadRecords(file, found.record.bytes.data());
  // Changed meanwhile: no longer this upload's entry, as if none matched.
  const bool changed =
      status == platform::kOk && PadDirName(DirFileName(found.record)) != PadDirName(key);
  if (status != platform::kOk || changed) {
    platform::CloseUnwritten(file);
    if (!changed) {
      ReportWriteFailure(status, dir_file, name);
      show_label(console::StepState::Failed);
    }
    return false;
  }

  const uint16_t blocks = BlocksOfSize(services::FileSizeOf(std::string(path) + std::string(name)));
  DirRecord& record = found.record;
  SetDirFileName(record, common::CutText(PadDirName(name), 12));
  SetDirBlocks(record, blocks);
  if (s.FilePointsMagic > 0 && blocks > 0) {
    SetDirFilePoints(record, FilePointsOf(blocks, s.FilePointsMagic));
  }
  const bool described = FillBlankDescription(record);
  status = platform::SeekRecord(file, found.index);
  if (status == platform::kOk) status = platform::WriteRecords(file, record.bytes.data());
  int closed = platform::CloseFile(file);
  if (status == platform::kOk) status = closed;
  if (status != platform::kOk) {
    ReportWriteFailure(status, dir_file, name);
    show_label(console::StepState::Failed);
    return false;
  }
  s.DirEntryName = DirFileName(record);
  if (described) ReportDescriptionFilled();

  show_label(console::StepState::Done);
  return true;
}

}  // namespace finishing
