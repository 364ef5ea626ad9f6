// For end-to-end tests of a whole board: a TagBbs with the upload directory
// C:\BBS\DL\ and its DIR file DIR1, the stand-ins on the DOS PATH, the test
// signatures, uploads packed by the real tools, and kvorn695 run on them
// locally (port 0), with its environment and, if asked, a kill.
#pragma once

#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"

namespace kelvorn_test {

inline const std::string kBoardDosbin = KELVORN_BUILD_DIR "/dosbin";
inline const std::string kBoardSignatures = KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb";

// The EICAR anti-virus test file, which the test signatures detect.
inline const std::string kEicarText =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// Bytes that do not compress, the same for the same seed.
inline std::string NoiseBytes(std::size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

class BoardRun {
 public:
  BoardRun() {
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}});
  }

  bool ToolsBuilt() const { return HostFileExists(kBoardDosbin + "/PKUNZIP.EXE"); }

  // Switches on the list steps and the conversion of ZIP uploads to ARJ
  // with an ARJ comment (C:\KELVORN\BBS_AD.TXT); the lists themselves are
  // the test's to write.
  void SwitchListsAndConversionOn() {
    config.UseNoScan = true;
    config.UseTrashDel = true;
    config.UseTrashCan = true;
    config.ConvertUploads = true;
    config.ConvertFormat = "ARJ";
    config.AddArjComments = true;
    config.ArjCommentFile = "C:\\KELVORN\\BBS_AD.TXT";
    bbs.Write("KELVORN/BBS_AD.TXT", "Call the Kelvorn Test BBS!\r\n");
  }

  // Packs members (name, content) into the archive at name below C:\ with
  // the host tool ("zip -j -q", "arj a -y"), through a scratch directory.
  void Pack(const std::string& tool, const std::string& archive,
            const std::vector<std::pair<std::string, std::string>>& members) {
    const std::string scratch = "src/" + std::to_string(++packed_);
    std::string command = "cd '" + bbs.Host(scratch) + "' && " + tool + " '" + bbs.Host(archive) + "'";
    for (const auto& [name, content] : members) {
      bbs.Write(scratch + "/" + name, content);
      command += " '" + name + "'";
    }
    bbs.MakeDir(scratch);
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(status, 0) << command;
    std::filesystem::remove_all(bbs.Host(scratch));
  }

  // A clean ZIP upload of name in C:\BBS\DL\ (two members, one that does not
  // compress) and an infected one (the EICAR file beside a text).
  void CleanZip(const std::string& name, uint32_t seed = 7) {
    Pack("zip -j -q", "BBS/DL/" + name,
         {{"README.TXT", "Read me first.\r\n"}, {"GAME.EXE", NoiseBytes(3000, seed)}});
  }
  void InfectedZip(const std::string& name) {
    Pack("zip -j -q", "BBS/DL/" + name, {{"README.TXT", "Read me.\r\n"}, {"EICAR.COM", kEicarText}});
  }

  // Appends the upload's entry to DIR1, as T.A.G. adds it before the run.
  void AddDirEntry(const std::string& name, uint16_t blocks = 9) {
    std::string bytes = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
    finishing::DirRecord r = MakeDirRecord({name, "A fine upload", blocks, 0, 0x5A});
    bytes.append(r.bytes.begin(), r.bytes.end());
    bbs.Write("BBS/DL/DIR1", bytes);
  }

  // Runs kvorn695 on the upload name locally, with env over the board's
  // settings. kill_after_ms >= 0: the run and its children are killed with
  // SIGKILL after that long, if still running (started_pid: as RunChild).
  ChildResult RunUpload(const std::string& name, const EnvList& env = {}, int kill_after_ms = -1,
                        std::atomic<int>* started_pid = nullptr) {
    bbs.WriteConfig(config);
    EnvList settings = {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                        {"KELVORN_CLAMAV_DB", kBoardSignatures},
                        {"KELVORN_REBOOT_COMMAND", "touch '" + bbs.Host("REBOOTED") + "'"},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
                        {"KELVORN_QUIET", "1"}};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", name, "DIR1"}, bbs.root(),
                    bbs.StartDirHost(), settings, kill_after_ms, started_pid);
  }

  bool Exists(std::string_view name) const { return HostFileExists(bbs.Host(name)); }
  std::string Read(std::string_view name) const { return ReadHostFile(bbs.Host(name)); }
  std::string ChildLog() const { return Read("child.log"); }

  // The names (padded, as stored) and blocks of DIR1's entries after record 0.
  std::vector<std::pair<std::string, uint16_t>> DirEntries() const {
    std::vector<std::pair<std::string, uint16_t>> entries;
    std::vector<finishing::DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
    for (std::size_t i = 1; i < records.size(); ++i) {
      entries.emplace_back(finishing::DirFileName(records[i]), finishing::DirBlocks(records[i]));
    }
    return entries;
  }

  // The log's last line but the dashes: how the last run that logged ended.
  std::string LastLogVerdict() const {
    std::vector<std::string> log = bbs.LogLines();
    return log.size() >= 2 ? log[log.size() - 2] : "";
  }

  TagBbs bbs;
  common::Config config = DefaultConfig();

 private:
  int packed_ = 0;
};

}  // namespace kelvorn_test
