#include "bridge/request_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bridge/dos_side.h"
#include "bridge/spool.h"
#include "common/config_record.h"
#include "common/status_record.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/drives.h"

namespace bridge {

namespace {

// T.A.G.'s speeds are plain decimal numbers; the port and the user number
// are read by kvorn695's number rule (a sign, then decimal digits or "$"
// and hex digits). Ten characters hold every value either can have.
constexpr std::size_t kMaxNumberLength = 10;
// DOS keeps at most 64 characters of a directory below its drive.
constexpr std::size_t kMaxUploadDirLength = 67;

bool IsDecimal(std::string_view text) {
  return !text.empty() && text.size() <= kMaxNumberLength &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsNumberText(std::string_view text) {
  if (text.empty() || text.size() > kMaxNumberLength) return false;
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  if (!text.empty() && text[0] == '$') {
    text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  }
  return IsDecimal(text);
}

// The names DOS keeps for its devices: a file of such a name is the device.
bool IsDeviceName(std::string_view name) {
  std::string base = common::UpcaseText(name.substr(0, name.find('.')));
  for (const char* device : {"CON", "AUX", "PRN", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
                             "LPT1", "LPT2", "LPT3"}) {
    if (base == device) return true;
  }
  return false;
}

bool IsUploadName(std::string_view name) { return IsDosName(name) && !IsDeviceName(name); }

// "C:\BBS\DL\": a drive, and a DOS name and a backslash for each level.
bool IsUploadDirectory(std::string_view dir) {
  if (dir.size() < 3 || dir.size() > kMaxUploadDirLength ||
      !std::isalpha(static_cast<unsigned char>(dir[0])) || dir[1] != ':' || dir[2] != '\\' ||
      dir.back() != '\\') {
    return false;
  }
  std::string_view rest = dir.substr(3);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\\');
    if (!IsDosName(rest.substr(0, end))) return false;
    rest.remove_prefix(end + 1);
  }
  return true;
}

// A DIR file name, alone or after "@" (GFILES) or "`" (the second data path).
bool IsDirFileText(std::string_view text) {
  if (!text.empty() && (text[0] == '@' || text[0] == '`')) text.remove_prefix(1);
  return text.find_first_of("@`") == std::string_view::npos && IsDosName(text);
}

// The drive letters the node's KELVORN_DRIVES names itself ("C=/srv/c;D=..."):
// the only drives a request may reach, whatever else the machine layer maps.
std::string NamedDrives(std::string_view mapping) {
  std::string letters;
  while (!mapping.empty()) {
    const std::size_t end = mapping.find(';');
    std::string_view entry = mapping.substr(0, end);
    mapping.remove_prefix(end == std::string_view::npos ? mapping.size() : end + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    if (entry.size() >= 2 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == '=') {
      letters += static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
    }
  }
  return letters;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

bool IsBelow(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The real host path of the DOS directory dos, "" when it is no directory.
std::string RealDirectoryOf(const std::string& dos) {
  std::string host;
  if (dos.empty() || platform::HostPath(dos, &host) != platform::kOk) return "";
  const std::string real = RealPath(host);
  return IsDirectory(real) ? real : "";
}

// Reads the first record of the host file name in dir (its name found
// ignoring case), of size bytes. False when there is none or it is short.
template <std::size_t N>
bool ReadRecord(const std::string& dir, std::string_view name, std::array<uint8_t, N>* bytes) {
  SpoolDir d;
  if (!OpenSpoolDir(dir, &d).empty()) return false;
  std::string found;
  if (DIR* list = opendir(dir.c_str())) {
    while (dirent* e = readdir(list)) {
      if (common::UpcaseText(e->d_name) == name) found = e->d_name;
    }
    closedir(list);
  }
  std::string text;
  const bool read = !found.empty() && ReadSmallFile(d, found, N, &text).empty() && text.size() >= N;
  CloseSpoolDir(&d);
  if (read) std::copy(text.begin(), text.begin() + N, bytes->begin());
  return read;
}

struct Place {
  const char* what;
  std::string real;
};

// The directories of the board that are never upload directories, as real
// host paths; those that cannot be found are left out.
std::vector<Place> BoardsOwnPlaces(const BoardPlaces& board) {
  std::vector<Place> places = {{"the start directory", RealPath(board.start_dir)},
                               {"the spool", RealPath(board.spool)}};
  common::ConfigRecord record;
  if (!ReadRecord(board.start_dir, "KVORN695.DAT", &record.bytes)) return places;
  const common::Config config = common::DecodeConfig(record);
  places.push_back({"VirusDir", RealDirectoryOf(config.VirusDir)});
  places.push_back({"BadCrcDir", RealDirectoryOf(config.BadCrcDir)});
  const std::string bbs = RealDirectoryOf(config.BbsPath);
  common::StatusRecord status;
  if (!bbs.empty() && ReadRecord(bbs, "STATUS.DAT", &status.bytes)) {
    places.push_back(
        {"GFILES", RealDirectoryOf(common::StatusText(status, common::status_field::kGfilesPath))});
  }
  return places;
}

}  // namespace

RequestVerdict CheckRequest(const std::vector<std::string>& params, const BoardPlaces& board) {
  RequestVerdict verdict;
  auto refuse = [&](const std::string& why) {
    if (verdict.refusal.empty()) verdict.refusal = why;
  };
  if (params.size() != 6) {
    refuse("the request has " + std::to_string(params.size()) +
           " values; kvorn695 takes six (speed, port, user, upload directory, file, DIR file)");
  }
  auto value = [&](std::size_t i) { return i < params.size() ? params[i] : std::string(); };
  if (params.size() > 0 && !IsDecimal(params[0])) refuse("the speed is not a number: " + params[0]);
  if (params.size() > 1 && !IsNumberText(params[1])) refuse("the port is not a number: " + params[1]);
  if (params.size() > 2 && !IsNumberText(params[2])) {
    refuse("the user number is not a number: " + params[2]);
  }

  // Relative settings are taken from the start directory, as kvorn695 takes them.
  platform::InitDrives(board.drives);
  const std::string start_dos = platform::DosPathOfHost(board.start_dir);
  if (!start_dos.empty()) (void)platform::ChangeDir(start_dos);  // off the drives: none are relative

  bool sound_place = false;
  const std::string dir = value(3), name = value(4);
  if (params.size() > 3) {
    const std::string letters = NamedDrives(board.drives);
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])));
    std::string real;
    if (!IsUploadDirectory(dir)) {
      refuse("the upload directory is not a directory DOS could name: " + dir);
    } else if (letters.find(drive) == std::string::npos) {
      refuse("the upload directory " + dir + " is on no drive of the node");
    } else if ((real = RealDirectoryOf(dir)).empty()) {
      refuse("the upload directory " + dir + " does not exist");
    } else {
      bool on_a_drive = false;
      for (char letter : letters) {
        on_a_drive = on_a_drive || IsBelow(real, RealPath(platform::DriveRoot(letter)));
      }
      sound_place = on_a_drive;
      if (!on_a_drive) refuse("the upload directory " + dir + " leads off the node's drives");
      for (const Place& place : BoardsOwnPlaces(board)) {
        const bool refused = place.what == std::string_view("the spool")
                                 ? IsBelow(real, place.real)
                                 : !place.real.empty() && real == place.real;
        if (refused) {
          refuse("the upload directory " + dir + " is " + place.what + ", not an upload area");
          sound_place = false;
        }
      }
    }
  }
  const bool sound_name = params.size() > 4 && IsUploadName(name);
  if (params.size() > 4 && !sound_name) refuse("the file name is not a DOS name: " + name);
  const bool sound_dir_file = params.size() > 5 && IsDirFileText(params[5]);
  if (params.size() > 5 && !sound_dir_file) {
    refuse("the DIR file is not a DOS name (with @ or ` before it, or none): " + params[5]);
  }

  if (!verdict.refusal.empty() && sound_place && sound_name) {
    std::string upload;
    verdict.hold = platform::HostPath(dir + name, &upload) == platform::kOk && IsPlainFile(upload);
    verdict.hold_values = {dir, name, sound_dir_file ? params[5] : std::string()};
  }
  return verdict;
}

}  // namespace bridge
