// kelvcfg's title, menus and closing screen as the SysOp sees them, read
// back from the frames the program leaves, and the keys of the menus.
#include <gtest/gtest.h>

#include "common/pstring.h"
#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

// Each test puts a data file in a temporary BBS, runs kelvcfg as a child with typed keys, and once
// it has ended checks the frames it dumped or the data file it saved. With the data file in place
// the run begins at the title, so the first key answers that. The record names "Old SysOp" while
// the BBS's STATUS.DAT names "Test SysOp", so the latter on a screen or in the saved file shows
// that STATUS.DAT was read.
std::string ExistingDataFile(std::string_view version = "Kelvorn Version 6.95") {
  return InstalledDataFile(version, "Old SysOp");
}

// Every cell of rows first to last holds attr.
void ExpectRowsInAttr(const Frame& frame, int first, int last, uint8_t attr) {
  // Rows and columns count from 1, as in Frame. A failing ASSERT leaves only this helper, at the
  // first wrong cell; the calling test goes on.
  for (int y = first; y <= last; ++y) {
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(frame.Attr(x, y), attr) << x << "," << y;
  }
}

TEST(ScreensTest, TitleMenusAndClosingScreenAsTheSysOpSeesThem) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", ExistingDataFile());
  // Enter leaves the title, the next two switch to the options menu and back, and Esc ends the
  // program from the main menu.
  ChildResult r = RunKelvcfg(bbs, {"\r", "\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  // An ASSERT, since the indexes up to frames[5] below rely on it.
  ASSERT_EQ(frames.size(), 6u);  // start, title, main, options, main, closing

  const Frame& title = frames[1];
  ExpectRowsInAttr(title, 1, 25, 0x1E);  // yellow on blue
  for (int y = 1; y <= 7; ++y) EXPECT_EQ(title.Line(y), "") << y;
  for (int y = 8; y <= 14; ++y) EXPECT_NE(title.Line(y), "") << y;  // the logo
  const std::string logo_end = title.Line(14);
  // The 27 characters are six blanks and the 21 of the version text; whatever the logo draws
  // before them is left open.
  EXPECT_EQ(logo_end.substr(logo_end.size() - 27), "      Version 6.95 Standard");
  EXPECT_EQ(title.Line(15), "");
  // Frames hold raw code page 437 bytes, where C4 is the horizontal line, not UTF-8.
  EXPECT_EQ(title.Line(16), "  " + std::string(75, '\xC4'));
  EXPECT_EQ(title.Line(17), "  " + std::string(75, '\xC4'));
  for (int y = 18; y <= 23; ++y) EXPECT_EQ(title.Line(y), "") << y;
  EXPECT_EQ(title.Line(24), "<Hit Enter>");

  const Frame& main = frames[2];
  EXPECT_EQ(main.Line(2), "Kelvorn Version 6.95 Config Creator \"Main Menu\"");
  EXPECT_EQ(main.Line(4), "\"Kelvorn Test BBS\" Running T.A.G. v2.6d in Single-Node");
  EXPECT_EQ(main.Line(7), "[1] SysOp Name                : Test SysOp");  // from STATUS.DAT
  EXPECT_EQ(main.Line(17), "Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.");
  ExpectRowsInAttr(main, 1, 16, 0x0F);
  EXPECT_EQ(main.Attr(1, 17), 0x0E);

  const Frame& options = frames[3];
  EXPECT_EQ(options.Line(2), "Kelvorn Version 6.95 Config Creator \"Options Menu\"");
  EXPECT_EQ(options.Line(13), "[0] File Points Calculator  : File Points Are DISABLED]");
  EXPECT_EQ(options.Line(22), "Enter Selection [?] to Change, [ENTER]=Main Menu");
  EXPECT_EQ(options.Attr(1, 22), 0x03);
  EXPECT_EQ(frames[4].Line(2), "Kelvorn Version 6.95 Config Creator \"Main Menu\"");

  const Frame& closing = frames[5];
  ExpectRowsInAttr(closing, 1, 25, 0x1E);
  for (int y = 1; y <= 25; ++y) {
    EXPECT_EQ(closing.Line(y), y == 12 ? "                      Thank You for using Kelvorn v6.95" : "")
        << y;
  }
}

TEST(ScreensTest, TheMainMenuShowsAMultiNodeBbs) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", ExistingDataFile());
  // Replaces the STATUS.DAT that SetupBbs wrote, so it must come before the run.
  bbs.WriteStatus({.tag_version = "2.7", .multi_node = 1});
  ChildResult r = RunKelvcfg(bbs, {"\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[2].Line(4), "\"Kelvorn Test BBS\" Running T.A.G. v2.7 in Multi-Node");
}

TEST(ScreensTest, KeysWithoutAnEntryRedrawAndEnterSwitchesMenus) {
  SetupBbs bbs;
  // An older version text, so that the saved file shows whether it was brought up to 6.95.
  const std::string old = ExistingDataFile("Kelvorn Version 6.93");
  bbs.Write("KELVORN/KVORN695.DAT", old);
  // Z has no entry; Esc has none in the options menu; a small d there opens
  // the KV-TRASH.DEL question.
  ChildResult r =
      RunKelvcfg(bbs, {"\r", "Z", "\r", std::string(kEsc), "d", "n", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  std::vector<std::string> titles;
  // Skips the start and title frames.
  for (std::size_t i = 2; i < frames.size(); ++i) titles.push_back(frames[i].Line(2));
  const std::string main = "Kelvorn Version 6.95 Config Creator \"Main Menu\"";
  const std::string options = "Kelvorn Version 6.95 Config Creator \"Options Menu\"";
  const std::string question = "            \xB3 [[>> Kelvorn Version 6.95 Setup Utility!  <<]] \xB3";
  // One frame for each key: Enter main, Z main, Enter options, Esc options, d question, n options,
  // Enter main, Esc closing, whose row 2 is blank.
  EXPECT_EQ(titles, (std::vector<std::string>{main, main, options, options, question, options, main, ""}));
  // Leaving saves, also when nothing was changed: the version text and the
  // SysOp name from STATUS.DAT.
  std::string expected = old;
  // The span views the string's own storage, so the writes below change expected in place.
  auto bytes = std::span(reinterpret_cast<uint8_t*>(expected.data()), expected.size());
  common::WritePString(bytes, common::config_field::kVersionText, "Kelvorn Version 6.95");
  common::WritePString(bytes, common::config_field::kSysOpName, "Test SysOp");
  // Comparing the whole file also proves that no other byte changed.
  EXPECT_EQ(bbs.DataFile(), expected);
}

TEST(ScreensTest, MainMenuKeysOpenTheNameAndDirectoryScreens) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", ExistingDataFile());
  // More erase keys than either prefilled text is long: "Test SysOp" has 10 characters, "C:\BBS"
  // 6.
  const std::string erase(20, '\x7f');
  // Each field takes its text with Enter and then a confirmation, given once as Enter and once as
  // y.
  ChildResult r = RunKelvcfg(bbs, {"\r", "1", erase + "New SysOp\r", "\r", "3", erase + "c:\\newbbs\\\r",
                                   "y", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string saved = bbs.DataFile();
  auto text = [&saved](common::TextField field) { return FieldText(saved, field); };
  EXPECT_EQ(text(common::config_field::kSysOpName), "New SysOp");
  // The path was typed in small letters with a final backslash; it is stored in capitals without
  // it.
  EXPECT_EQ(text(common::config_field::kBbsPath), "C:\\NEWBBS");
  // A new BBS directory leaves the GFILES directory as it was.
  EXPECT_EQ(text(common::config_field::kGfilesPath), "C:\\BBS\\GFILES\\");
  const std::vector<Frame> frames = bbs.Frames();
  // The name was changed first, so the first menu with the new path must show both. FindFrame
  // gives -1 when there is none, hence the check before indexing.
  const int menu = FindFrame(frames, 8, "[3] Path to your BBS          : C:\\NEWBBS");
  ASSERT_GE(menu, 0);
  EXPECT_EQ(frames[menu].Line(7), "[1] SysOp Name                : New SysOp");
}

}  // namespace
}  // namespace setup_test
