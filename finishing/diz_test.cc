/*
 * Checks the cleaning of description text on byte strings alone, then the taking and filling on
 * files put into a work directory through the run fixture. The taken description is shared by the
 * whole process, so the fixture resets it around each test. Within a test the state carries on
 * from one take to the next, and the order of the steps matters.
 */
#include "finishing/diz.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "finishing/dir_record.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::MakeDirRecord;

TEST(DizDescriptionTest, TextIsCleanedTrimmedJoinedAndCut) {
  struct Case {
    const char* what;
    std::string raw;
    std::size_t room;
    std::string description;
  };
  // The NUL case gives its length, 9, since a plain literal would end at the NUL. The two-byte
  // escape is split into two literals because c and B are hex digits and would be read as part of
  // \x1b.
  const Case cases[] = {
      {"lines trimmed, blank ones left out", "  One  \r\n\r\n   \r\nTwo\r\n", 75, "One Two"},
      {"LF alone ends a line too", "One\nTwo\n", 75, "One Two"},
      {"inner blanks stay", "A  B\r\n", 75, "A  B"},
      {"ANSI colour and cursor sequences", "\x1b[1;33mGold\x1b[0m \x1b[2J\x1b[10;20HX", 75,
       "Gold X"},
      {"a two-byte escape", "A\x1b" "cB", 75, "AB"},
      {"an escape cut off at the end", "A\x1b[1;3", 75, "A"},
      {"control bytes removed, tabs as blanks",
       "Play\x07 the game of the year\x08s with\ttwo players\x7f now", 75,
       "Play the game of the years with two players now"},
      {"code page 437 kept", "\xb0\xb1\xb2 \xc9\xcd\xbb \x9b", 75, "\xb0\xb1\xb2 \xc9\xcd\xbb \x9b"},
      {"ends at the end-of-file mark", "Shown\r\n\x1aHidden\r\n", 75, "Shown"},
      {"cut to the room, no blank at its end", "Twelve chars and more", 13, "Twelve chars"},
      {"no text at all", "\r\n \r\n", 75, ""},
      {"a NUL byte: not text", std::string("Text\0more", 9), 75, ""},
      {"mostly control bytes: not text", "\x01\x02\x03\x04\x05\x06 ABCDEFGHIJ", 75, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DizDescription(c.raw, c.room), c.description) << c.what;
  }
}

class TakeDizTest : public services::RunTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the directory is made through the fixture's bbs.
    services::RunTest::SetUp();
    ResetDiz();
    bbs.MakeDir("BBS/DL/$VSCAN$");
  }
  void TearDown() override {
    // The environment outlives a test, so a value left set would change the takes of later ones.
    unsetenv("KELVORN_DIZ");
    ResetDiz();
    services::RunTest::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) {
    bbs.Write("BBS/DL/$VSCAN$/" + name, bytes);
  }
  std::string Take() {
    TakeDiz("C:\\BBS\\DL\\$VSCAN$");
    // The source tells whether anything was taken; joined to the text, it lets one comparison
    // check both the file chosen and its content.
    return DizSource().empty() ? "" : DizSource() + ": " + DizText();
  }
};

TEST_F(TakeDizTest, TheFirstUsableDescriptionFileIsTaken) {
  EXPECT_EQ(Take(), "");
  Put("DESC.SDI", "From the SDI\r\n");
  EXPECT_EQ(Take(), "DESC.SDI: From the SDI");
  Put("FILE_ID.DIZ", "From the DIZ\r\n");
  // Both files stay in place from here on, so this also shows that the DIZ is preferred and that a
  // new take replaces the old one.
  EXPECT_EQ(Take(), "FILE_ID.DIZ: From the DIZ");
  // One that is no text, or too large, gives way to the other.
  Put("FILE_ID.DIZ", std::string("MZ\0\0\x90", 5));
  EXPECT_EQ(Take(), "DESC.SDI: From the SDI");
  // One byte over the limit (4097) is refused; exactly 4096 is still read, and its single long
  // line is then cut to the 75 characters of the field.
  Put("FILE_ID.DIZ", std::string(kLargestDiz + 1, 'A'));
  EXPECT_EQ(Take(), "DESC.SDI: From the SDI");
  Put("FILE_ID.DIZ", std::string(kLargestDiz, 'A'));
  EXPECT_EQ(Take(), "FILE_ID.DIZ: " + std::string(75, 'A'));
}

TEST_F(TakeDizTest, ALinkIsNeverFollowed) {
  bbs.Write("secret.txt", "The SysOp's password\r\n");
  // The link's target holds usable text, so the empty result can only come from the link being
  // passed over.
  std::filesystem::create_symlink(bbs.Host("secret.txt"), bbs.Host("BBS/DL/$VSCAN$/FILE_ID.DIZ"));
  EXPECT_EQ(Take(), "");
}

TEST_F(TakeDizTest, OffTakesNothing) {
  Put("FILE_ID.DIZ", "A game\r\n");
  setenv("KELVORN_DIZ", "off", 1);
  EXPECT_EQ(Take(), "");
  // The same file is taken once the variable changes, as the setting is read again at each take.
  setenv("KELVORN_DIZ", "blank", 1);
  EXPECT_EQ(Take(), "FILE_ID.DIZ: A game");
}

TEST_F(TakeDizTest, OnlyABlankDescriptionOfACleanUploadIsFilled) {
  Put("FILE_ID.DIZ", "A game\r\n");
  EXPECT_EQ(Take(), "FILE_ID.DIZ: A game");
  DirRecord blank = MakeDirRecord({"FOO     .ZIP", "   ", 9, 3, 0x5A});
  EXPECT_FALSE(FillBlankDescription(blank));  // not yet found clean
  AllowDizDescription();
  DirRecord typed = MakeDirRecord({"FOO     .ZIP", "Typed", 9, 3, 0x5A});
  const DirRecord typed_before = typed;
  EXPECT_FALSE(FillBlankDescription(typed));
  EXPECT_EQ(typed.bytes, typed_before.bytes);

  // The refused fill above left this record blank, so it can be used again now that the permission
  // is given.
  const DirRecord blank_before = blank;
  ASSERT_TRUE(FillBlankDescription(blank));
  EXPECT_EQ(DirDescription(blank), "A game");
  for (std::size_t i = 0; i < kDirRecordSize; ++i) {
    // The length byte and the characters of the text; nothing else.
    if (i >= dir_field::kDescription.offset && i <= dir_field::kDescription.offset + 6) continue;
    EXPECT_EQ(blank.bytes[i], blank_before.bytes[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace finishing
