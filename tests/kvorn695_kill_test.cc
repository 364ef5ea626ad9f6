// kvorn695 killed with SIGKILL at random moments, as a node dies with the
// programs it runs: rounds of a full run (clean or infected upload, every
// feature on) killed at a random step or a random time, each followed by a
// clean upload on the same board run to its end. After every follow-up the
// board must be sound:
//   - the clean follow-up is never quarantined, and its run ends normally;
//   - no DIR entry with blocks names a file that is not in the upload area;
//   - no work or private directory, archiver temporary file or journal of an
//     ended run is left;
//   - every upload so far is in the upload directory, VirusDir or BadCrcDir,
//     and no infected upload is on offer.
// KELVORN_KILL_SEED repeats a sequence; each failure names its round.
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "gtest/gtest.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

namespace fs = std::filesystem;

// The points a hook kill may choose: every step of the main sequence.
constexpr std::array<const char*, 19> kSteps = {
    "CheckUpload",      "NoScanStep",   "DetectAnsi",      "ReadDirEntry",   "SendBanner",
    "TrashDelStep",     "CrcTestStep",  "CreateDir",       "ExtractArchive", "VirusScanStep",
    "NestedSearchStep", "TrashCanStep", "RemoveDir",       "ConvertStep",    "ZipCommentStep",
    "ArjCommentStep",   "GifStep",      "TrashCanFilStep", "FinishRun"};

struct Upload {
  std::string base;  // FOO of FOO.ZIP
  bool infected = false;
  // Killed before its run could note anything (no journal left, the run not
  // ended): as if the run never started, which no run can know of.
  bool unknown = false;
};

class KillTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    SwitchListsAndConversionOn();
    config.CheckCrc = true;
    config.NestingSearch = true;
    config.AddToTrashCanFil = true;
    config.UseVirusBulletin = true;
    config.VirusBulletinFile = "C:\\KELVORN\\VIRIUSER.BUL";
    config.ChangeSecurity = true;
    bbs.Write("KELVORN/NoScan.Lst", "C:\\BBS\\SYSOP\\\r\n");
    bbs.Write("KELVORN/KV-TRASH.DEL", "FILES.BBS\r\n");
    bbs.Write("KELVORN/KV-TRASH.CAN", "COMMAND.COM\r\n");
    bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\DL\\\r\n");
    bbs.Write("KELVORN/NOVIRI.MSG", "Thank you, the upload is clean.\r\n");
    bbs.Write("KELVORN/YESVIRI.MSG", "Virus found!\r\n");
    bbs.Write("KELVORN/BAD-CRC.MSG", "Your upload is damaged.\r\n");
  }

  void Make(const Upload& u, uint32_t seed) {
    if (u.infected) {
      InfectedZip(u.base + ".ZIP");
    } else {
      CleanZip(u.base + ".ZIP", seed);
    }
    AddDirEntry(common::CutText(u.base + "        ", 8) + ".ZIP", 30);
  }

  // Every file name in dir (a host directory below C:\), or none.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(bbs.Host(dir), ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  bool HeldOrQuarantined(const std::string& base, const std::string& dir) const {
    for (const std::string& name : Names(dir)) {
      if (name.rfind(base + ".", 0) == 0) return true;
    }
    return false;
  }
  bool OnOffer(const std::string& base) const {
    return Exists("BBS/DL/" + base + ".ZIP") || Exists("BBS/DL/" + base + ".ARJ");
  }

  // Runs rounds, counting each kind of failure; every count must stay 0.
  void KillRounds(int rounds) {
    const char* seed_text = std::getenv("KELVORN_KILL_SEED");
    const uint32_t seed = seed_text != nullptr ? uint32_t(std::strtoul(seed_text, nullptr, 10))
                                               : uint32_t(std::random_device{}());
    SCOPED_TRACE("KELVORN_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    // How long a whole run takes here: the window a timed kill falls in.
    Make({"TIMING", false}, 99);
    auto start = std::chrono::steady_clock::now();
    ChildResult timing = RunUpload("TIMING.ZIP");
    ASSERT_EQ(timing.status, 0) << timing.output << ChildLog();
    const int run_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());

    std::vector<Upload> uploads = {{"TIMING", false}};
    std::map<std::string, std::vector<std::string>> failures;
    int unknown = 0;
    auto fail = [&](const std::string& check, const std::string& what) {
      failures[check].push_back(what);
    };
    const std::regex temporary("(ARJTEMP\\..*|zi[0-9A-Za-z]{6}|.*\\.\\$\\$\\$|kv.*)");

    for (int round = 0; round < rounds; ++round) {
      const Upload victim{"V" + std::to_string(round), random() % 2 == 0};
      const Upload follow{"C" + std::to_string(round), false};
      Make(victim, static_cast<uint32_t>(random()));
      Make(follow, static_cast<uint32_t>(random()));
      uploads.push_back(follow);
      uploads.push_back(victim);

      std::string how;
      ChildResult killed;
      if (random() % 2 == 0) {
        const char* step = kSteps[random() % kSteps.size()];
        how = std::string("at ") + step;
        killed = RunUpload(victim.base + ".ZIP",
                           {{"KELVORN_FAULTS", std::string("kill:") + step + ":1"}});
      } else {
        const int after = int(random() % unsigned(run_ms * 12 / 10 + 1));
        how = "after " + std::to_string(after) + " ms";
        killed = RunUpload(victim.base + ".ZIP", {}, after);
      }
      bool journal_left = false;
      for (const std::string& name : Names("KELVORN")) journal_left |= name.rfind("KVJ", 0) == 0;
      if (!killed.exited && !journal_left) {
        uploads.back().unknown = true;
        ++unknown;
      }
      const std::string round_text = "round " + std::to_string(round) + ", " +
                                     (victim.infected ? "infected " : "clean ") + victim.base +
                                     " killed " + how;

      ChildResult next = RunUpload(follow.base + ".ZIP");
      if (!next.exited || next.status != 0 ||
          LastLogVerdict() != C(2) + "  Kelvorn ran completely without errors...") {
        fail("the clean follow-up ends normally",
             round_text + ": status " + std::to_string(next.status) + ", " + LastLogVerdict());
      }
      for (const Upload& u : uploads) {
        if (!u.infected && HeldOrQuarantined(u.base, "VIRUS")) {
          fail("no clean upload is quarantined", round_text + ": " + u.base + " in VIRUS");
        }
      }
      if (HeldOrQuarantined(follow.base, "BAD-CRC") || !OnOffer(follow.base)) {
        fail("the clean follow-up stays on offer", round_text);
      }
      for (const auto& [name, blocks] : DirEntries()) {
        std::string plain = name.substr(0, name.find(' '));
        plain += name.substr(name.find('.'));
        if (blocks > 0 && !Exists("BBS/DL/" + plain)) {
          fail("no DIR entry with blocks names a missing file", round_text + ": " + name);
        }
      }
      for (const std::string& name : Names("BBS/DL")) {
        if (fs::is_directory(bbs.Host("BBS/DL/" + name)) || std::regex_match(name, temporary)) {
          std::string inside;
          for (const std::string& below : Names("BBS/DL/" + name)) inside += " " + below;
          fail("no work directory or temporary file is left",
               round_text + ": BBS/DL/" + name + (inside.empty() ? "" : " holding" + inside));
        }
      }
      for (const std::string& name : Names("KELVORN")) {
        if (name.rfind("KVJ", 0) == 0) fail("no journal is left", round_text + ": " + name);
      }
      for (const Upload& u : uploads) {
        const bool offered = OnOffer(u.base);
        if (!offered && !HeldOrQuarantined(u.base, "VIRUS") &&
            !HeldOrQuarantined(u.base, "BAD-CRC")) {
          fail("every upload is somewhere", round_text + ": " + u.base + " is lost");
        }
        if (u.infected && offered && !u.unknown) {
          fail("no infected upload is on offer", round_text + ": " + u.base);
        }
      }
    }

    std::cout << "[ KILLED   ] " << rounds << " rounds, " << unknown
              << " killed before their run could note its upload\n";
    for (const auto& [check, cases] : failures) {
      ADD_FAILURE() << check << ": " << cases.size() << " findings in " << rounds
                    << " rounds, first " << cases.front();
    }
  }
};

TEST_F(KillTest, AFewRunsKilledAtRandomLeaveTheBoardSound) { KillRounds(20); }

using SoakKillTest = KillTest;

TEST_F(SoakKillTest, HundredsOfRunsKilledAtRandomLeaveTheBoardSound) {
  const char* rounds = std::getenv("KELVORN_KILL_ROUNDS");
  KillRounds(rounds != nullptr ? std::atoi(rounds) : 500);
}

}  // namespace
}  // namespace kelvorn_test
