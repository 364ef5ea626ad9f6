// kvorn695's journal across runs: a run killed before its upload was checked
// leaves a journal, and the next run on the board holds that upload in
// BadCrcDir; a run killed after the check, or one still alive, leaves its
// upload alone.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/board_run.h"
#include "tests/caller_line.h"

namespace kelvorn_test {
namespace {

// Each test runs kvorn695 on FOO.ZIP with a KELVORN_FAULTS setting that kills or stops it at a
// named step, then runs BAR.ZIP on the same board and looks at where FOO.ZIP ended up. The fixture
// puts both uploads and their DIR entries in place first. Journals and BlocksOf read the board's
// state from the host side between and after the runs.
class JournalRunTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so no uploads are made and the test body does not run.
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    CleanZip("FOO.ZIP", 1);
    AddDirEntry("FOO     .ZIP", 30);
    CleanZip("BAR.ZIP", 2);
    AddDirEntry("BAR     .ZIP", 30);
  }

  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(bbs.Host("KELVORN"))) {
      const std::string name = e.path().filename().string();
      // A journal name is KVJ, five characters and .JNL, 3 + 5 + 4 = 12. The length is tested
      // first because substr(8) throws on a name shorter than 8.
      if (name.size() == 12 && name.rfind("KVJ", 0) == 0 && name.substr(8) == ".JNL") {
        names.push_back(name);
      }
    }
    return names;
  }
  uint16_t BlocksOf(const std::string& padded) const {
    for (const auto& [name, blocks] : DirEntries()) {
      if (name == padded) return blocks;
    }
    // No such entry: a value distinct from 0, so a DIR entry that vanished cannot pass for one
    // whose blocks were set to 0.
    return 0xFFFF;
  }
};

TEST_F(JournalRunTest, AnUploadLeftUncheckedByAKilledRunIsHeldByTheNextRun) {
  // Read before the runs, as the second one moves the file; the held copy must match it byte for
  // byte.
  const std::string foo = Read("BBS/DL/FOO.ZIP");
  ChildResult killed = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "kill:VirusScanStep:1"}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
  // Must be an ASSERT: the next statement indexes Journals()[0].
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_NE(Read("KELVORN/" + Journals()[0]).find("Upload=C:\\BBS\\DL\\FOO.ZIP\r\n"),
            std::string::npos);

  ChildResult next = RunUpload("BAR.ZIP");
  EXPECT_EQ(next.status, 0) << next.output << ChildLog();
  EXPECT_FALSE(Exists("BBS/DL/FOO.ZIP"));
  EXPECT_EQ(Read("BAD-CRC/FOO.ZIP"), foo);
  EXPECT_EQ(BlocksOf("FOO     .ZIP"), 0) << "the DIR entry says it is gone";
  // Blocks count whole 128-byte units, the remainder dropped: 1000 bytes give 7.
  EXPECT_EQ(BlocksOf("BAR     .ZIP"), std::filesystem::file_size(bbs.Host("BBS/DL/BAR.ZIP")) / 128)
      << "this run's own upload, processed as ever";
  EXPECT_TRUE(Exists("BBS/DL/BAR.ZIP"));
  EXPECT_TRUE(Journals().empty());
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(7) + "  C:\\BBS\\DL\\FOO.ZIP was never checked (its run ended early): "
                              "held in C:\\BAD-CRC\\FOO.ZIP"));
  // Holding another run's upload does not spoil this run's own verdict.
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
  std::vector<ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, C(3) +
                                  "C:\\BBS\\DL\\FOO.ZIP was never checked (its run ended "
                                  "early): held in C:\\BAD-CRC\\FOO.ZIP");
  EXPECT_EQ(messages[1].user, 1);
}

TEST_F(JournalRunTest, WithKeepAnUploadLeftUncheckedStaysOnOfferAndIsLogged) {
  ChildResult killed = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "kill:VirusScanStep:1"}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
  // Only this second run is given keep, so the setting of the run that finds the journal decides.
  ChildResult next = RunUpload("BAR.ZIP", {{"KELVORN_UNSCANNED", "keep"}});
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
  EXPECT_FALSE(Exists("BAD-CRC/FOO.ZIP"));
  EXPECT_TRUE(Journals().empty());
  EXPECT_TRUE(Has(bbs.LogLines(), C(7) + "  C:\\BBS\\DL\\FOO.ZIP was never checked (its run "
                                         "ended early): left on offer, KELVORN_UNSCANNED=keep"));
}

TEST_F(JournalRunTest, AnUploadCheckedBeforeTheKillStaysOnOffer) {
  config.ConvertUploads = true;
  config.ConvertFormat = "ARJ";
  ChildResult killed = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "kill:ConvertStep:1"}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
  ASSERT_EQ(Journals().size(), 1u);
  // The leading line break makes this match a whole line, not the tail of a longer key.
  EXPECT_NE(Read("KELVORN/" + Journals()[0]).find("\r\nChecked=Y\r\n"), std::string::npos);

  ChildResult next = RunUpload("BAR.ZIP");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
  EXPECT_FALSE(Exists("BAD-CRC"));
  EXPECT_TRUE(Journals().empty());
}

TEST_F(JournalRunTest, AnUploadOfALiveRunIsLeftAloneAndTheSameUploadIsCheckedAgain) {
  // The first run stops (SIGSTOP) at its first step and lives on; later, it
  // would hold the work directory the next run waits for.
  std::atomic<int> first_pid{0};
  std::thread first([&] {
    RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "stop:CheckUpload:1"}}, 60000, &first_pid);
  });
  // Stopped, not merely started: the next run rewrites KVORN695.DAT.
  const bool stopped = WaitUntil([&] { return first_pid > 0 && ProcessStopped(first_pid); }, 20000);
  // No ASSERT yet: returning while the thread is still joinable would end the whole test program
  // through std::terminate.
  if (stopped) {
    ChildResult beside = RunUpload("BAR.ZIP");
    EXPECT_EQ(beside.status, 0) << beside.output;
    EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP")) << "its run is alive";
    // The one journal left belongs to the stopped run; the run beside it removed its own.
    EXPECT_EQ(Journals().size(), 1u);
  }
  // The negative pid signals the whole process group, and SIGKILL ends even a stopped process. It
  // must precede join, which waits for RunUpload to return. With first_pid still 0 the call would
  // hit the test's own group, hence the guard.
  if (first_pid > 0) kill(-first_pid, SIGKILL);  // the upload never checked
  first.join();
  ASSERT_TRUE(stopped) << "the first run never got to its stop";

  // T.A.G. runs the same upload again: that run checks it itself.
  ChildResult again = RunUpload("FOO.ZIP");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
  EXPECT_FALSE(Exists("BAD-CRC/FOO.ZIP"));
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
}

}  // namespace
}  // namespace kelvorn_test
