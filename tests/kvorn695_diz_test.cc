// kvorn695 fills a blank DIR description from the FILE_ID.DIZ (or DESC.SDI)
// of a clean archive packed by the real zip and arj; a typed description is
// kept. The DIR record is compared byte for byte with that of the same run
// without descriptions from archives.
#include <string>
#include <vector>

#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

// Colours, bold, a cursor move, code page 437 shading, a tab, blank lines.
const std::string kAnsiDiz =
    "\x1b[1;33m  GAME v1.0 \x1b[0m\xb0\xb1\xb2\r\n"
    "\r\n"
    "\x1b[5C  A fine\tgame  \x1b[2J\r\n"
    "   for two players\x07 \r\n";
const std::string kDescription = "GAME v1.0 \xb0\xb1\xb2 A fine game for two players";

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

struct Board : BoardRun {
  // An upload name packed by tool with members, its DIR entry (description
  // as given) added, run with env (ending with status); its DIR record after
  // the run.
  finishing::DirRecord RunWith(const std::string& tool, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& members,
                               const std::string& description, const EnvList& env,
                               int status = 0) {
    Pack(tool, "BBS/DL/" + name, members);
    std::string bytes = Read("BBS/DL/DIR1");
    const finishing::DirRecord entry =
        MakeDirRecord({finishing::PadDirName(name), description, 9, 0, 0x5A});
    bytes.append(entry.bytes.begin(), entry.bytes.end());
    bbs.Write("BBS/DL/DIR1", bytes);
    const ChildResult r = RunUpload(name, env);
    EXPECT_TRUE(r.exited && r.status == status) << r.output;
    const std::vector<finishing::DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
    return records.size() > 1 ? records[1] : finishing::DirRecord{};
  }
};

TEST(DizRun, ABlankDescriptionIsFilledWithoutItsAnsiCodesAndNothingElseChanges) {
  struct Case {
    std::string tool, name, diz_name, blank;
  };
  const std::vector<Case> cases = {
      {"zip -j -q", "GAME.ZIP", "FILE_ID.DIZ", ""},
      {"zip -j -q", "GAME.ZIP", "FILE_ID.DIZ", "     "},
      {"arj a -y", "GAME.ARJ", "DESC.SDI", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.diz_name);
    const std::vector<std::pair<std::string, std::string>> members = {
        {c.diz_name, kAnsiDiz}, {"GAME.EXE", NoiseBytes(5000, 3)}};
    Board filled;
    if (!filled.ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    const finishing::DirRecord with = filled.RunWith(c.tool, c.name, members, c.blank, {});
    Board plain;
    const finishing::DirRecord without =
        plain.RunWith(c.tool, c.name, members, c.blank, {{"KELVORN_DIZ", "off"}});

    EXPECT_EQ(finishing::DirDescription(with), kDescription);
    EXPECT_EQ(finishing::DirDescription(without), c.blank);
    finishing::DirRecord expected = without;
    finishing::SetDirDescription(expected, kDescription);
    EXPECT_EQ(with.bytes, expected.bytes);
    EXPECT_GT(finishing::DirBlocks(with), 0);
    EXPECT_TRUE(HasLine(filled.bbs.LogLines(), "  File Desc from " + c.diz_name + ":"));
    EXPECT_FALSE(HasLine(plain.bbs.LogLines(), "  File Desc from "));
  }
}

TEST(DizRun, ATypedDescriptionIsKept) {
  Board board;
  if (!board.ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
  const finishing::DirRecord record =
      board.RunWith("zip -j -q", "GAME.ZIP", {{"FILE_ID.DIZ", kAnsiDiz}, {"GAME.EXE", "MZ game"}},
                    "Typed by the uploader", {});
  EXPECT_EQ(finishing::DirDescription(record), "Typed by the uploader");
  EXPECT_FALSE(HasLine(board.bbs.LogLines(), "  File Desc from "));
}

// An infected upload is no clean archive: its description file is not used.
TEST(DizRun, AnInfectedUploadsDescriptionFileIsNotUsed) {
  Board board;
  if (!board.ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
  const finishing::DirRecord record = board.RunWith(
      "zip -j -q", "GAME.ZIP", {{"FILE_ID.DIZ", kAnsiDiz}, {"EICAR.COM", kEicarText}}, "", {}, 24);
  EXPECT_EQ(finishing::DirDescription(record), "");
}

}  // namespace
}  // namespace kelvorn_test
