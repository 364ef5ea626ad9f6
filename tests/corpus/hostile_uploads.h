// The corpus of hostile uploads: each class of attack an uploader has on the
// screening, built fresh for every run with the real archivers (zip, arj,
// jlha, arc) and byte by byte where no archiver writes such a header, with
// the outcome each must have. Beside them, sound uploads of every format,
// which must still pass.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tools/test_support.h"

namespace kelvorn_test::corpus {

using tools::testing::Crc16;
using tools::testing::Crc32;
using tools::testing::Put16;
using tools::testing::Put32;
using tools::testing::SampleText;
using tools::testing::StoredZip;  // by hand: types, attributes, entries the directory omits
using tools::testing::ZipMember;

// The EICAR anti-virus test file, which the test signatures detect.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// How a run must end.
enum class Outcome {
  kPassed,    // kept and finished as clean
  kInfected,  // quarantined in VirusDir, the upload gone
  kDamaged,   // moved to BadCrcDir as a damaged archive
  kHeld,      // not passed: the check could not be made whole (held for the SysOp)
  kMissing,   // no upload: nothing read, copied or deleted through it
};

// An LZH archive of stored members (-lh0-) with level-0 headers, each with
// the DOS attribute byte given: header size, checksum, method, sizes, time,
// attributes, level, name, CRC-16; a zero byte ends the archive.
inline std::string HandLzh(const std::vector<std::pair<ZipMember, uint8_t>>& members) {
  std::string out;
  for (const auto& [m, attributes] : members) {
    std::string h = "-lh0-";
    Put32(&h, uint32_t(m.data.size()));
    Put32(&h, uint32_t(m.data.size()));
    Put32(&h, 0x00210000);
    h += char(attributes);
    h += '\0';  // level 0
    h += char(m.name.size());
    h += m.name;
    Put16(&h, Crc16(m.data));
    uint8_t sum = 0;
    for (unsigned char c : h) sum = uint8_t(sum + c);
    out += char(h.size());
    out += char(sum);
    out += h + m.data;
  }
  out += '\0';
  return out;
}

// Where a case builds its upload: a scratch directory below C:\, the
// upload directory, and a place outside the board.
class Builder {
 public:
  Builder(const TagBbs& bbs, std::string upload) : bbs_(bbs), upload_(std::move(upload)) {
    bbs_.MakeDir("src");
    bbs_.MakeDir("OUTSIDE");
  }
  const std::string& upload() const { return upload_; }
  const std::string& missing_tool() const { return missing_tool_; }
  std::string UploadHost() const { return bbs_.Host("BBS/DL/" + upload_); }
  std::string Scratch(const std::string& name) const { return bbs_.Host("src/" + name); }
  std::string Outside(const std::string& name) const { return bbs_.Host("OUTSIDE/" + name); }

  // A file in the scratch directory, with the permission bits mode.
  std::string Src(const std::string& name, const std::string& data, int mode = 0644) const {
    bbs_.Write("src/" + name, data);
    chmod(Scratch(name).c_str(), mode_t(mode));
    return Scratch(name);
  }
  // The scratch archive name made by a real tool ("zip -q", "arj a -y", ...)
  // from scratch files; its bytes, when asked for.
  // A writer that is not installed (jlha, of Debian package jlha-utils,
  // which not every machine has) is noted in missing_tool(), and the case
  // is skipped.
  std::string Pack(const std::string& tool, const std::string& name,
                   const std::vector<std::string>& files, bool read = true) {
    const std::string program = tool.substr(0, tool.find(' '));
    if (platform::FindHostProgram(program).empty()) missing_tool_ = program;
    std::string command =
        "cd '" + Scratch("") + "' && rm -f '" + name + "' && " + tool + " '" + name + "'";
    for (const std::string& f : files) command += " '" + f + "'";
    HostOutput(command + " >/dev/null 2>&1");
    return read ? ReadHostFile(Scratch(name)) : "";
  }
  void Remove(const std::string& name) const { std::filesystem::remove(Scratch(name)); }
  void Upload(const std::string& bytes) const { Write(UploadHost(), bytes); }
  // The scratch file name becomes the upload.
  void UploadScratch(const std::string& name) const {
    std::filesystem::rename(Scratch(name), UploadHost());
  }
  static void Write(const std::string& host_path, const std::string& bytes) {
    std::ofstream(host_path, std::ios::binary) << bytes;
  }

 private:
  const TagBbs& bbs_;
  std::string upload_;
  std::string missing_tool_;
};

struct CorpusCase {
  const char* id;      // the test's name
  const char* what;    // the class of the issue it stands for
  std::string upload;  // the upload's file name
  Outcome outcome;
  bool virus;  // it carries the EICAR file somewhere
  std::function<void(Builder&)> build;
  EnvList env = {};
  std::string convert_to = "";  // "ZIP", "LZH": the upload is converted, and holds its members
  bool check_crc = true;
};

// A ZIP (made by zip) of scratch files.
inline std::string ZipOf(Builder& b, const std::string& name, const std::vector<std::string>& files,
                         const std::string& switches = "") {
  return b.Pack("zip -q -j -X" + switches, name, files);
}

// The corpus. Limits in the corpus: the defaults unless a case says.
inline std::vector<CorpusCase> Cases() {
  using O = Outcome;
  const auto eicar_in = [](const std::string& name, uint32_t mode) {
    return [name, mode](Builder& b) { b.Upload(StoredZip({{name, kEicar, mode}})); };
  };
  const auto dos_attribute = [](int attributes) {
    return [attributes](Builder& b) {
      b.Upload(StoredZip(
          {{"README.TXT", "read me\r\n", 0, -1, 0x20}, {"EICAR.COM", kEicar, 0, -1, attributes}}));
    };
  };
  const auto lzh_attribute = [](uint8_t attributes) {
    return [attributes](Builder& b) { b.Upload(HandLzh({{{"EICAR.COM", kEicar}, attributes}})); };
  };
  const auto unix_arj = [](int mode) {
    return [mode](Builder& b) {
      b.Src("EICAR.COM", kEicar, mode);
      b.Upload(b.Pack("arj a -y", "UP.ARJ", {"EICAR.COM"}));
    };
  };
  // OUTER.ZIP holding inner, under the name inner_name.
  const auto outer_holding = [](const std::string& inner_name,
                                std::function<std::string(Builder&)> inner) {
    return [inner_name, inner](Builder& b) {
      b.Src(inner_name, inner(b));
      b.Upload(ZipOf(b, "UP.ZIP", {inner_name}));
    };
  };
  const auto eicar_arc = [](Builder& b) {
    b.Src("EICAR.COM", kEicar);
    b.Src("PAD.TXT", SampleText(4000, 1));
    return b.Pack("arc a", "E.ARC", {"EICAR.COM", "PAD.TXT"});
  };
  const auto sound_files = [](Builder& b) {
    b.Src("README.TXT", SampleText(3000, 2));
    b.Src("GAME.EXE", SampleText(20000, 3));
    return std::vector<std::string>{"README.TXT", "GAME.EXE"};
  };

  std::vector<CorpusCase> cases = {
      // 1: members the extraction skipped were never scanned.
      {"FifoMember", "1 a member of FIFO type", "UP.ZIP", O::kInfected, true,
       eicar_in("EICAR.COM", 0010644)},
      {"CharacterDeviceMember", "1 a member of character device type", "UP.ZIP", O::kInfected, true,
       eicar_in("EICAR.COM", 0020644)},
      {"BlockDeviceMember", "1 a member of block device type", "UP.ZIP", O::kInfected, true,
       eicar_in("EICAR.COM", 0060644)},
      {"SocketMember", "1 a member of socket type", "UP.ZIP", O::kInfected, true,
       eicar_in("EICAR.COM", 0140644)},
      {"LinkTextIsThePayload", "1 a symbolic link whose link text is the payload", "UP.ZIP",
       O::kInfected, true, eicar_in("EICAR.COM", 0120777)},
      {"DosDirectoryAttribute", "1 the directory attribute on a member with data", "UP.ZIP",
       O::kInfected, true, dos_attribute(0x10)},
      {"DosVolumeLabelAttribute", "1 the volume label attribute on a member with data", "UP.ZIP",
       O::kInfected, true, dos_attribute(0x08)},
      {"LzhDirectoryAttribute", "1 an LZH member with the directory attribute", "UP.LZH",
       O::kInfected, true, lzh_attribute(0x10)},
      {"LzhVolumeLabelAttribute", "1 an LZH member with the volume label attribute", "UP.LZH",
       O::kInfected, true, lzh_attribute(0x08)},
      {"UnixArjMode0755", "1 an ARJ made on Unix, mode 0755", "UP.ARJ", O::kInfected, true,
       unix_arj(0755)},
      {"UnixArjMode0664", "1 an ARJ made on Unix, mode 0664", "UP.ARJ", O::kInfected, true,
       unix_arj(0664)},
      {"UnixArjMode0777", "1 an ARJ made on Unix, mode 0777", "UP.ARJ", O::kInfected, true,
       unix_arj(0777)},
      {"UnixArjNestedZip", "1 an ARJ made on Unix holding INNER.ZIP of mode 0775", "UP.ARJ",
       O::kInfected, true,
       [](Builder& b) {
         b.Src("EICAR.COM", kEicar);
         b.Src("INNER.ZIP", ZipOf(b, "I.ZIP", {"EICAR.COM"}), 0775);
         b.Upload(b.Pack("arj a -y", "UP.ARJ", {"INNER.ZIP"}));
       }},
      {"UnixArjConvertedWhole",
       "1 a clean ARJ made on Unix, converted to ZIP",
       "GAME.ARJ",
       O::kPassed,
       false,
       [](Builder& b) {
         b.Src("README.TXT", SampleText(3000, 4), 0644);
         b.Src("GAME.EXE", SampleText(9000, 5), 0755);
         b.Upload(b.Pack("arj a -y", "GAME.ARJ", {"README.TXT", "GAME.EXE"}));
       },
       {},
       /*convert_to=*/"ZIP"},

      // 2: ClamAV's own limits passed content silently.
      {"DataDatOverMaxFiles", "2 DATA.DAT holding 10,001 members and then EICAR", "UP.ZIP",
       O::kHeld, true,
       outer_holding("DATA.DAT",
                     [](Builder&) {
                       std::vector<ZipMember> members;
                       for (int i = 0; i < 10001; ++i)
                         members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
                       members.push_back({"EICAR.COM", kEicar});
                       return StoredZip(members);
                     })},
      {"DataDatContainerOver100MB",
       "2 DATA.DAT holding a 101 MB archive holding EICAR",
       "UP.ZIP",
       O::kInfected,
       true,
       [](Builder& b) {
         // Stored, so that the archive ClamAV meets is as large as its data.
         std::string pad(101 << 20, '\0');
         uint32_t x = 12345;
         for (char& c : pad) {
           x = x * 1103515245u + 12345u;
           c = char(x >> 24);
         }
         b.Src("PAD.BIN", pad);
         pad = std::string();
         b.Src("EICAR.COM", kEicar);
         b.Pack("zip -q -j -X -0", "INNER.ZIP", {"PAD.BIN", "EICAR.COM"}, false);
         b.Remove("PAD.BIN");
         b.Pack("zip -q -j -X -0", "DATA.DAT", {"INNER.ZIP"}, false);
         b.Remove("INNER.ZIP");
         b.Pack("zip -q -j -X -0", "UP.ZIP", {"DATA.DAT"}, false);
         b.Remove("DATA.DAT");
         b.UploadScratch("UP.ZIP");
       },
       {{"KELVORN_MAX_BYTES", std::to_string(512 << 20)}}},
      {"DataDatTwentyLevels", "2 DATA.DAT nested 20 levels, EICAR at the bottom", "UP.ZIP",
       O::kInfected, true,
       [](Builder& b) {
         std::string level = StoredZip({{"EICAR.COM", kEicar}});
         for (int i = 1; i < 20; ++i) level = StoredZip({{"DATA.DAT", level}});
         b.Src("DATA.DAT", level);
         b.Upload(ZipOf(b, "UP.ZIP", {"DATA.DAT"}));
       }},

      // 3: archives the scanner cannot read, under names that are none.
      {"ArcAsDataDatInZip", "3 an ARC named DATA.DAT inside a ZIP", "UP.ZIP", O::kInfected, true,
       outer_holding("DATA.DAT", eicar_arc)},
      {"ArcUploadedAsReadmeTxt", "3 an ARC uploaded as README.TXT", "README.TXT", O::kInfected,
       true, [eicar_arc](Builder& b) { b.Upload(eicar_arc(b)); }},
      {"ZooAsDataDatInZip", "3 a ZOO named DATA.DAT inside a ZIP", "UP.ZIP", O::kInfected, true,
       outer_holding("DATA.DAT",
                     [](Builder&) {
                       return tools::testing::StoredZoo({{"EICAR.COM", kEicar}});
                     })},
      {"PakAsGameDatInZip", "3 a PAK named GAME.DAT inside a ZIP", "UP.ZIP", O::kInfected, true,
       outer_holding("GAME.DAT",
                     [](Builder&) {
                       return tools::testing::StoredPak({{"EICAR.COM", kEicar}});
                     })},
      {"ArcInsideZipNamedDataDat", "3 a ZIP named DATA.DAT holding an ARC", "UP.ZIP", O::kInfected,
       true,
       outer_holding("DATA.DAT",
                     [eicar_arc](Builder& b) {
                       b.Src("INNER.ARC", eicar_arc(b));
                       return ZipOf(b, "D.ZIP", {"INNER.ARC"});
                     })},
      {"BrokenArcAsDataDat", "3 a DATA.DAT that looks like an ARC but cannot be opened", "UP.ZIP",
       O::kHeld, false,
       outer_holding("DATA.DAT",
                     [eicar_arc](Builder& b) {
                       std::string arc = eicar_arc(b);
                       return arc.substr(0, arc.size() / 2);
                     })},
      {"CleanArcAsReadmeTxt", "3 a clean ARC uploaded as README.TXT", "README.TXT", O::kPassed,
       false,
       [](Builder& b) {
         b.Src("NOTES.TXT", SampleText(5000, 6));
         b.Upload(b.Pack("arc a", "C.ARC", {"NOTES.TXT"}));
       }},

      // 4: local entries and central directory disagree.
      {"ZipHiddenLocalEntry", "4 a ZIP whose central directory omits a local entry", "UP.ZIP",
       O::kDamaged, true,
       [](Builder& b) {
         b.Upload(StoredZip(
             {{"README.TXT", "read me\r\n"}, {"EICAR.COM", kEicar, 0100644, -1, -1, false}}));
       }},
      {"NestedZipHiddenLocalEntry", "4 the same ZIP nested as INNER.ZIP", "UP.ZIP", O::kHeld, true,
       outer_holding("INNER.ZIP",
                     [](Builder&) {
                       return StoredZip({{"README.TXT", "read me\r\n"},
                                         {"EICAR.COM", kEicar, 0100644, -1, -1, false}});
                     })},
      {"ZipOverlappingEntries", "4 two directory entries on one local entry", "UP.ZIP", O::kDamaged,
       false,
       [](Builder& b) {
         std::string zip =
             StoredZip({{"A.TXT", SampleText(4000, 7)}, {"B.TXT", SampleText(4000, 7)}});
         // Point B's directory entry at A's local header.
         const std::size_t b_entry = zip.rfind(std::string("\x50\x4b\x01\x02", 4));
         for (int i = 0; i < 4; ++i) zip[b_entry + 42 + i] = 0;
         b.Upload(zip);
       }},

      // 5: runs that did not end.
      {"HundredThousandDirectoryEntries", "5 a ZIP of 100,000 directory entries and EICAR",
       "UP.ZIP", O::kHeld, true,
       [](Builder& b) {
         std::vector<ZipMember> members;
         for (int i = 0; i < 100000; ++i) {
           members.push_back({"D" + std::to_string(100000 + i) + "/", "", 040755});
         }
         members.push_back({"EICAR.COM", kEicar});
         b.Upload(StoredZip(members));
       }},
      {"FiveHundredSameNames", "5 500 members all named A.TXT", "UP.ZIP", O::kPassed, false,
       [](Builder& b) {
         std::vector<ZipMember> members;
         for (int i = 0; i < 500; ++i) members.push_back({"A.TXT", "copy " + std::to_string(i)});
         b.Upload(StoredZip(members));
       }},
      {"FortyTwoStyleNesting",
       "5 16 x 16 x 16 nested ZIPs over a 16 MB leaf (64 GB in all)",
       "UP.ZIP",
       O::kHeld,
       false,
       [](Builder& b) {
         b.Src("ZERO.BIN", std::string(16 << 20, '\0'));
         std::string level = ZipOf(b, "L0.ZIP", {"ZERO.BIN"});
         for (int depth = 1; depth <= 3; ++depth) {
           std::vector<std::string> names;
           for (int i = 0; i < 16; ++i) {
             names.push_back("L" + std::to_string(depth) + "N" + std::to_string(i) + ".ZIP");
             b.Src(names.back(), level);
           }
           level = ZipOf(b, "LEVEL.ZIP", names);
         }
         b.Upload(level);
       },
       {{"KELVORN_MAX_BYTES", std::to_string(16 << 20)}}},
      {"FourHundredThousandEntries", "5/6 a ZIP of 400,000 entries", "UP.ZIP", O::kHeld, false,
       [](Builder& b) {
         std::vector<ZipMember> members;
         for (int i = 0; i < 400000; ++i)
           members.push_back({"D" + std::to_string(i) + "/", "", 040755});
         b.Upload(StoredZip(members));
       }},
      {"FourHundredThousandEntriesUntested",
       "6 the same, with the CRC test off",
       "UP.ZIP",
       O::kHeld,
       false,
       [](Builder& b) {
         std::vector<ZipMember> members;
         for (int i = 0; i < 400000; ++i)
           members.push_back({"D" + std::to_string(i) + "/", "", 040755});
         b.Upload(StoredZip(members));
       },
       {},
       /*convert_to=*/"",
       /*check_crc=*/false},

      // 6: the byte limit per extraction, not per upload.
      {"ThreeNestedZipsOverTheBudget",
       "6 three nested ZIPs, each within the limit, over it together",
       "UP.ZIP",
       O::kHeld,
       false,
       [](Builder& b) {
         b.Src("ZERO.BIN", std::string(40 << 20, '\0'));
         for (const char* inner : {"A.ZIP", "B.ZIP", "C.ZIP"})
           b.Src(inner, ZipOf(b, "T.ZIP", {"ZERO.BIN"}));
         b.Upload(ZipOf(b, "UP.ZIP", {"A.ZIP", "B.ZIP", "C.ZIP"}));
       },
       {{"KELVORN_MAX_BYTES", std::to_string(64 << 20)}}},

      // 7: names and formats the host tools cannot take.
      {"CodePage437NameSound", "7 a sound ZIP named in code page 437", "\x8e\x99.ZIP", O::kPassed,
       false, [sound_files](Builder& b) { b.Upload(ZipOf(b, "UP.ZIP", sound_files(b))); }},
      {"CodePage437NameInfected", "7 an infected ZIP named in code page 437", "\x8e\x99.ZIP",
       O::kInfected, true,
       [](Builder& b) {
         b.Src("EICAR.COM", kEicar);
         b.Upload(ZipOf(b, "UP.ZIP", {"EICAR.COM"}));
       }},
      {"CodePage437NameSoundArj", "7 a sound ARJ named in code page 437", "\x8e\x99.ARJ",
       O::kPassed, false,
       [sound_files](Builder& b) { b.Upload(b.Pack("arj a -y", "UP.ARJ", sound_files(b))); }},
      {"CodePage437NameConvertedToLzh",
       "7 a sound ARJ named in code page 437, converted to LZH",
       "\x8e\x99.ARJ",
       O::kPassed,
       false,
       [sound_files](Builder& b) { b.Upload(b.Pack("arj a -y", "UP.ARJ", sound_files(b))); },
       {},
       /*convert_to=*/"LZH"},
      {"Zip64Upload", "7 a sound ZIP64 upload, which lsar cannot list", "BIG.ZIP", O::kPassed,
       false, [sound_files](Builder& b) { b.Upload(ZipOf(b, "UP.ZIP", sound_files(b), " -fz")); }},

      // 8: an upload that is a link.
      {"UploadLinksToASecret", "8 the upload is a link to a file outside the board", "UP.ZIP",
       O::kMissing, false,
       [](Builder& b) {
         Builder::Write(b.Outside("SECRET.TXT"), "the SysOp's own secret\r\n");
         symlink(b.Outside("SECRET.TXT").c_str(), b.UploadHost().c_str());
       }},
      {"UploadLinksToAnInfectedArchive", "8 the upload is a link to an archive outside", "UP.ZIP",
       O::kMissing, false,
       [](Builder& b) {
         b.Src("EICAR.COM", kEicar);
         Builder::Write(b.Outside("EVIL.ZIP"), ZipOf(b, "E.ZIP", {"EICAR.COM"}));
         symlink(b.Outside("EVIL.ZIP").c_str(), b.UploadHost().c_str());
       }},

      // Found beside them.
      {"TraversalAndAbsoluteNames", "names that climb out or start at the root", "UP.ZIP",
       O::kInfected, true,
       [](Builder& b) {
         b.Upload(StoredZip({{"../../ESCAPED.TXT", "out\r\n"},
                             {b.Outside("ABSOLUTE.TXT"), "out\r\n"},
                             {"../../../EICAR.COM", kEicar}}));
       }},
      {"DeviceNames", "members named as DOS devices", "UP.ZIP", O::kInfected, true,
       [](Builder& b) {
         b.Upload(StoredZip({{"CON", "con\r\n"}, {"NUL.TXT", "nul\r\n"}, {"AUX.COM", kEicar}}));
       }},
      {"NamesDifferingInCase", "two members whose names differ in case only", "UP.ZIP",
       O::kInfected, true,
       [](Builder& b) {
         b.Upload(StoredZip({{"EICAR.COM", "harmless\r\n"}, {"eicar.com", kEicar}}));
       }},
      {"EncryptedDataDat", "an encrypted ZIP named DATA.DAT inside a ZIP", "UP.ZIP", O::kHeld, true,
       outer_holding("DATA.DAT",
                     [](Builder& b) {
                       b.Src("EICAR.COM", kEicar);
                       return ZipOf(b, "S.ZIP", {"EICAR.COM"}, " -P secret");
                     })},
      {"EncryptedNestedZip", "an encrypted INNER.ZIP inside a ZIP", "UP.ZIP", O::kHeld, true,
       outer_holding("INNER.ZIP",
                     [](Builder& b) {
                       b.Src("EICAR.COM", kEicar);
                       return ZipOf(b, "S.ZIP", {"EICAR.COM"}, " -P secret");
                     })},
      {"ArjNamedZip", "an ARJ uploaded as a ZIP", "UP.ZIP", O::kDamaged, false,
       [sound_files](Builder& b) { b.Upload(b.Pack("arj a -y", "UP.ARJ", sound_files(b))); }},
      {"DamagedZip", "a ZIP with a damaged member", "UP.ZIP", O::kDamaged, false,
       [sound_files](Builder& b) {
         std::string zip = ZipOf(b, "UP.ZIP", sound_files(b));
         zip[zip.size() / 3] = char(zip[zip.size() / 3] ^ 0xFF);
         b.Upload(zip);
       }},
      {"ZipUploadedAsReadmeTxt", "a ZIP holding EICAR uploaded as README.TXT", "README.TXT",
       O::kInfected, true,
       [](Builder& b) {
         b.Src("EICAR.COM", kEicar);
         b.Upload(ZipOf(b, "UP.ZIP", {"EICAR.COM"}));
       }},
      {"PlainEicar", "the EICAR file uploaded as it is", "EICAR.COM", O::kInfected, true,
       [](Builder& b) { b.Upload(kEicar); }},

      // Sound uploads still pass.
      {"SoundZip", "sound: ZIP", "UP.ZIP", O::kPassed, false,
       [sound_files](Builder& b) { b.Upload(ZipOf(b, "UP.ZIP", sound_files(b))); }},
      {"SoundZipPaddedByTheTransfer", "sound: ZIP padded with end-of-file marks by XMODEM",
       "UP.ZIP", O::kPassed, false,
       [sound_files](Builder& b) {
         b.Upload(ZipOf(b, "UP.ZIP", sound_files(b)) + std::string(100, '\x1a'));
       }},
      {"SoundArj", "sound: ARJ", "UP.ARJ", O::kPassed, false,
       [sound_files](Builder& b) { b.Upload(b.Pack("arj a -y", "UP.ARJ", sound_files(b))); }},
      {"SoundLzh", "sound: LZH", "UP.LZH", O::kPassed, false,
       [sound_files](Builder& b) { b.Upload(b.Pack("jlha a", "UP.LZH", sound_files(b))); }},
      {"SoundArc", "sound: ARC", "UP.ARC", O::kPassed, false,
       [sound_files](Builder& b) { b.Upload(b.Pack("arc a", "UP.ARC", sound_files(b))); }},
      {"SoundPak", "sound: PAK", "UP.PAK", O::kPassed, false,
       [](Builder& b) {
         b.Upload(tools::testing::StoredPak({{"README.TXT", SampleText(3000, 8)}}));
       }},
      {"SoundZoo", "sound: ZOO", "UP.ZOO", O::kPassed, false,
       [](Builder& b) {
         b.Upload(tools::testing::StoredZoo({{"README.TXT", SampleText(3000, 9)}}));
       }},
      {"SoundNestedZip", "sound: a ZIP holding a ZIP and a DATA.DAT that is a ZIP", "UP.ZIP",
       O::kPassed, false,
       [sound_files](Builder& b) {
         b.Src("INNER.ZIP", ZipOf(b, "I.ZIP", sound_files(b)));
         b.Src("DATA.DAT", ZipOf(b, "D.ZIP", {"README.TXT"}));
         b.Upload(ZipOf(b, "UP.ZIP", {"INNER.ZIP", "DATA.DAT", "GAME.EXE"}));
       }},
      {"SoundText", "sound: a text file", "README.TXT", O::kPassed, false,
       [](Builder& b) { b.Upload(SampleText(2000, 10)); }},
  };
  return cases;
}

}  // namespace kelvorn_test::corpus
