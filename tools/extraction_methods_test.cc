// ARJ and LZH archives of real content, made by the real writers with every
// method they offer: the reference tools (arj, lhasa) and the stand-ins must
// agree byte for byte with the files the archives were made of.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

class MethodsTest : public StandInTest {
 protected:
  // SRC/ holds texts, programs, compressed and incompressible data, a large
  // text beyond every window of the methods, and an empty file, under DOS names.
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("SRC");
    struct Copy {
      const char* from;
      const char* to;
    } copies[] = {{"/usr/share/common-licenses/GPL-3", "GPL-3.TXT"},
                  {"/usr/share/common-licenses/Apache-2.0", "APACHE.TXT"},
                  {"/usr/share/common-licenses/Artistic", "ARTISTIC.TXT"},
                  {"/bin/ls", "LS.EXE"},
                  {"/bin/sed", "SED.EXE"},
                  {"/bin/tar", "TAR.EXE"}};
    for (const Copy& c : copies) {
      ASSERT_TRUE(Tool({"cp", c.from, C(std::string("SRC/") + c.to)})) << c.from;
    }
    ASSERT_TRUE(Tool({"sh", "-c", "gzip -9 -c /usr/share/common-licenses/GPL-3 > GPL-3.GZ"},
                     C("SRC")));
    std::string noise(70000, '\0');
    uint32_t seed = 7;
    for (char& c : noise) {
      seed = seed * 1103515245u + 12345u;
      c = char(seed >> 24);
    }
    Write("SRC/NOISE.BIN", noise);
    Write("SRC/LARGE.TXT", SampleText(400000, 3));
    Write("SRC/EMPTY.TXT", "");
    MakeDir("DL");
  }
  std::vector<std::string> Sources() { return Names("SRC"); }

  // Every file of SRC/ is in rel, the same bytes, and nothing else. Letter
  // case does not count: lhasa writes the names of DOS archives in lower case.
  void ExpectSources(const std::string& rel) {
    std::vector<std::string> upper;
    for (const std::string& name : Names(rel)) {
      upper.push_back(UpperAscii(name));
      EXPECT_TRUE(Read(rel + "/" + name) == Read("SRC/" + upper.back())) << name;
    }
    std::sort(upper.begin(), upper.end());
    EXPECT_EQ(upper, Sources());
  }
};

TEST_F(MethodsTest, EveryMethodOfArjAndJlhaComesOutAsTheReferenceToolsGiveIt) {
  struct Case {
    const char* label;
    std::vector<std::string> writer;  // in SRC/, archive and names follow
    bool lzh;
  } cases[] = {
      {"arj -m0", {"arj", "a", "-m0", "-e", "-y"}, false},
      {"arj -m1", {"arj", "a", "-m1", "-e", "-y"}, false},
      {"arj -m2", {"arj", "a", "-m2", "-e", "-y"}, false},
      {"arj -m3", {"arj", "a", "-m3", "-e", "-y"}, false},
      {"arj -m4", {"arj", "a", "-m4", "-e", "-y"}, false},
      {"arj (default method)", {"arj", "a", "-y"}, false},
      {"jlha lh0", {"jlha", "az"}, true},
      {"jlha lh5", {"jlha", "ao5"}, true},
      {"jlha lh6", {"jlha", "ao6"}, true},
      {"jlha lh7", {"jlha", "ao7"}, true},
      {"jlha header level 0", {"jlha", "a0"}, true},
      {"jlha header level 1", {"jlha", "a1"}, true},
  };
  const bool jlha = HaveJlha("the LZH cases");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.lzh && !jlha) continue;
    const std::string name = c.lzh ? "UP.LZH" : "UP.ARJ";
    std::vector<std::string> argv = c.writer;
    argv.push_back(C("DL/" + name));
    for (const std::string& s : Sources()) argv.push_back(s);
    ASSERT_TRUE(Tool(argv, C("SRC")));

    // The reference tools read the archive as it was made.
    MakeDir("DL/REF");
    EXPECT_TRUE(Tool(c.lzh ? std::vector<std::string>{"lhasa", "t", C("DL/" + name)}
                           : std::vector<std::string>{"arj", "t", "-y", C("DL/" + name)}));
    EXPECT_TRUE(Tool(c.lzh ? std::vector<std::string>{"lhasa", "x", C("DL/" + name)}
                           : std::vector<std::string>{"arj", "e", "-y", C("DL/" + name)},
                     C("DL/REF")));
    ExpectSources("DL/REF");

    // So do the stand-ins.
    const std::string program = c.lzh ? "LHA.EXE" : "ARJ.EXE";
    EXPECT_EQ(Run(program, " t C:\\DL\\" + name), 0) << Log();
    MakeDir("DL/$VSCAN$");
    EXPECT_EQ(Run(program, " e C:\\DL\\" + name + " C:\\DL\\$VSCAN$\\"), 0) << Log();
    ExpectSources("DL/$VSCAN$");
    (void)platform::HostRemoveTree(C("DL"));
    MakeDir("DL");
  }
}

// arj on Linux keeps a symbolic link's text in its header and a pipe as an
// entry without data: the text comes out as a plain member, the pipe is
// passed over, and the archive is sound.
TEST_F(MethodsTest, AnArjWithALinkAndAPipeMadeOnLinuxIsSound) {
  MakeDir("SP");
  Write("SP/REAL.TXT", "the real file\r\n");
  ASSERT_TRUE(Tool({"ln", "-s", "REAL.TXT", C("SP/LINK.TXT")}));
  ASSERT_TRUE(Tool({"mkfifo", C("SP/PIPE")}));
  ASSERT_TRUE(Tool({"arj", "a", "-a1", "-y", C("DL/SPECIAL.ARJ"), "LINK.TXT", "PIPE", "REAL.TXT"},
                   C("SP")));
  std::string listing;
  ASSERT_TRUE(Tool({"arj", "v", C("DL/SPECIAL.ARJ")}, "", &listing));
  ASSERT_NE(listing.find("SymLink"), std::string::npos) << listing;
  ASSERT_NE(listing.find("FIFO"), std::string::npos) << listing;

  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\SPECIAL.ARJ"), 0) << Log();
  MakeDir("DL/$VSCAN$");
  EXPECT_EQ(Run("ARJ.EXE", " e -y C:\\DL\\SPECIAL.ARJ C:\\DL\\$VSCAN$\\"), 0) << Log();
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"LINK.TXT", "REAL.TXT"}));
  EXPECT_EQ(Read("DL/$VSCAN$/LINK.TXT"), "REAL.TXT");
  EXPECT_EQ(Read("DL/$VSCAN$/REAL.TXT"), "the real file\r\n");
}

// lhasa passes a header whose checksum is wrong: the stand-in does not.
TEST_F(MethodsTest, AnLzhHeaderWithAWrongChecksumIsDamage) {
  if (!HaveJlha("the LZH cases")) return;
  for (const char* level : {"a0", "a1", "a2"}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(Tool({"jlha", level, C("DL/UP.LZH"), "GPL-3.TXT", "LS.EXE"}, C("SRC")));
    std::string lzh = Read("DL/UP.LZH");
    EXPECT_EQ(Run("LHA.EXE", " t C:\\DL\\UP.LZH"), 0) << Log();
    const std::size_t name = lzh.find("LS.EXE");
    ASSERT_NE(name, std::string::npos);
    Write("DL/BAD.LZH", Damaged(lzh, name + 1));  // the second member's name
    EXPECT_EQ(Run("LHA.EXE", " t C:\\DL\\BAD.LZH"), 1) << Log();
    MakeDir("DL/$VSCAN$");
    EXPECT_EQ(Run("LHA.EXE", " e C:\\DL\\BAD.LZH C:\\DL\\$VSCAN$\\"), 1) << Log();
    (void)platform::HostRemoveTree(C("DL"));
    MakeDir("DL");
  }
}

// Without 7-Zip, ARJ and LZH members cannot be decoded: the extraction says
// so, names the package, and writes nothing.
TEST_F(MethodsTest, WithoutSevenZipTheExtractionSaysWhatIsMissing) {
  ASSERT_TRUE(Tool({"arj", "a", "-y", C("DL/UP.ARJ"), "GPL-3.TXT", "LS.EXE"}, C("SRC")));
  const std::string path = getenv("PATH");
  setenv("PATH", ToolsDirWithout(dir_ / "tools", "7z").c_str(), 1);
  MakeDir("DL/$VSCAN$");
  const int extracted = Run("ARJ.EXE", " e -y C:\\DL\\UP.ARJ C:\\DL\\$VSCAN$\\");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(extracted, 4) << Log();
  EXPECT_NE(Log().find("7z is not installed"), std::string::npos) << Log();
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
}

}  // namespace
}  // namespace tools::testing
