// The upload ledger and the desk end to end: real runs of kvorn695 with the
// real stand-ins and ClamAV write a real SQLite ledger, and the built
// kelvorn reads it and acts on the board.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "finishing/dir_file.h"
#include "gtest/gtest.h"
#include "services/ledger.h"
#include "services/ledger_digest.h"
#include "tests/board_run.h"
#include "tests/standin_runs.h"

namespace kelvorn_test {
namespace {

// One column of every row of the ledger at host path, in row order.
std::vector<std::string> Column(const std::string& db_path, const std::string& column,
                                const std::string& where = "1") {
  std::vector<std::string> values;
  sqlite3* db = nullptr;
  // Opened read-only, so a missing ledger is not created by looking at it. If the open or the
  // query fails the result is empty, which then fails the comparison in the calling test.
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // The column and the condition go into the SQL as written, which lets callers pass expressions
    // such as count(*) or DISTINCT outcome.
    const std::string sql = "SELECT " + column + " FROM runs WHERE " + where + " ORDER BY id";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        // The text belongs to the statement and is valid only until the next step, so it is copied
        // here. A null column becomes the word NULL, because a string cannot be built from a null
        // pointer.
        values.push_back(t != nullptr ? reinterpret_cast<const char*>(t) : "NULL");
      }
    }
    // The statement has to be finalized before the close, since sqlite3_close refuses a connection
    // that still has one. Finalizing a null statement does nothing, which covers a failed prepare.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return values;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  // A line counts only when its newline is there; text after the last newline is dropped. Empty
  // output therefore gives no lines, which the filter checks of the history test use.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Each test builds uploads on a board of its own, sends them through kvorn695 with RunUpload, and
// then runs kelvorn with Desk on what the runs left behind. The checks read the host files, the
// DIR entries, the log and the ledger, so they do not depend on the programs' output alone.
class DeskTest : public testing::Test, public BoardRun {
 public:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    if (!ToolsBuilt()) GTEST_SKIP() << "the stand-ins are not built";
    config.UseNoScan = false;
    config.UseVirusBulletin = false;
    config.ChangeSecurity = false;
    // The recheck test computes its expected file points with this same 4; change both together.
    config.FilePointsMagic = 4;
    // Given as KELVORN_CLAMAV_DB, this directory makes the virus scan fail to finish, and the
    // upload is held instead of judged.
    no_signatures_ = bbs.MakeDir("no-signatures");
  }

  std::string Ledger() const { return bbs.Host("KELVORN/KELVORN.DB"); }

  // kelvorn with args in the start directory, with the board's settings.
  ChildResult Desk(const std::vector<std::string>& args, const EnvList& env = {}) {
    EnvList settings = {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                        {"KELVORN_CLAMAV_DB", kBoardSignatures},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")}};
    // The test's own settings follow the defaults, and a test that names KELVORN_CLAMAV_DB again
    // counts on its value being the one in force.
    settings.insert(settings.end(), env.begin(), env.end());
    return RunChild(KELVORN_PATH, args, bbs.root(), bbs.StartDirHost(), settings);
  }

  // A clean upload held for want of signatures: in BAD-CRC, its entry at 0.
  std::string HeldForWantOfSignatures(const std::string& name) {
    CleanZip(name);
    AddDirEntry(name);
    // Read before the run, because the run moves the file out of the area. The caller later
    // compares these bytes with what the desk puts back.
    const std::string bytes = Read("BBS/DL/" + name);
    const ChildResult r = RunUpload(name, {{"KELVORN_CLAMAV_DB", no_signatures_}});
    // Holding an upload is still a completed run with exit status 0, so the status alone does not
    // tell held from clean; the file in BAD-CRC does.
    EXPECT_TRUE(r.exited && r.status == 0) << r.output;
    EXPECT_TRUE(Exists("BAD-CRC/" + name)) << r.output;
    return bytes;
  }

  std::string no_signatures_;
};

// Three runs in a fixed order give three rows, so each outcome can be checked by its line number.
// The scan without signatures comes first, then the clean one, then the infected one.
TEST_F(DeskTest, HistoryShowsAHeldACleanAndAnInfectedRun) {
  HeldForWantOfSignatures("HELD.ZIP");
  CleanZip("GOOD.ZIP", 11);
  AddDirEntry("GOOD.ZIP");
  // These bytes give the digest and size that the ledger row of the clean run is compared with.
  const std::string good = Read("BBS/DL/GOOD.ZIP");
  ASSERT_EQ(RunUpload("GOOD.ZIP").status, 0);
  InfectedZip("BAD.ZIP");
  AddDirEntry("BAD.ZIP");
  RunUpload("BAD.ZIP");
  // The run's exit status is not looked at; the file's arrival in VIRUS is what shows that the
  // infection was found.
  ASSERT_TRUE(Exists("VIRUS/BAD.ZIP"));

  const ChildResult r = Desk({"history", "--json"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> lines = Lines(r.output);
  // An ASSERT, because the lines are indexed below and a shorter output would be read past its
  // end.
  ASSERT_EQ(lines.size(), 3u) << r.output;
  EXPECT_TRUE(Contains(lines[0], "\"file\":\"HELD.ZIP\"")) << lines[0];
  EXPECT_TRUE(Contains(lines[0], "\"outcome\":\"held\"")) << lines[0];
  EXPECT_TRUE(Contains(lines[0], "\"cause\":\"the virus scan of HELD.ZIP did not end")) << lines[0];
  // Four backslashes in the source are two in the output, which is JSON's form of the single one
  // in the DOS path.
  EXPECT_TRUE(Contains(lines[0], "\"now_at\":\"C:\\\\BAD-CRC\\\\HELD.ZIP\"")) << lines[0];
  EXPECT_TRUE(Contains(lines[1], "\"outcome\":\"clean\"")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], "\"sha256\":\"" + services::Sha256Hex(good) + "\"")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], "\"size\":" + std::to_string(good.size()) + ",")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], "\"offered_as\":\"GOOD.ZIP\"")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], "\"user\":2,\"user_name\":\"JOHN\"")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], "\"area\":\"C:\\\\BBS\\\\DL\\\\\"")) << lines[1];
  EXPECT_TRUE(Contains(lines[2], "\"outcome\":\"infected\"")) << lines[2];
  EXPECT_TRUE(Contains(lines[2], "\"now_at\":\"C:\\\\VIRUS\\\\BAD.ZIP\"")) << lines[2];
  EXPECT_TRUE(Contains(lines[2], "\"cause\":\"Kelvorn.Test.EICAR")) << lines[2];
  // For these fields only the presence of the name is checked, not the value.
  for (const char* field : {"\"time\":", "\"node\":", "\"seconds\":", "\"dir_file\":"}) {
    EXPECT_TRUE(Contains(lines[1], field)) << field;
  }

  // The filters, and the same ledger read by the sqlite3 program.
  EXPECT_EQ(Lines(Desk({"history", "--json", "--user", "7"}).output).size(), 0u);
  // The runs are dated 1992-03-05 and the bound is inclusive: the 6th leaves none of them, while
  // the 5th in the next check keeps all three.
  EXPECT_EQ(Lines(Desk({"history", "--since", "1992-03-06"}).output).size(), 0u);
  EXPECT_EQ(Lines(Desk({"history", "--since", "1992-03-05", "--user", "2"}).output).size(), 3u);
  // The sqlite3 program is optional on the test machine. Without it this cross-check is passed
  // over, and the count below still reads the ledger through the library.
  if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
    EXPECT_EQ(HostOutput("sqlite3 '" + Ledger() + "' 'SELECT outcome FROM runs ORDER BY id'"),
              "held\nclean\ninfected\n");
  }
  EXPECT_EQ(Column(Ledger(), "count(*)"), std::vector<std::string>{"3"});
}

TEST_F(DeskTest, AHeldUploadIsListedAndARecheckPutsItBackOnOffer) {
  const std::string bytes = HeldForWantOfSignatures("GAME.ZIP");
  // While an upload is held its DIR entry stays but shows 0 blocks; the recheck further down must
  // give it the real count again.
  ASSERT_EQ(DirEntries().back().second, 0);

  const ChildResult held = Desk({"held"});
  EXPECT_EQ(held.status, 0);
  EXPECT_TRUE(Contains(held.output, "C:\\BAD-CRC\\GAME.ZIP  BadCrcDir")) << held.output;
  EXPECT_TRUE(Contains(held.output, "by JOHN (#2), for C:\\BBS\\DL\\")) << held.output;
  EXPECT_TRUE(Contains(held.output, "held: the virus scan of GAME.ZIP did not end")) << held.output;
  // The known flag shows that the desk hashed the file in BAD-CRC and found it equal to its ledger
  // row.
  const ChildResult json = Desk({"held", "--json"});
  EXPECT_TRUE(Contains(json.output, "\"known\":true,\"outcome\":\"held\"")) << json.output;

  // Still no signatures: it stays held, and the exit status says so.
  ChildResult r = Desk({"recheck", "GAME.ZIP"}, {{"KELVORN_CLAMAV_DB", no_signatures_}});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Exists("BAD-CRC/GAME.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ZIP"));

  // The signatures are back.
  r = Desk({"recheck", "game.zip"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The name was given in lower case above, so this also shows that the desk finds a held file
  // whatever the case typed.
  EXPECT_EQ(Read("BBS/DL/GAME.ZIP"), bytes);
  EXPECT_FALSE(Exists("BAD-CRC/GAME.ZIP"));
  const uint16_t blocks = finishing::BlocksOfSize(int64_t(bytes.size()));
  // The DIR file keeps the name padded to eight characters before the dot, hence the four spaces
  // after GAME.
  EXPECT_EQ(DirEntries().back(), std::make_pair(std::string("GAME    .ZIP"), blocks));
  EXPECT_EQ(finishing::DirFilePoints(bbs.DirRecords("BBS/DL/DIR1").back()),
            finishing::FilePointsOf(blocks, 4));
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "GAME.ZIP" + C(3) + " rechecked by the SysOp: clean, back on offer in " +
                                         C(2) + "C:\\BBS\\DL\\GAME.ZIP"));
  EXPECT_EQ(Read("BBS/GFILES/TRASHCAN.FIL").substr(0, 5), "GAME ");  // as a clean run adds it
  // Nothing of the desk's own work is left in BadCrcDir.
  EXPECT_TRUE(std::filesystem::is_empty(bbs.Host("BAD-CRC")));
  // A recheck adds a row even when the file stays held, so there is one row for the upload and one
  // for each of the two rechecks.
  EXPECT_EQ(Column(Ledger(), "outcome"), (std::vector<std::string>{"held", "rechecked", "rechecked"}));
  // Limiting the query to kind 'desk' leaves out the upload's own row. What remains is 0 for the
  // recheck without signatures and 1 for the one that succeeded.
  EXPECT_EQ(Column(Ledger(), "on_offer", "kind = 'desk'"), (std::vector<std::string>{"0", "1"}));
}

TEST_F(DeskTest, ARecheckOfAnInfectedUploadSendsItToVirusDir) {
  InfectedZip("BAD.ZIP");
  AddDirEntry("BAD.ZIP");
  // Without signatures the infection goes unseen and the file lands in BAD-CRC, which sets up an
  // infected file for the desk to find.
  RunUpload("BAD.ZIP", {{"KELVORN_CLAMAV_DB", no_signatures_}});
  ASSERT_TRUE(Exists("BAD-CRC/BAD.ZIP"));
  // Desk passes the board's real signatures by default, so this second scan is able to recognise
  // the file.
  const ChildResult r = Desk({"recheck", "BAD.ZIP"});
  // Exit status 1 covers each result of a recheck that does not put the file back on offer,
  // infected as well as still held.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Exists("VIRUS/BAD.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/BAD.ZIP"));
  EXPECT_FALSE(Exists("REBOOTED"));
  // The entry is kept with 0 blocks, just as it was while the upload was held.
  EXPECT_EQ(DirEntries().back().second, 0);
  EXPECT_EQ(Column(Ledger(), "now_at", "kind = 'desk'"),
            std::vector<std::string>{"C:\\VIRUS\\BAD.ZIP"});
}

TEST_F(DeskTest, ReleaseAndDiscardActOnlyOnTheFileTheLedgerNames) {
  // ONE.ZIP is entered first, so its DIR entry is record 0, which the checks below address by
  // index.
  const std::string bytes = HeldForWantOfSignatures("ONE.ZIP");
  const std::string two = HeldForWantOfSignatures("TWO.ZIP");

  // A file of the same name in the area: nothing is overwritten.
  bbs.Write("BBS/DL/ONE.ZIP", "another file");
  ChildResult r = Desk({"release", "ONE.ZIP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.output, "is taken")) << r.output;
  // Both files must be unchanged after the refusal: the one in the area and the held one.
  EXPECT_EQ(Read("BBS/DL/ONE.ZIP"), "another file");
  EXPECT_EQ(Read("BAD-CRC/ONE.ZIP"), bytes);
  // With the name free again, the release further down can succeed.
  bbs.Remove("BBS/DL/ONE.ZIP");

  // A held file that is not the one its row names stays where it is.
  bbs.Write("BAD-CRC/TWO.ZIP", "swapped in from the DOS side");
  // The three acts share the rule that size and SHA-256 must match the row, so each must refuse
  // the swapped file and leave its bytes as they are.
  for (const char* act : {"release", "discard", "recheck"}) {
    r = Desk({act, "TWO.ZIP"});
    EXPECT_EQ(r.status, 1) << act;
    EXPECT_TRUE(Contains(r.output, "not the file the ledger names")) << r.output;
    EXPECT_EQ(Read("BAD-CRC/TWO.ZIP"), "swapped in from the DOS side") << act;
  }
  // Names that are no plain DOS name, or not held.
  EXPECT_EQ(Desk({"release", "..\\BBS\\DL\\DIR1"}).status, 1);
  EXPECT_EQ(Desk({"discard", "NOSUCH.ZIP"}).status, 1);
  // Seen from BAD-CRC, the name with the dots leads to this very file, so its survival shows that
  // the name was refused before anything was moved.
  EXPECT_TRUE(Exists("BBS/DL/DIR1"));

  r = Desk({"release", "ONE.ZIP"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The same bytes as before the upload was held: a release moves the file and does not alter it.
  EXPECT_EQ(Read("BBS/DL/ONE.ZIP"), bytes);
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "ONE.ZIP released unchecked by the SysOp"));
  const uint16_t blocks = finishing::BlocksOfSize(int64_t(bytes.size()));
  EXPECT_EQ(DirEntries()[0], std::make_pair(std::string("ONE     .ZIP"), blocks));

  bbs.Write("BAD-CRC/TWO.ZIP", two);  // the held upload itself again
  // Counted after the release, so that the difference below comes from the discard alone.
  const std::size_t entries = DirEntries().size();
  r = Desk({"discard", "TWO.ZIP"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(Exists("BAD-CRC/TWO.ZIP"));
  // A discard takes the DIR record out, where a hold leaves it in place with 0 blocks.
  EXPECT_EQ(DirEntries().size(), entries - 1);
  for (const auto& [name, b] : DirEntries()) EXPECT_NE(name, "TWO     .ZIP");
  EXPECT_EQ(DirEntries()[0].first, "ONE     .ZIP");  // the others kept, in order
}

TEST_F(DeskTest, EightNodesAtOnceAddEightRows) {
  // The uploads and their DIR entries are all made before the first thread starts, so the nodes
  // compete only in what kvorn695 itself does. Each node has a file of its own.
  for (int n = 0; n < 8; ++n) {
    const std::string name = "NODE" + std::to_string(n) + ".ZIP";
    CleanZip(name, 100u + unsigned(n));
    AddDirEntry(name);
  }
  bbs.WriteConfig(config);
  std::vector<std::thread> nodes;
  // Sized in advance, so each thread writes its own element and the vector does not grow while
  // others use it.
  std::vector<ChildResult> results(8);
  for (int n = 0; n < 8; ++n) {
    // As RunUpload runs it, but the settings are written once, before the nodes start.
    nodes.emplace_back([&, n] {
      results[std::size_t(n)] =
          RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", "NODE" + std::to_string(n) + ".ZIP", "DIR1"},
                   bbs.root(), bbs.StartDirHost(),
                   {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                    {"KELVORN_CLAMAV_DB", kBoardSignatures},
                    {"KELVORN_NODE", std::to_string(n + 1)}});
    });
  }
  // The results may be read only after the joins; until then the threads can still be writing
  // them.
  for (std::thread& t : nodes) t.join();
  for (const ChildResult& r : results) EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> node_numbers = Column(Ledger(), "node");
  // Rows are stored in the order the runs finish, which differs from one time to the next. Sorting
  // as text is enough for single digits.
  std::sort(node_numbers.begin(), node_numbers.end());
  EXPECT_EQ(node_numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  // DISTINCT folds the eight equal outcomes into one value, so a single differing run would add a
  // second one and fail the check.
  EXPECT_EQ(Column(Ledger(), "DISTINCT outcome"), std::vector<std::string>{"clean"});
  // A row that could not be written would wait in a PND file, so 0 means that each node's row
  // reached the ledger.
  EXPECT_EQ(HostOutput("ls '" + bbs.StartDirHost() + "' | grep -c PND"), "0\n");
  // Together with the node numbers this rules out both a lost row and a doubled one.
  EXPECT_EQ(Column(Ledger(), "count(*)"), std::vector<std::string>{"8"});
}

TEST_F(DeskTest, ALedgerThatCannotBeWrittenChangesNothingOfTheUploadAndItsRowWaits) {
  // The same upload, run with the ledger off and with one that cannot be
  // written: the same exit, the same file, the same DIR entry.
  struct Outcome {
    int status;
    std::string upload;
    std::vector<finishing::DirRecord> dir;
    std::string output;
  };
  CleanZip("SAME.ZIP");
  const std::string same = Read("BBS/DL/SAME.ZIP");  // the same bytes for both runs
  // Puts the upload, the DIR file and TRASHCAN.FIL back to the same start before each run.
  // Anything left by the first run would otherwise appear as a difference in the second.
  auto run = [&](const EnvList& env) {
    bbs.Write("BBS/DL/SAME.ZIP", same);
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}});
    AddDirEntry("SAME.ZIP");
    // Emptied because a clean run adds the upload's name here.
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    const ChildResult r = RunUpload("SAME.ZIP", env);
    // Gathered before the upload is removed on the next line, since it reads the file from the
    // area.
    Outcome o{r.status, Read("BBS/DL/SAME.ZIP"), bbs.DirRecords("BBS/DL/DIR1"), r.output};
    bbs.Remove("BBS/DL/SAME.ZIP");
    return o;
  };
  const Outcome off = run({{"KELVORN_LEDGER", "off"}, {"KELVORN_QUIET", ""}});
  // The directory does not exist, so the ledger can be neither opened nor created there.
  const std::string nowhere = bbs.Host("no-such-dir/KELVORN.DB");
  const Outcome failing = run({{"KELVORN_LEDGER", nowhere}, {"KELVORN_QUIET", ""}});
  EXPECT_EQ(failing.status, off.status);
  EXPECT_EQ(failing.upload, off.upload);
  // Equal sizes are required first, because the loop indexes both lists by the length of one.
  ASSERT_EQ(failing.dir.size(), off.dir.size());
  // Compares the raw record bytes, which also catches a difference in a field that no other check
  // reads.
  for (std::size_t i = 0; i < off.dir.size(); ++i) EXPECT_EQ(failing.dir[i].bytes, off.dir[i].bytes);
  EXPECT_TRUE(Contains(failing.output, "kvorn695: the upload ledger " + nowhere + " cannot be written"))
      << failing.output;
  EXPECT_FALSE(Contains(off.output, "ledger"));
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "Upload ledger: the upload ledger " + nowhere));
  // The trouble with the ledger is logged, yet the run's closing verdict stays that of a clean
  // run.
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");

  // The row waits beside the journal; the next run with a ledger writes it.
  EXPECT_EQ(HostOutput("ls '" + bbs.StartDirHost() + "' | grep -c '^KVL.....\\.PND$'"), "1\n");
  CleanZip("NEXT.ZIP", 3);
  AddDirEntry("NEXT.ZIP");
  ASSERT_EQ(RunUpload("NEXT.ZIP").status, 0);
  // SAME.ZIP was run twice but has one row: the run with the ledger off left nothing to write. Its
  // row comes first because the waiting one is stored before that of the run now writing.
  EXPECT_EQ(Column(Ledger(), "file"), (std::vector<std::string>{"SAME.ZIP", "NEXT.ZIP"}));
  // The waiting file is gone once its row is in the ledger, so a later run cannot add it a second
  // time.
  EXPECT_EQ(HostOutput("ls '" + bbs.StartDirHost() + "' | grep -c PND"), "0\n");
}

TEST_F(DeskTest, StatsCountTheWeeksTheUploadersAndTheAreas) {
  CleanZip("A.ZIP");
  AddDirEntry("A.ZIP");
  RunUpload("A.ZIP");
  // A second outcome in the same week, so the row below must count two uploads, one clean and one
  // held.
  HeldForWantOfSignatures("B.ZIP");
  const ChildResult r = Desk({"stats"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The runs of Thursday 1992-03-05 are counted under the Monday before it, as WeekOf gives it.
  EXPECT_TRUE(Contains(r.output, "1992-03-02      2      1        0       0      1      0")) << r.output;
  EXPECT_TRUE(Contains(r.output, "       2  JOHN (#2)")) << r.output;
  EXPECT_TRUE(Contains(r.output, "       2  C:\\BBS\\DL\\")) << r.output;
  // The figures have been checked by now; only the picture needs gnuplot, so the skip leaves out
  // just that part.
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox): no picture drawn";
  }
  const std::string png = bbs.Host("weeks.png");
  EXPECT_EQ(Desk({"stats", "--png", png}).status, 0);
  // Bytes 1 to 3 of a PNG file spell its name; byte 0 is not a letter.
  EXPECT_EQ(Read("weeks.png").substr(1, 3), "PNG");
}

// A plain TEST without the fixture: the command line is judged before the board is loaded, so no
// board is needed.
TEST(DeskCommandLine, WrongCommandLinesAreRefusedWithTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"nothing"}, {"recheck"}, {"release", "A.ZIP", "B.ZIP"}, {"held", "A.ZIP"},
           {"history", "--since", "yesterday"}, {"history", "--user", "x"}, {"stats", "--json"}}) {
    const ChildResult r = RunChild(KELVORN_PATH, args, "/", "/");
    // Status 2 and not 1 shows that the refusal came from the command line, since "/" is no start
    // directory and loading the board there would give 1.
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(Contains(r.output, "Usage: kelvorn held")) << r.output;
  }
  EXPECT_EQ(RunChild(KELVORN_PATH, {"--version"}, "/", "/").output, "kelvorn (Kelvorn) 6.95\n");
  EXPECT_EQ(RunChild(KELVORN_PATH, {"--help"}, "/", "/").status, 0);
}

}  // namespace
}  // namespace kelvorn_test
