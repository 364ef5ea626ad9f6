#include "demo/views.h"

#include <gtest/gtest.h>

#include "common/pstring.h"
#include "finishing/dir_record.h"
#include "services/sysop_notices.h"
#include "services/tag_files.h"

namespace demo {
namespace {

TEST(LogViewTest, ColourCodesBecomeColoursOrVanish) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string plain;
    std::string ansi;
  };
  const Case cases[] = {
      {"code and text", "\x03" "2  Filename: FOO.ZIP\r\n", "  Filename: FOO.ZIP\n",
       "\x1b[0;93m  Filename: FOO.ZIP\x1b[0m\n"},
      {"two codes", "\x03" "3  No \x03" "2Virus\r\n", "  No Virus\n",
       "\x1b[0;95m  No \x1b[0;93mVirus\x1b[0m\n"},
      {"white on blue keeps its background", "\x03" "4X\r\n", "X\n", "\x1b[0;97;44mX\x1b[0m\n"},
      {"no code: no colour at all", "plain line\r\n", "plain line\n", "plain line\n"},
      {"03 without a digit is a character", "a\x03z\r\n", "a\u2665z\n", "a\u2665z\n"},
      {"a code at the very end", "end\x03", "end\u2665\n", "end\u2665\n"},
      {"bells and the 10 hex line", "\x07\x07go\r\n\x10\r\n", "\u2022\u2022go\n\u25ba\n",
       "\u2022\u2022go\n\u25ba\n"},
      {"code page 437 letters", "Mot\x94rhead\r\n", "Mot\u00f6rhead\n", "Mot\u00f6rhead\n"},
      {"bare LF lines and a last line without end", "one\ntwo", "one\ntwo\n", "one\ntwo\n"},
      {"end-of-file mark ends the text", "kept\r\n\x1agone\r\n", "kept\n", "kept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogView(c.bytes, Look::kPlain), c.plain);
    EXPECT_EQ(LogView(c.bytes, Look::kAnsi), c.ansi);
  }
}

TEST(CallerViewTest, ShowsWhatTheCallerSawInPrintableForm) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string plain;
    std::string ansi;
  };
  const Case cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", "one\ntwo\n", "one\ntwo\n"},
      {"colours kept or dropped", "\x1b[1;31mRed\x1b[0m\r\n", "Red\n",
       "\x1b[1;31mRed\x1b[0m\x1b[0m\n"},
      {"the ANSI probe is named", "\x1b[6nX", "<ESC>[6nX\n", "<ESC>[6nX\n"},
      {"a clear screen is named, not done", "\x1b[2J", "<ESC>[2J\n", "<ESC>[2J\n"},
      {"a lone ESC", "\x1bZ", "<ESC>Z\n", "<ESC>Z\n"},
      {"lone CR, bell and DEL", "\rATM0H1\r\x07\x7f", "<CR>ATM0H1<CR><BEL><DEL>\n",
       "<CR>ATM0H1<CR><BEL><DEL>\n"},
      {"box drawing", "\xc9\xcd\xbb\r\n", "\u2554\u2550\u2557\n", "\u2554\u2550\u2557\n"},
      {"an unfinished sequence at the end", "\x1b[1;3", "<ESC>[1;3\n", "<ESC>[1;3\n"},
      {"nothing", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallerView(c.bytes, Look::kPlain), c.plain);
    EXPECT_EQ(CallerView(c.bytes, Look::kAnsi), c.ansi);
  }
}

std::string DirRecordOf(std::string_view name, std::string_view description, uint16_t blocks,
                        uint8_t points) {
  finishing::DirRecord r;
  finishing::SetDirFileName(r, name);
  common::WritePString(r.bytes, finishing::dir_field::kDescription, description);
  finishing::SetDirBlocks(r, blocks);
  finishing::SetDirFilePoints(r, points);
  return std::string(r.bytes.begin(), r.bytes.end());
}

TEST(DirTableTest, ListsEveryEntryFromRecordOne) {
  const std::string bytes = DirRecordOf("HEADER  .XXX", "never an entry", 9, 9) +
                            DirRecordOf("FROGGER .ZIP", "Frogger", 5, 0) +
                            DirRecordOf("SUNSET  .GIF", "Sunset", 300, 44);
  const std::string table = DirTable(bytes);
  EXPECT_EQ(table.find("HEADER"), std::string::npos);
  EXPECT_NE(table.find("  1  FROGGER .ZIP       5       0  Frogger\n"), std::string::npos);
  EXPECT_NE(table.find("  2  SUNSET  .GIF     300      44  Sunset\n"), std::string::npos);
  EXPECT_NE(DirTable(bytes + "xy").find("part record"), std::string::npos);
}

TEST(UserTableTest, ShowsEachUserWithHisLevels) {
  services::UserRecord empty, user;
  common::WritePString(user.bytes, services::user_field::kHandle, "CYBER PUNK");
  common::WriteWord(user.bytes, services::user_field::kUserNumber, 1);
  services::SetUserLevels(&user, 1, 2);
  const std::string table = UserTable(std::string(empty.bytes.begin(), empty.bytes.end()) +
                                      std::string(user.bytes.begin(), user.bytes.end()));
  EXPECT_EQ(table, "  #  Handle            SL  DSL\n  1  CYBER PUNK         1    2\n");
}

TEST(ShortMessagesViewTest, NamesTheUserOfEachMessage) {
  services::ShortMessageRecord a = services::MakeShortMessage(1, "\x03" "2On Monday");
  services::ShortMessageRecord b = services::MakeShortMessage(7, "second");
  const std::string bytes = std::string(a.bytes.begin(), a.bytes.end()) +
                            std::string(b.bytes.begin(), b.bytes.end());
  EXPECT_EQ(ShortMessagesView(bytes, Look::kPlain),
            "  for user 1: On Monday\n  for user 7: second\n");
}

std::string Frame(char fill, uint8_t attr) {
  std::string frame;
  for (int i = 0; i < 2000; ++i) {
    frame += fill;
    frame += static_cast<char>(attr);
  }
  return frame;
}

void Put(std::string& frame, int col, int row, std::string_view text, uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = (static_cast<std::size_t>(row) * 80 + col + i) * 2;
    frame[at] = text[i];
    frame[at + 1] = static_cast<char>(attr);
  }
}

TEST(FrameViewTest, PlainFrameIsTheTextOfEachRow) {
  std::string frame = Frame(' ', 0x07);
  Put(frame, 3, 0, "KvornExitCode=0", 0x0F);
  Put(frame, 0, 24, "\xc8\xcd\xbc", 0x1F);
  const std::string view = FrameView(frame, Look::kPlain);
  EXPECT_EQ(view.substr(0, view.find('\n')), "   KvornExitCode=0");
  EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 25);
  EXPECT_NE(view.find("\n\u255a\u2550\u255d\n"), std::string::npos);
}

TEST(FrameViewTest, AnsiFrameSetsAColourOnlyWhereItChanges) {
  std::string frame = Frame(' ', 0x07);
  Put(frame, 0, 0, "AB", 0x1E);
  const std::string view = FrameView(frame, Look::kAnsi);
  const std::string first_row = view.substr(0, view.find('\n'));
  EXPECT_EQ(first_row.substr(0, 13), "\x1b[0;93;44mAB\x1b");
  // One change to yellow on blue, one back to grey, the reset at the end.
  EXPECT_EQ(std::count(first_row.begin(), first_row.end(), '\x1b'), 3);
}

TEST(LastDrawnFrameTest, TakesTheLastFrameThatShowsAnything) {
  std::string drawn = Frame(' ', 0x07);
  Put(drawn, 10, 10, "status", 0x07);
  const std::string blank = Frame(' ', 0x07);
  EXPECT_EQ(LastDrawnFrame(blank + drawn + blank + blank), drawn);
  EXPECT_EQ(LastDrawnFrame(blank + blank), "");
  EXPECT_EQ(LastDrawnFrame(""), "");
  EXPECT_EQ(LastDrawnFrame(drawn + "partial frame"), drawn);
}

}  // namespace
}  // namespace demo
