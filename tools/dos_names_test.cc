#include "tools/dos_names.h"

#include <set>

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(DosNamesTest, MembersGetValidUpperCaseEightThreeNames) {
  struct Case {
    std::string_view member;
    std::string_view dos;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"readme.txt", "README.TXT"},
      {"A/B/C.TXT", "C.TXT"},
      {"..\\..\\WIN\\X.EXE", "X.EXE"},
      {"../X", "X"},
      {"/TMP/X", "X"},
      {"my File name.txt", "MY_FILE_.TXT"},
      {"verylongfilename.html", "VERYLONG.HTM"},
      {"archive.tar.gz", "ARCHIVE_.GZ"},
      {"a+b=c;d,e[1].doc", "A_B_C_D_.DOC"},
      {"caf\xc3\xa9.txt", "CAF_.TXT"},
      {"tab\there", "TAB_HERE"},
      {".profile", "_.PRO"},
      {"name.", "NAME"},
      {"..", "_"},
      {"", "_"},
      {"dir/", "_"},
      {"$VSCAN$!.{x}", "$VSCAN$!.{X}"},
      {"con.txt", "CON_.TXT"},
      {"NUL", "NUL_"},
      {"com1.zip", "COM1_.ZIP"},
      {"clock$", "CLOCK$_"},
      {"CONFIG.SYS", "CONFIG.SYS"},
      {"COM10.TXT", "COM10.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDosName(c.member), c.dos) << c.member;
}

TEST(DosNamesTest, ATakenNameGetsAUniqueOneThatKeepsItsExtension) {
  DosNameSet taken;
  for (const char* name : {"INNER.ZIP", "INNER~1.ZIP", "LONGNAME.ARJ", "X", "A~1"}) taken.Take(name);
  EXPECT_EQ(taken.Claim("FREE.TXT"), "FREE.TXT");
  EXPECT_EQ(taken.Claim("FREE.TXT"), "FREE~1.TXT");
  EXPECT_EQ(taken.Claim("INNER.ZIP"), "INNER~2.ZIP");
  EXPECT_EQ(taken.Claim("LONGNAME.ARJ"), "LONGNA~1.ARJ");
  EXPECT_EQ(taken.Claim("X"), "X~1");
  EXPECT_TRUE(taken.Taken("X~1"));
  std::set<std::string> many;
  for (int i = 0; i < 12; ++i) many.insert(taken.Claim("LONGNAME.ARJ"));
  EXPECT_EQ(many.size(), 12u);
  EXPECT_TRUE(many.count("LONGNA~9.ARJ"));
  EXPECT_TRUE(many.count("LONGN~10.ARJ"));
  EXPECT_TRUE(many.count("LONGN~13.ARJ"));  // ~1 was claimed before
  for (const std::string& name : many) EXPECT_LE(name.find('.'), 8u) << name;
  // A name made by an earlier claim is passed over when its own base is asked for.
  EXPECT_EQ(taken.Claim("INNER~2.ZIP"), "INNER~~1.ZIP");
}

// A member left out after its name was claimed (its data was damaged) gives
// the name back: the next member of that name gets what it would have had.
TEST(DosNamesTest, AnUndoneClaimLeavesTheNamesAsIfItWereNeverMade) {
  DosNameSet taken;
  taken.Take("A.TXT");
  const struct {
    const char* asked;
    const char* first;  // claimed, then undone
  } cases[] = {{"B.TXT", "B.TXT"}, {"A.TXT", "A~1.TXT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(taken.Claim(c.asked), c.first);
    taken.UndoLastClaim();
    EXPECT_FALSE(taken.Taken(c.first));
    EXPECT_EQ(taken.Claim(c.asked), c.first);
  }
  EXPECT_EQ(taken.Claim("A.TXT"), "A~2.TXT");
}

}  // namespace
}  // namespace tools
