// Names the host tools cannot open, and forms of an archive that a host
// tool cannot read, through the stand-ins as kvorn695 runs them.

#include "tools/tool_paths.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "tools/exit_codes.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

// "ÄÖ" in code page 437: a good DOS name, and no UTF-8.
const std::string kDosLetters = "\x8e\x99";

class ToolPathTest : public StandInTest {
 protected:
  // C:\DL\<name> made by the real tool of the format from two files (under
  // a plain name: jlha cannot write to one that is not UTF-8).
  void MakeArchive(const std::vector<std::string>& tool, const std::string& name) {
    Write("SRC/README.TXT", SampleText(4000, 5));
    Write("SRC/GAME.EXE", SampleText(9000, 6));
    MakeDir("DL");
    const std::string plain = C("DL/MADE" + name.substr(name.rfind('.')));
    std::vector<std::string> argv = tool;
    argv.push_back(plain);
    argv.insert(argv.end(), {"README.TXT", "GAME.EXE"});
    ASSERT_TRUE(Tool(argv, C("SRC"))) << name;
    ASSERT_TRUE(Tool({"mv", plain, C("DL/" + name)}));
  }
};

TEST_F(ToolPathTest, APlainPathIsKeptAndAnyOtherNamesTheOpenFile) {
  const std::string plain = Write("PLAIN.ZIP", "x");
  EXPECT_EQ(ToolPath(plain), plain);
  const std::string odd = Write(kDosLetters + ".ZIP", "the very file");
  const std::string path = ToolPath(odd);
  EXPECT_EQ(path.rfind("/proc/", 0), 0u) << path;
  EXPECT_TRUE(IsPlainAscii(path));
  std::string through;
  ASSERT_TRUE(Tool({"cat", path}, "", &through));
  EXPECT_EQ(through, "the very file");
  EXPECT_EQ(ToolPath(odd), path);  // one descriptor per file
  // A link is never opened through; the tool meets it as it is.
  const std::string link = C(kDosLetters + "L.ZIP");
  ASSERT_TRUE(Tool({"ln", "-s", odd, link}));
  EXPECT_EQ(ToolPath(link), link);
  EXPECT_FALSE(IsPlainAscii("A\tB"));
}

// Every format is tested and extracted under a name in code page 437.
TEST_F(ToolPathTest, DosNamesInCodePage437AreTestedAndExtractedInEveryFormat) {
  struct Case {
    std::vector<std::string> tool;
    std::string extension;
    std::string test;  // the stand-in and its switch, as kvorn695 runs them
    std::string extract;
    std::string target_end;
  } cases[] = {
      {{"zip", "-q"}, ".ZIP", "PKUNZIP.EXE -t ", "Pkunzip.exe -O ", ""},
      {{"arj", "a", "-e", "-y"}, ".ARJ", "ARJ.EXE t ", "ARJ.EXE e -y ", "\\"},
      {{"jlha", "a"}, ".LZH", "LHA.EXE t ", "LHA.EXE e ", "\\"},
      {{"arc", "a"}, ".ARC", "PKXARC.COM -t ", "PKXARC.COM -r ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    if (c.tool.front() == "jlha" && !HaveJlha("the LZH case")) continue;
    const std::string name = kDosLetters + c.extension;
    MakeArchive(c.tool, name);
    const std::size_t blank = c.test.find(' ');
    EXPECT_EQ(Run(c.test.substr(0, blank), c.test.substr(blank) + "C:\\DL\\" + name), kDone)
        << Log();
    Tool({"rm", "-rf", C("OUT")});
    MakeDir("OUT");
    const std::size_t x = c.extract.find(' ');
    EXPECT_EQ(Run(c.extract.substr(0, x),
                  c.extract.substr(x) + "C:\\DL\\" + name + " C:\\OUT" + c.target_end),
              kDone)
        << Log();
    EXPECT_EQ(Names("OUT"), (std::vector<std::string>{"GAME.EXE", "README.TXT"}));
  }
}

// A ZIP64 archive is tested as any other.
TEST_F(ToolPathTest, AZip64ArchiveIsTestedSoundAndDamagedAsItIs) {
  MakeArchive({"zip", "-q", "-fz"}, "BIG.ZIP");
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\BIG.ZIP"), kDone) << Log();
  std::string zip = Read("DL/BIG.ZIP");
  Write("DL/BAD.ZIP", Damaged(zip, zip.size() / 2));  // in the deflated data
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\BAD.ZIP"), kFailed) << Log();
}

// An archive that the listing tool cannot read, although the format's own
// tool finds it sound, cannot be checked: never called damaged. (An lsar
// that fails on everything stands for one that stops in a form it lacks.)
TEST_F(ToolPathTest, AnArchiveTheListerCannotReadCannotBeCheckedAndIsNotDamaged) {
  MakeArchive({"arc", "a"}, "UP.ARC");
  Write("FAKE/lsar", "#!/bin/sh\necho 'Archive parsing failed!' >&2\nexit 1\n");
  ASSERT_TRUE(Tool({"chmod", "755", C("FAKE/lsar")}));
  const std::string path = getenv("PATH");
  setenv("PATH", (C("FAKE") + ":" + path).c_str(), 1);
  const int sound = Run("PKXARC.COM", " -t C:\\DL\\UP.ARC");
  std::string arc = Read("DL/UP.ARC");
  Write("DL/BAD.ARC", Damaged(arc, arc.size() / 2));
  const int damaged = Run("PKXARC.COM", " -t C:\\DL\\BAD.ARC");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(sound, kCannotCheck) << Log();
  EXPECT_NE(Log().find("cannot be checked"), std::string::npos) << Log();
  EXPECT_EQ(damaged, kFailed) << Log();
}

// The archivers write a copy under a name of our own, renamed to the DOS name
// when done: jlha, which would write another name than the one asked for,
// makes an LZH archive under a name in code page 437 as well as the others.
TEST_F(ToolPathTest, ArchivesAreWrittenUnderNamesTheHostToolsCannotTake) {
  Write("CVT/README.TXT", SampleText(2000, 7));
  MakeDir("DL");
  for (const std::string add : {"LHA.EXE a ", "ARJ.EXE a -e -y ", "PKZIP.EXE "}) {
    const std::string extension = add[0] == 'L' ? ".LZH" : add[0] == 'A' ? ".ARJ" : ".ZIP";
    if (extension == ".LZH" && !HaveJlha("the LZH case")) continue;
    const std::size_t blank = add.find(' ');
    EXPECT_EQ(Run(add.substr(0, blank),
                  add.substr(blank) + "C:\\DL\\" + kDosLetters + extension + " C:\\CVT\\*.*"),
              kDone)
        << Log();
    EXPECT_EQ(Names("DL"), std::vector<std::string>{kDosLetters + extension});
    Tool({"rm", "-f", C("DL/" + kDosLetters + extension)});
  }
}

}  // namespace
}  // namespace tools::testing
