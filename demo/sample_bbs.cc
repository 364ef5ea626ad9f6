#include "demo/sample_bbs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/pstring.h"
#include "finishing/dir_record.h"
#include "common/status_record.h"
#include "services/tag_files.h"

namespace demo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBbsName = "The Kelvorn Demo BBS";
constexpr const char* kSysOpName = "Sam Sysop";

// An ANSI colour for the caller texts (.CLR files).
std::string Sgr(std::string_view codes) { return "\x1b[" + std::string(codes) + "m"; }

bool WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// DOS text: lines ended by CR LF.
std::string DosLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string StatusDat() {
  common::StatusRecord r;
  namespace f = common::status_field;
  common::WritePString(r.bytes, f::kAltfilePath, "C:\\BBS\\ALTFILE\\");
  common::WritePString(r.bytes, f::kSecondDataPath, "C:\\BBS\\DATA\\");
  common::WritePString(r.bytes, f::kGfilesPath, "C:\\BBS\\GFILES\\");
  common::WritePString(r.bytes, f::kBbsName, kBbsName);
  common::WritePString(r.bytes, f::kSysOpName, kSysOpName);
  common::WritePString(r.bytes, f::kTagVersion, "2.6d");
  r.bytes[f::kMultiNode] = 0;
  return std::string(r.bytes.begin(), r.bytes.end());
}

std::string UserLst() {
  std::string bytes;
  for (const SampleUser& u : SampleUsers()) {
    services::UserRecord r;
    namespace f = services::user_field;
    common::WritePString(r.bytes, f::kHandle, u.handle);
    common::WritePString(r.bytes, f::kRealName, u.real_name);
    common::WritePString(r.bytes, f::kStreet, u.street);
    common::WritePString(r.bytes, f::kAddress2, u.city);
    common::WritePString(r.bytes, f::kSysOpComment, u.comment);
    common::WritePString(r.bytes, f::kPhone, u.phone);
    common::WriteWord(r.bytes, f::kUserNumber, static_cast<uint16_t>(u.number));
    common::WriteWord(r.bytes, f::kCalls, u.calls);
    common::WriteWord(r.bytes, f::kUploads, u.uploads);
    common::WriteWord(r.bytes, f::kDownloads, u.downloads);
    r.bytes[f::kSl] = u.sl;
    r.bytes[f::kDsl] = u.dsl;
    bytes.append(r.bytes.begin(), r.bytes.end());
  }
  return bytes;
}

std::string ConfigDat() {
  common::ConfigRecord r;
  r.bytes[common::config_field::kReserved437] = 5;  // what a new file holds
  common::EncodeConfig(SampleConfig(), &r);
  return std::string(r.bytes.begin(), r.bytes.end());
}

// One line of TRASHCAN.FIL as T.A.G. reads it: the base name padded to 8,
// three blanks, the refusal text with its colour codes.
std::string TrashCanLine(std::string_view base, std::string_view text) {
  std::string line(base);
  line.resize(8, ' ');
  return line + "   " + std::string(text);
}

// A DIR record of an older file of the area.
std::string DirRecordBytes(std::string_view name, std::string_view description, uint16_t blocks,
                           uint8_t points) {
  finishing::DirRecord r;
  finishing::SetDirFileName(r, name.empty() ? std::string() : DirFormOf(name));
  common::WritePString(r.bytes, finishing::dir_field::kDescription, description);
  finishing::SetDirBlocks(r, blocks);
  finishing::SetDirFilePoints(r, points);
  return std::string(r.bytes.begin(), r.bytes.end());
}

}  // namespace

const std::vector<SampleUser>& SampleUsers() {
  static const std::vector<SampleUser> users = {
      {0, "", "", 0, 0, "", "", "", "", 0, 0, 0},
      {1, "THE SYSOP", kSysOpName, 255, 255, "555-010-0001", "1 Main Street", "Springfield",
       "Runs the board", 812, 64, 17},
      {2, "DOCTOR DOS", "Dora Oswald", 50, 50, "555-010-0042", "42 Elm Road", "Shelbyville",
       "Trusted uploader", 233, 41, 97},
      {3, "CYBER PUNK", "Carl Punkett", 30, 30, "555-010-0666", "6 Dark Alley", "Capital City",
       "New user, verified by voice", 9, 2, 14},
      {4, "LINE NOISE", "Lena Noyce", 30, 30, "555-010-0300", "3 Static Lane", "Ogdenville",
       "Calls at 2400 baud", 57, 6, 31},
      {5, "PIXEL PAINTER", "Pia Painter", 40, 40, "555-010-0256", "256 Palette Way",
       "North Haverbrook", "Uploads artwork", 120, 33, 45},
  };
  return users;
}

common::Config SampleConfig() {
  common::Config c;
  c.VersionText = "Kelvorn Version 6.95";
  c.SysOpName = kSysOpName;
  c.BbsName = kBbsName;
  c.BbsPath = "C:\\BBS";
  c.GfilesPath = "C:\\BBS\\GFILES\\";
  c.AltfilePath = "C:\\BBS\\ALTFILE\\";
  c.LogFileName = "C:\\BBS\\GFILES\\SYSOP.LOG";
  c.CheckCrc = true;
  c.NestingSearch = true;
  c.ConvertUploads = true;
  c.ConvertFormat = "ZIP";
  c.CompressGifs = true;
  c.GifUtilityPath = "D:\\GIFLITE.EXE";
  c.GifUtilitySwitches = "/o /t -9 -b";
  c.AddZipComments = true;
  c.ZipCommentProgram = "D:\\ZN.EXE";
  c.ZipCommentSwitches = "/O ";
  c.AddArjComments = true;
  c.ArjCommentFile = "C:\\KELVORN\\BBS_AD.TXT";
  c.VirusBulletinFile = "C:\\BBS\\GFILES\\VIRIUSER.BUL";
  c.AddToTrashCanFil = true;
  // Where the setup utility puts it: in the ALTFILE directory.
  c.TrashCanFilPath = c.AltfilePath + "TRASHCAN.FIL";
  c.TrashCanFilText = "~^3Sorry but file already exists here^9!";
  c.UseVirusBulletin = true;
  c.LogToUserMsg = false;
  c.LogUserMsgFile = "USER1.MSG";
  c.FilePointsMagic = 10;
  c.ConsoleBeeps = ' ';  // silent: a demo should not ring the bell
  c.UseColorCodes = 'Y';
  c.ChangeSecurity = true;
  c.ExemptSl = 100;
  c.VirusSl = 1;
  c.VirusDsl = 1;
  c.WorkDir1 = "Kelvorn_Default_Work_Directory";
  c.WorkDir2 = "Kelvorn_Default_Work_Directory";
  c.UseNoScan = true;
  c.UseTrashDel = false;
  c.UseTrashCan = true;
  c.VirusDir = "C:\\VIRUS";
  c.BadCrcDir = "C:\\BAD-CRC";
  return c;
}

std::string DirFormOf(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string base(name.substr(0, dot));
  base.resize(8, ' ');
  std::string ext = dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1, 3));
  return base + "." + ext;
}

std::string AddDirEntry(const std::string& dir_file_host, std::string_view name,
                        std::string_view description, int64_t size) {
  uint16_t blocks = 0;
  if (size > 129) {
    blocks = static_cast<uint16_t>(std::min<int64_t>(size / 128, 65535));
  } else if (size > 0) {
    blocks = 1;
  }
  std::ofstream out(dir_file_host, std::ios::binary | std::ios::app);
  if (!out) return "cannot open " + dir_file_host;
  out << DirRecordBytes(name, description, blocks, 0);
  out.close();
  if (out.fail()) return "cannot write " + dir_file_host;
  return "";
}

std::string MakeSampleBbs(const std::string& c_root) {
  const fs::path c(c_root);
  std::error_code ec;
  if (fs::exists(c / "BBS", ec) || fs::exists(c / "KELVORN", ec)) {
    return c_root + " holds a BBS already";
  }
  for (const char* dir : {"KELVORN", "BBS/GFILES", "BBS/DATA", "BBS/ALTFILE", "BBS/DL",
                          "BBS/SYSOP"}) {
    fs::create_directories(c / dir, ec);
    if (ec) return "cannot make " + (c / dir).string() + ": " + ec.message();
  }

  const std::string ad = DosLines({
      "",
      "  ===============================================",
      "   Downloaded from The Kelvorn Demo BBS",
      "   Virus-checked on upload. Call us: 555-010-0000",
      "  ===============================================",
  });
  const std::string red = Sgr("1;31"), white = Sgr("1;37"), cyan = Sgr("0;36"),
                    green = Sgr("1;32"), yellow = Sgr("1;33"), reset = Sgr("0");
  struct HostFile {
    const char* name;
    std::string bytes;
  };
  const std::vector<HostFile> files = {
      {"KELVORN/KVORN695.DAT", ConfigDat()},
      // Upload areas Kelvorn leaves alone: the SysOp's private area.
      {"KELVORN/NoScan.Lst", DosLines({"C:\\BBS\\SYSOP\\"})},
      // Areas whose archives get the board's comment.
      {"KELVORN/ComntDir.Lst", DosLines({"C:\\BBS\\DL\\"})},
      // Archive members the SysOp wants to hear about.
      {"KELVORN/KV-TRASH.CAN", DosLines({"COMMAND.COM", "*.BAT"})},
      {"KELVORN/KV-TRASH.DEL", DosLines({"FILES.BBS"})},
      {"KELVORN/BBS_AD.TXT", ad},
      {"KELVORN/NOVIRI.CLR",
       DosLines({green + "  Your upload is clean. Thank you for sharing it!" + reset})},
      {"KELVORN/NOVIRI.MSG", DosLines({"  Your upload is clean. Thank you for sharing it!"})},
      {"KELVORN/YESVIRI.CLR",
       DosLines({red + "  *** WARNING ***" + white + " Your upload carries a virus.",
                 yellow + "  It has been removed and the SysOp has been told." + reset})},
      {"KELVORN/YESVIRI.MSG",
       DosLines({"  *** WARNING *** Your upload carries a virus.",
                 "  It has been removed and the SysOp has been told."})},
      {"KELVORN/BAD-CRC.CLR",
       DosLines({cyan + "  Your upload arrived damaged. Please send it again." + reset})},
      {"KELVORN/BAD-CRC.MSG", DosLines({"  Your upload arrived damaged. Please send it again."})},
      {"BBS/STATUS.DAT", StatusDat()},
      {"BBS/GFILES/USER.LST", UserLst()},
      {"BBS/GFILES/SHORTMSG.DAT", ""},
      // The board's log is there before the first upload, as T.A.G. keeps it.
      {"BBS/GFILES/SYSOP.LOG", ""},
      {"BBS/ALTFILE/TRASHCAN.FIL",
       DosLines({TrashCanLine("COMMAND", "\x07\x03" "3Sorry, we take no DOS files\x03" "9!"),
                 TrashCanLine("QMODEM",
                              "\x07\x03" "3Sorry but file already exists here\x03" "9!")})},
      {kDirFileHost,
       DirRecordBytes("", "", 0, 0) +
           DirRecordBytes("QMODEM.ZIP", "QModem 4.51 - the terminal program", 1412, 14) +
           DirRecordBytes("TETRIS.ARJ", "Falling blocks for EGA and VGA", 261, 26)},
  };
  for (const HostFile& f : files) {
    if (!WriteHostFile(c / f.name, f.bytes)) return "cannot write " + (c / f.name).string();
  }
  return "";
}

}  // namespace demo
