// kvorn695 on a multi-node board: eight nodes upload into one directory at
// once, with the default work directories below it, and every upload comes
// out as the same upload run alone; a second run started while the first
// is extracting waits for the work directory; a dead run's private
// directory does not reach the next run's scan.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "platform/host_fs.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tests/sample_uploads.h"

namespace kelvorn_test {
namespace {

const std::string kDosbinHost = KELVORN_BUILD_DIR "/dosbin";
const std::string kDosbin = OnStandInDrive(kDosbinHost);
const std::string kSignatures = KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb";
const std::string kArjAd = "Get more at the Kelvorn Test BBS (ARJ)";
const std::string kZipAd = "Get more at the Kelvorn Test BBS (ZIP)";
const std::string kWaiting = " is in use by another node, waiting...";

enum class Kind { kZipToArj, kArjToZip, kInfected, kDamaged, kGif };

struct Upload {
  std::string name;  // in C:\BBS\DL\ .
  Kind kind;
  int node;  // 1 to 8: runs in C:\NODEn; the uploader is user node + 1
};

// The uploads of one round, one per node, of every kind.
std::vector<Upload> RoundUploads(int round) {
  const std::string r = std::to_string(round);
  return {{"Z" + r + "A.ZIP", Kind::kZipToArj, 1}, {"Z" + r + "B.ZIP", Kind::kZipToArj, 2},
          {"A" + r + "A.ARJ", Kind::kArjToZip, 3}, {"A" + r + "B.ARJ", Kind::kArjToZip, 4},
          {"V" + r + ".ZIP", Kind::kInfected, 5},  {"D" + r + ".ZIP", Kind::kDamaged, 6},
          {"P" + r + ".GIF", Kind::kGif, 7},       {"A" + r + "C.ARJ", Kind::kArjToZip, 8}};
}

std::string BaseName(const std::string& name) { return name.substr(0, name.find('.')); }

// The bytes of each upload of a round, made once with the real tools so
// that both boards get the very same files.
std::map<std::string, std::string> MakeUploads(const std::vector<Upload>& uploads, int round) {
  platform::TempDir scratch;
  std::map<std::string, std::string> made;
  uint32_t seed = uint32_t(round) * 100;
  for (const Upload& u : uploads) {
    const std::string base = BaseName(u.name);
    const std::string src = scratch.MakeDir(base);
    const std::string archive = scratch / u.name;
    std::vector<std::string> members;
    if (u.kind == Kind::kDamaged) {
      scratch.Write(base + "/" + base + ".TXT", PseudoText(6000, ++seed));
      members = {base + ".TXT"};
    } else if (u.kind == Kind::kInfected) {
      scratch.Write(base + "/README.TXT", "Read me, " + u.name + "\r\n");
      scratch.Write(base + "/EICAR.COM", kEicar);
      members = {"README.TXT", "EICAR.COM"};
    } else if (u.kind != Kind::kGif) {
      std::string text;
      for (int line = 0; text.size() < 20000; ++line) {
        text += "Line " + std::to_string(line * 7 + int(++seed % 5)) + " of " + u.name + "\r\n";
      }
      scratch.Write(base + "/" + base + ".TXT", text);
      scratch.Write(base + "/" + base + ".DAT",
                    std::string(3000 + seed % 100, char('A' + seed % 26)));
      members = {base + ".TXT", base + ".DAT"};
    }
    if (u.kind == Kind::kGif) {
      made[u.name] = ShrinkableGif();
      continue;
    }
    std::string command = "cd '" + src + "' && " +
                          (u.kind == Kind::kArjToZip ? "arj a -y '" : "zip -q '") + archive + "'";
    for (const std::string& m : members) command += " '" + m + "'";
    HostOutput(command + " >/dev/null 2>&1");
    std::string bytes = ReadHostFile(archive);
    EXPECT_FALSE(bytes.empty()) << command;
    if (u.kind == Kind::kDamaged) {
      for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 30; ++i) bytes[i] ^= 0x55;
    }
    made[u.name] = bytes;
  }
  return made;
}

// One T.A.G. board with eight nodes, each with a start directory C:\NODEn
// of its own; they share the upload directory C:\BBS\DL\ and its DIR file,
// the log, the user message file, SHORTMSG.DAT, USER.LST, TRASHCAN.FIL, the
// virus bulletin and the quarantine directories.
class Board {
 public:
  Board() {
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    bbs.Write("BBS/ARJAD.TXT", kArjAd + "\r\n");
    bbs.Write("BBS/ZIPAD.TXT", kZipAd + "\r\n");
    std::vector<UserFields> users = {{0, "NOBODY", 0, 0}, {1, "THE SYSOP", 255, 255}};
    for (int n = 1; n <= 8; ++n) {
      users.push_back({int16_t(n + 1), "USER" + std::to_string(n + 1), 30, 20});
    }
    bbs.WriteUsers(users);
    for (int n = 1; n <= 8; ++n) {
      common::Config c = DefaultConfig();
      c.ConvertUploads = true;
      c.ConvertFormat = n == 3 || n == 4 || n == 8 ? "ZIP" : "ARJ";
      c.AddArjComments = true;
      c.ArjCommentFile = "C:\\BBS\\ARJAD.TXT";
      c.AddZipComments = true;
      c.ZipCommentProgram = kDosbin + "\\ZN.EXE ";
      c.CompressGifs = true;
      c.GifUtilityPath = kDosbin + "\\GIFLITE.EXE ";
      c.UseVirusBulletin = true;
      c.VirusBulletinFile = "C:\\BBS\\VIRIUSER.BUL";
      c.LogToUserMsg = true;
      c.FilePointsMagic = 3;
      const std::string dir = "NODE" + std::to_string(n);
      bbs.Write(dir + "/KVORN695.DAT", ConfigFileBytes(c));
      bbs.Write(dir + "/ComntDir.Lst", "C:\\BBS\\DL\\\r\n");
    }
  }

  // The DIR file lists every upload of every round, as T.A.G. wrote it.
  void WriteDir(int rounds) {
    std::vector<DirEntryFields> records = {{"", "", 0, 0, 0}};
    for (int r = 1; r <= rounds; ++r) {
      for (const Upload& u : RoundUploads(r)) {
        records.push_back({finishing::PadDirName(u.name), "Upload " + u.name, 1, 0, 0x5A});
      }
    }
    bbs.WriteDirFile("BBS/DL/DIR1", records);
  }

  void PutUploads(const std::map<std::string, std::string>& uploads) {
    for (const auto& [name, bytes] : uploads) bbs.Write("BBS/DL/" + name, bytes);
  }

  ChildResult Run(const Upload& u, EnvList env = {}) const {
    EnvList settings = {{"DOS_PATH", kDosbin},
                        {"KELVORN_CLAMAV_DB", kSignatures},
                        {"KELVORN_ZIP_COMMENT", bbs.Host("BBS/ZIPAD.TXT")},
                        {"KELVORN_CHILD_LOG", ""}};
    settings.insert(settings.end(), env.begin(), env.end());
    return RunChild(KVORN695_PATH,
                    {"0", "0", std::to_string(u.node + 1), "C:\\BBS\\DL\\", u.name, "DIR1"},
                    bbs.root(), bbs.Host("NODE" + std::to_string(u.node)), settings);
  }

  TagBbs bbs;
};

// The members of an archive as the real tools extract it: name, then content.
std::map<std::string, std::string> Members(const std::string& host_archive) {
  platform::TempDir out;
  HostOutput("unar -q -D -o '" + out.path() + "' '" + host_archive + "' >/dev/null 2>&1");
  std::map<std::string, std::string> members;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) {
    members[e.path().filename().string()] = ReadHostFile(e.path().string());
  }
  return members;
}

// What a board holds in the upload and quarantine directories: each file
// with its content; a converted archive (whose bytes hold the times of its
// making) by its members and which comment it carries.
std::map<std::string, std::string> Files(const Board& board) {
  std::map<std::string, std::string> files;
  for (const char* dir : {"BBS/DL", "VIRUS", "BAD-CRC"}) {
    if (!std::filesystem::exists(board.bbs.Host(dir))) continue;
    for (const auto& e : std::filesystem::directory_iterator(board.bbs.Host(dir))) {
      const std::string name = std::string(dir) + "/" + e.path().filename().string();
      std::string content = ReadHostFile(e.path().string());
      if (std::string(dir) == "BBS/DL" && (name.ends_with(".ARJ") || name.ends_with(".ZIP"))) {
        std::string described;
        for (const auto& [member, data] : Members(e.path().string())) {
          described += member + "=" + data + "\n";
        }
        if (content.find(kArjAd) != std::string::npos) described += "with the ARJ comment\n";
        if (content.find(kZipAd) != std::string::npos) described += "with the ZIP comment\n";
        content = described;
      }
      files[name] = e.is_directory() ? "a directory" : content;
    }
  }
  return files;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The log's lines in order of text, without the lines of a wait for a work
// directory, which only a run beside others writes.
std::vector<std::string> LinesWithoutWaits(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& l : lines) {
    if (l.find(kWaiting) == std::string::npos) kept.push_back(l);
  }
  return Sorted(kept);
}

// The rounds of the eight-node test: KELVORN_NODE_ROUNDS, else 3.
int Rounds() {
  const char* text = std::getenv("KELVORN_NODE_ROUNDS");
  int rounds = text == nullptr ? 0 : std::atoi(text);
  return rounds > 0 ? rounds : 3;
}

TEST(MultiNodeTest, EightNodesAtOnceComeOutAsTheSameUploadsOneAfterAnother) {
  if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
  const int rounds = Rounds();
  Board alone, together;
  alone.WriteDir(rounds);
  together.WriteDir(rounds);
  std::map<std::string, int> status_alone, status_together;
  int waits = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Upload> uploads = RoundUploads(round);
    const std::map<std::string, std::string> bytes = MakeUploads(uploads, round);
    alone.PutUploads(bytes);
    together.PutUploads(bytes);
    for (const Upload& u : uploads) {
      ChildResult r = alone.Run(u);
      EXPECT_TRUE(r.exited) << r.output;
      status_alone[u.name] = r.status;
    }
    std::vector<ChildResult> results(uploads.size());
    std::vector<std::thread> nodes;
    for (std::size_t i = 0; i < uploads.size(); ++i) {
      nodes.emplace_back([&, i] { results[i] = together.Run(uploads[i]); });
    }
    for (std::thread& t : nodes) t.join();
    for (std::size_t i = 0; i < uploads.size(); ++i) {
      EXPECT_TRUE(results[i].exited) << results[i].output;
      status_together[uploads[i].name] = results[i].status;
    }
  }
  for (const std::string& line : together.bbs.LogLines()) {
    if (line.find(kWaiting) != std::string::npos) ++waits;
  }
  // The runs did meet: with the default work directories every node waited
  // for another at some point, else this test proves nothing.
  EXPECT_GT(waits, 0);

  EXPECT_EQ(status_together, status_alone);
  for (const auto& [name, status] : status_alone) {
    EXPECT_EQ(status, name[0] == 'V' ? 24 : 0) << name;
  }
  // Each upload converted, quarantined or held as alone, and nothing else
  // left: no work directory, lock file, private directory or temporary file.
  const std::map<std::string, std::string> files = Files(alone);
  EXPECT_TRUE(Files(together) == files);
  for (const auto& [name, content] : Files(together)) {
    EXPECT_EQ(files.count(name), 1u) << name << " is there only when the nodes ran at once";
  }
  for (const auto& [name, content] : files) {
    EXPECT_FALSE(name.find('$') != std::string::npos || name.find("/kv") != std::string::npos ||
                 name.find("ARJTEMP") != std::string::npos)
        << name;
  }
  EXPECT_EQ(files.count("VIRUS/V1.ZIP"), 1u);
  EXPECT_EQ(files.count("BAD-CRC/D1.ZIP"), 1u);
  EXPECT_EQ(files.count("BBS/DL/Z1A.ARJ"), 1u);
  EXPECT_EQ(files.count("BBS/DL/A1A.ZIP"), 1u);

  // The DIR entries, byte for byte: names, blocks, file points.
  const std::vector<finishing::DirRecord> dir = alone.bbs.DirRecords("BBS/DL/DIR1");
  const std::vector<finishing::DirRecord> dir_together = together.bbs.DirRecords("BBS/DL/DIR1");
  ASSERT_EQ(dir_together.size(), dir.size());
  for (std::size_t i = 0; i < dir.size(); ++i) {
    EXPECT_EQ(dir_together[i].bytes, dir[i].bytes) << finishing::DirFileName(dir[i]);
  }

  // Every line whole and there, in the log and in its copy for the SysOp.
  EXPECT_EQ(LinesWithoutWaits(together.bbs.LogLines()), LinesWithoutWaits(alone.bbs.LogLines()));
  EXPECT_EQ(LinesWithoutWaits(ReadCrLfLines(together.bbs.Host("BBS/GFILES/USER1.MSG"))),
            LinesWithoutWaits(ReadCrLfLines(alone.bbs.Host("BBS/GFILES/USER1.MSG"))));
  // TRASHCAN.FIL holds every name once.
  const std::vector<std::string> trash =
      Sorted(ReadCrLfLines(together.bbs.Host("BBS/GFILES/TRASHCAN.FIL")));
  EXPECT_EQ(trash, Sorted(ReadCrLfLines(alone.bbs.Host("BBS/GFILES/TRASHCAN.FIL"))));
  EXPECT_EQ(std::adjacent_find(trash.begin(), trash.end()), trash.end());
  EXPECT_EQ(trash.size(), std::size_t(rounds) * 6)
      << testing::PrintToString(trash);  // all but the infected and the damaged
  // SHORTMSG.DAT: whole records only, the same ones.
  const std::string messages = ReadHostFile(together.bbs.Host("BBS/GFILES/SHORTMSG.DAT"));
  EXPECT_EQ(messages.size() % services::kShortMessageSize, 0u);
  std::vector<std::string> raw, raw_alone;
  for (const ShortMessage& m : together.bbs.ShortMessages()) raw.push_back(m.raw);
  for (const ShortMessage& m : alone.bbs.ShortMessages()) raw_alone.push_back(m.raw);
  EXPECT_EQ(Sorted(raw), Sorted(raw_alone));
  // No uploader's levels changed but the infected upload's (user 6's).
  EXPECT_EQ(ReadHostFile(together.bbs.Host("BBS/GFILES/USER.LST")),
            ReadHostFile(alone.bbs.Host("BBS/GFILES/USER.LST")));
  const std::string users = ReadHostFile(together.bbs.Host("BBS/GFILES/USER.LST"));
  for (int user = 2; user <= 9; ++user) {
    const uint8_t sl =
        uint8_t(users[std::size_t(user) * services::kUserRecordSize + services::user_field::kSl]);
    EXPECT_EQ(sl, user == 6 ? 1 : 30) << "user " << user;
  }
  // The bulletin and each node's error report as alone.
  EXPECT_EQ(ReadHostFile(together.bbs.Host("BBS/VIRIUSER.BUL")),
            ReadHostFile(alone.bbs.Host("BBS/VIRIUSER.BUL")));
  for (int n = 1; n <= 8; ++n) {
    const std::string report = "NODE" + std::to_string(n) + "/KELVORN.ERR";
    EXPECT_EQ(ReadHostFile(together.bbs.Host(report)), ReadHostFile(alone.bbs.Host(report)))
        << report;
  }
}

// Waits up to 60 seconds for done to answer true.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Node 1 uploads an infected BIG.ZIP; node 2's clean SMALL.ZIP comes while
// BIG.ZIP is being extracted into the upload directory's $VSCAN$.
TEST(MultiNodeTest, ASecondRunStartedWhileTheFirstIsExtractingWaitsForIt) {
  if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
  Board board;
  const Upload big{"BIG.ZIP", Kind::kInfected, 1}, small{"SMALL.ZIP", Kind::kZipToArj, 2};
  std::map<std::string, std::string> bytes = MakeUploads({big, small}, 1);
  board.PutUploads(bytes);
  board.bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0},
                                         {"BIG     .ZIP", "Upload BIG.ZIP", 1, 0, 0x5A},
                                         {"SMALL   .ZIP", "Upload SMALL.ZIP", 1, 0, 0x5A}});
  // Node 1's PKUNZIP.EXE says when it starts extracting and then holds on
  // until the test lets it go on.
  const std::string extracting = board.bbs.Host("EXTRACTING"), go = board.bbs.Host("GO");
  board.bbs.WriteScript("HOOK/PKUNZIP.EXE", "if [ \"$1\" = \"-O\" ]; then\n  : > '" + extracting +
                                                "'\n  while [ ! -e '" + go +
                                                "' ]; do sleep 0.01; done\nfi\nexec '" +
                                                kDosbinHost + "/PKUNZIP.EXE' \"$@\"\n");
  ChildResult first, second;
  std::thread node1([&] { first = board.Run(big, {{"DOS_PATH", "C:\\HOOK;" + kDosbin}}); });
  ASSERT_TRUE(WaitFor([&] { return HostFileExists(board.bbs.Host("EXTRACTING")); }));
  std::thread node2([&] { second = board.Run(small); });
  const std::string waiting = C(7) + "  C:\\BBS\\DL\\$VSCAN$" + kWaiting;
  const bool waited = WaitFor([&] { return Has(board.bbs.LogLines(), waiting); });
  board.bbs.Write("GO", "");
  node1.join();
  node2.join();
  ASSERT_TRUE(waited);

  // The infected upload was found although another run came in between.
  EXPECT_EQ(first.status, 24) << first.output;
  EXPECT_EQ(ReadHostFile(board.bbs.Host("VIRUS/BIG.ZIP")), bytes["BIG.ZIP"]);
  EXPECT_FALSE(HostFileExists(board.bbs.Host("BBS/DL/BIG.ZIP")));
  // The clean one is clean, converted, and its uploader keeps his levels.
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_FALSE(HostFileExists(board.bbs.Host("VIRUS/SMALL.ZIP")));
  std::map<std::string, std::string> members = Members(board.bbs.Host("BBS/DL/SMALL.ARJ"));
  EXPECT_EQ(members.size(), 2u);
  EXPECT_EQ(members.count("SMALL.TXT"), 1u);
  const std::string users = ReadHostFile(board.bbs.Host("BBS/GFILES/USER.LST"));
  EXPECT_EQ(users[2 * services::kUserRecordSize + services::user_field::kSl], 1);
  EXPECT_EQ(users[3 * services::kUserRecordSize + services::user_field::kSl], 30);
  const std::vector<std::string> log = board.bbs.LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), waiting), 1);
  EXPECT_TRUE(Has(
      log, C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) + "SMALL.ZIP"));
  EXPECT_EQ(std::count(log.begin(), log.end(), C(2) + "  Kelvorn ran completely without errors..."),
            1);
  EXPECT_FALSE(HostFileExists(board.bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_FALSE(HostFileExists(board.bbs.Host("BBS/DL/$VSCAN$.LCK")));
}

// A node whose scan directory another node's run holds beyond the wait:
// the upload was never scanned, so it is held, never passed.
TEST(MultiNodeTest, AnUploadWhoseWorkDirectoryStaysTakenIsHeldNotPassed) {
  if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
  Board board;
  const Upload upload{"LATE.ZIP", Kind::kZipToArj, 1};
  std::map<std::string, std::string> bytes = MakeUploads({upload}, 1);
  board.PutUploads(bytes);
  board.bbs.WriteDirFile("BBS/DL/DIR1",
                         {{"", "", 0, 0, 0}, {"LATE    .ZIP", "Upload LATE.ZIP", 1, 0, 0x5A}});
  // The other node's run: a process that holds the lock and does not end.
  const std::string lock = board.bbs.Host("BBS/DL/$VSCAN$.LCK");
  const std::string holding = board.bbs.Host("HOLDING");
  board.bbs.WriteScript("HOLDER",
                        "exec 9>>'" + lock + "'\nflock 9\n: > '" + holding + "'\nexec sleep 60\n");
  pid_t holder = fork();
  if (holder == 0) {
    execl(board.bbs.Host("HOLDER").c_str(), "HOLDER", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(WaitFor([&] { return HostFileExists(board.bbs.Host("HOLDING")); }));
  ChildResult r = board.Run(upload, {{"KELVORN_WORK_DIR_WAIT", "1"}});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(HostFileExists(board.bbs.Host("BBS/DL/LATE.ZIP")));
  EXPECT_FALSE(HostFileExists(board.bbs.Host("BBS/DL/LATE.ARJ")));
  EXPECT_EQ(ReadHostFile(board.bbs.Host("BAD-CRC/LATE.ZIP")), bytes["LATE.ZIP"]);
  const std::vector<std::string> log = board.bbs.LogLines();
  EXPECT_TRUE(Has(log, C(7) + "  LATE.ZIP not scanned: its work directory C:\\BBS\\DL\\$VSCAN$ "
                              "stayed in use by another node for 1 seconds"));
  EXPECT_TRUE(Has(log, C(7) + "  Kelvorn encountered an error and aborted..."));
  EXPECT_FALSE(AnyHas(log, "No " + C(2) + "Virus"));
  EXPECT_TRUE(AnyHas(ReadCrLfLines(board.bbs.Host("NODE1/KELVORN.ERR")),
                     "[Error=33]  [Not Scanned] C:\\BBS\\DL\\LATE.ZIP"));
}

// What a node killed during extraction leaves: the private directory that
// the extracting stand-in streamed members into, here an infected one.
TEST(MultiNodeTest, ADeadRunsPrivateDirectoryNeverReachesTheNextRunsScan) {
  if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
  Board board;
  const Upload clean{"CLEAN.ZIP", Kind::kZipToArj, 1};
  board.PutUploads(MakeUploads({clean}, 1));
  board.bbs.WriteDirFile("BBS/DL/DIR1",
                         {{"", "", 0, 0, 0}, {"CLEAN   .ZIP", "Upload CLEAN.ZIP", 1, 0, 0x5A}});
  const std::string work_dir = board.bbs.MakeDir("BBS/DL/$VSCAN$");
  int made[2];
  ASSERT_EQ(pipe(made), 0);
  pid_t dead = fork();
  if (dead == 0) {
    std::string dir;
    if (platform::HostMakePrivateDir(work_dir, "kvx", &dir) != 0 ||
        platform::HostWriteNewFile(dir + "/7", kEicar) != 0 || write(made[1], "x", 1) != 1) {
      _exit(1);
    }
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(made[0], &c, 1), 1);
  close(made[0]);
  close(made[1]);
  kill(dead, SIGKILL);
  waitpid(dead, nullptr, 0);

  ChildResult r = board.Run(clean);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(HostFileExists(board.bbs.Host("VIRUS/CLEAN.ZIP")));
  EXPECT_TRUE(HostFileExists(board.bbs.Host("BBS/DL/CLEAN.ARJ")));
  EXPECT_FALSE(HostFileExists(work_dir));
  const std::string users = ReadHostFile(board.bbs.Host("BBS/GFILES/USER.LST"));
  EXPECT_EQ(users[2 * services::kUserRecordSize + services::user_field::kSl], 30);
  EXPECT_TRUE(ReadHostFile(board.bbs.Host("NODE1/KELVORN.ERR")).empty());
}

}  // namespace
}  // namespace kelvorn_test
