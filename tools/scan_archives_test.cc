// SCAN.EXE opening by their content the archives ClamAV cannot read and
// those kvorn695's nested search will not take, and ClamAV's limits
// reported rather than passed.

#include "tools/scan_archives.h"

#include <stdlib.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tools/exit_codes.h"
#include "tools/extraction.h"
#include "tools/scan_test_archives.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class ScanArchivesTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    setenv("KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb", 1);
    setenv("TMPDIR", dir_.MakeDir("tmp").c_str(), 1);
    MakeDir("W");
    Write("W/README.TXT", "nothing to see here\r\n");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("KELVORN_MAX_MEMBERS");
  }
  int Scan(const std::string& what = "C:\\W") {
    return Run("SCAN.EXE", " /a /Nomem /Nopause " + what);
  }
  // The real arc's archive of the given members, as bytes.
  std::string RealArc(const std::vector<SimpleMember>& members) {
    Tool({"rm", "-rf", C("ARCSRC")});
    MakeDir("ARCSRC");
    std::vector<std::string> argv = {"arc", "a", C("ARCSRC/OUT.ARC")};
    for (const SimpleMember& m : members) {
      Write("ARCSRC/" + m.name, m.data);
      argv.push_back(m.name);
    }
    EXPECT_TRUE(Tool(argv, C("ARCSRC")));
    return Read("ARCSRC/OUT.ARC");
  }
  // Nothing the scan made is left behind.
  void ExpectOnlyTheScannedFiles(const std::vector<std::string>& names) {
    EXPECT_EQ(Names("W"), names);
    EXPECT_EQ(platform::LeftInTemp(dir_.path() + "/tmp"), std::vector<std::string>{});
  }
  // An infected archive under a name, laid beside README.TXT in W/.
  struct InfectedCase {
    const char* name;
    std::string file;
    std::string bytes;
  };
  // Each case alone in W/ is found infected, and the scan leaves only what
  // it scanned.
  void ExpectEachFound(const std::vector<InfectedCase>& cases) {
    for (const InfectedCase& c : cases) {
      SCOPED_TRACE(c.name);
      Write("W/" + c.file, c.bytes);
      EXPECT_EQ(Scan(), kScanInfected) << Log();
      std::vector<std::string> names = {c.file, "README.TXT"};
      std::sort(names.begin(), names.end());
      ExpectOnlyTheScannedFiles(names);
      Tool({"rm", "-f", C("W/" + c.file)});
    }
  }
};

TEST_F(ScanArchivesTest, TheFormatComesFromTheContentNotTheName) {
  struct Case {
    const char* name;
    std::string bytes;
    bool archive;
    ArchiveFormat format;
  } cases[] = {
      {"ZIP", StoredZip({{"A.TXT", "a"}}), true, ArchiveFormat::kZip},
      {"ZOO", StoredZoo({{"A.TXT", "a"}}), true, ArchiveFormat::kZoo},
      {"ARC, stored", StoredPak({{"A.TXT", "a"}}), true, ArchiveFormat::kArc},
      {"PAK, crushed", "\x1a\x0a" + std::string("A.TXT") + std::string(30, '\0'), true,
       ArchiveFormat::kPak},
      {"ARJ", std::string("\x60\xea\x28\x00", 4) + std::string(60, '\0'), true,
       ArchiveFormat::kArj},
      {"LZH", std::string("\x22\x00-lh5-", 7) + std::string(30, '\0'), true, ArchiveFormat::kLzh},
      {"RAR 4", StoredRar4({{"A.TXT", "a"}}), true, ArchiveFormat::kRar},
      {"RAR 5", StoredRar5({{"A.TXT", "a"}}), true, ArchiveFormat::kRar},
      {"7-Zip", StoredSevenZip({"A.TXT", "a"}), true, ArchiveFormat::kSevenZip},
      {"the RAR mark of another version", std::string("Rar!\x1a\x07\x02\x00", 8) + std::string(40, '\0'),
       false, ArchiveFormat::kZip},
      {"text", "just some text that is long enough to be looked at, really.\r\n", false,
       ArchiveFormat::kZip},
      {"a text end mark", "\x1a", false, ArchiveFormat::kZip},
      {"the end mark and a method, no name", std::string("\x1a\x02\0", 3) + std::string(40, 'x'),
       false, ArchiveFormat::kZip},
      {"a DOS program", "MZ" + std::string(100, '\x90'), false, ArchiveFormat::kZip},
  };
  for (const Case& c : cases) {
    ArchiveFormat format = ArchiveFormat::kZip;
    const bool archive = ArchiveFormatOf(Write("SNIFF.DAT", c.bytes), &format);
    EXPECT_EQ(archive, c.archive) << c.name;
    if (c.archive && archive) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
  RealArc({{"A.TXT", SampleText(3000, 1)}});
  ArchiveFormat format = ArchiveFormat::kZip;
  EXPECT_TRUE(ArchiveFormatOf(C("ARCSRC/OUT.ARC"), &format));
  EXPECT_EQ(format, ArchiveFormat::kArc);
}

TEST_F(ScanArchivesTest, TheNestedSearchTakesItsSevenExtensionsOnly) {
  for (const char* taken :
       {"A.ZIP", "a.zip", "B.ARJ", "C.LZH", "D.ICE", "E.ARC", "F.PAK", "G.ZOO"}) {
    EXPECT_TRUE(NestedSearchTakes(taken)) << taken;
  }
  for (const char* other : {"DATA.DAT", "README.TXT", "ZIP", "A.ZIP.DAT", "GAME.EXE", "X."}) {
    EXPECT_FALSE(NestedSearchTakes(other)) << other;
  }
}

// What neither ClamAV nor the nested search would open is opened here, and
// what it holds is scanned; nothing of the opening is left.
TEST_F(ScanArchivesTest, ArchivesClamavCannotReadAreOpenedWhateverTheirName) {
  const std::string arc = RealArc({{"EICAR.COM", kEicar}, {"PAD.TXT", SampleText(4000, 2)}});
  ExpectEachFound({
      {"an ARC named DATA.DAT", "DATA.DAT", arc},
      {"an ARC under its own name", "INNER.ARC", arc},
      {"a ZOO named GAME.DAT", "GAME.DAT", StoredZoo({{"EICAR.COM", kEicar}})},
      {"a PAK named PAK.BIN", "PAK.BIN", StoredPak({{"EICAR.COM", kEicar}})},
      {"a ZIP named DATA.DAT holding an ARC", "DATA.DAT", StoredZip({{"INNER.ARC", arc}})},
  });
  // A clean one passes; an upload that is one is opened as well.
  Write("W/CLEAN.DAT", RealArc({{"README.DOC", SampleText(3000, 3)}}));
  EXPECT_EQ(Scan(), kScanClean) << Log();
  Write("UP/README.TXT", arc);
  EXPECT_EQ(Scan("C:\\UP\\README.TXT"), kScanInfected) << Log();
  EXPECT_EQ(platform::LeftInTemp(dir_.path() + "/tmp"), std::vector<std::string>{});
}

// unar is the one RAR reader here: the archives written by hand are read
// whole, byte for byte, and a damaged member is caught.
TEST_F(ScanArchivesTest, HandMadeRarArchivesAreReadWholeAndTheirDamageCaught) {
  const std::vector<SimpleMember> members = {{"EMPTY.TXT", ""},
                                             {"ONE.TXT", "1"},
                                             {"MANUAL.DOC", SampleText(200000, 5)},
                                             {"GAME.EXE", SampleText(70000, 6)}};
  for (const auto& [what, rar] :
       {std::pair{"RAR 4", StoredRar4(members)}, std::pair{"RAR 5", StoredRar5(members)}}) {
    SCOPED_TRACE(what);
    Tool({"rm", "-rf", C("OUT")});
    MakeDir("OUT");
    const std::string path = Write("UP/GAME.RAR", rar);
    ASSERT_EQ(ExtractArchive(ArchiveFormat::kRar, path, C("OUT"), LimitsFromEnvironment()), kDone)
        << Log();
    EXPECT_EQ(Names("OUT"), (std::vector<std::string>{"EMPTY.TXT", "GAME.EXE", "MANUAL.DOC", "ONE.TXT"}));
    for (const SimpleMember& m : members) EXPECT_EQ(Read("OUT/" + m.name), m.data) << m.name;

    // One byte of MANUAL.DOC's data changed: its CRC no longer matches.
    std::string damaged = rar;
    damaged[damaged.find("kelvorn", damaged.find("MANUAL.DOC")) + 1000] ^= 0x20;
    Tool({"rm", "-rf", C("OUT")});
    MakeDir("OUT");
    Write("UP/GAME.RAR", damaged);
    EXPECT_EQ(ExtractArchive(ArchiveFormat::kRar, path, C("OUT"), LimitsFromEnvironment()), kFailed);
    EXPECT_EQ(Names("OUT"), (std::vector<std::string>{"EMPTY.TXT", "GAME.EXE", "ONE.TXT"}));
    Write("W/DATA.DAT", damaged);
    EXPECT_EQ(Scan(), kScanFailed) << Log();
  }
}

// RAR is opened here whatever it is named: an upload, one inside the
// directory, or one inside an archive opened here; a 7-Zip archive too
// when ClamAV does not read it (it does, on Debian: then ClamAV finds it).
TEST_F(ScanArchivesTest, InfectedRarAndSevenZipArchivesAreFound) {
  const std::vector<SimpleMember> infected = {{"README.TXT", "hello\r\n"}, {"EICAR.COM", kEicar}};
  ExpectEachFound({
      {"a RAR 4 under its own name", "GAME.RAR", StoredRar4(infected)},
      {"a RAR 5 named DATA.DAT", "DATA.DAT", StoredRar5(infected)},
      {"a RAR named INNER.ZIP", "INNER.ZIP", StoredRar4(infected)},
      {"a ZIP named DATA.DAT holding a RAR", "DATA.DAT",
       StoredZip({{"INNER.RAR", StoredRar5(infected)}})},
      {"a RAR holding a RAR", "OUTER.RAR", StoredRar4({{"INNER.RAR", StoredRar5(infected)}})},
      {"a 7-Zip archive", "INNER.7Z", StoredSevenZip({"EICAR.COM", kEicar})},
      {"a RAR holding a 7-Zip archive", "GAME.RAR",
       StoredRar5({{"INNER.7Z", StoredSevenZip({"EICAR.COM", kEicar})}})},
  });
  Write("W/CLEAN.RAR", StoredRar5({{"README.DOC", SampleText(3000, 3)}}));
  EXPECT_EQ(Scan(), kScanClean) << Log();
  Write("UP/GAME.RAR", StoredRar4(infected));
  EXPECT_EQ(Scan("C:\\UP\\GAME.RAR"), kScanInfected) << Log();
  EXPECT_EQ(platform::LeftInTemp(dir_.path() + "/tmp"), std::vector<std::string>{});
}

// A RAR is read alone: never joined with the files beside it that its name
// and its header would make the other volumes of one archive, whether it is
// an upload or a member opened in a work directory.
TEST_F(ScanArchivesTest, ARarIsReadAloneNotWithTheVolumesItsNameSuggests) {
  const std::vector<SimpleMember> clean = {{"README.DOC", SampleText(3000, 3)}};
  const std::vector<SimpleMember> other = {{"ORDER.FRM", SampleText(2000, 4)}};
  const std::vector<SimpleMember> infected = {{"EICAR.COM", kEicar}};
  struct Case {
    const char* name;
    std::string upload, neighbour;
    std::function<std::string(const std::vector<SimpleMember>&)> rar;
  } cases[] = {
      {"RAR 5 volume", "GAME1.RAR", "GAME2.RAR",
       [](const std::vector<SimpleMember>& m) { return StoredRar5(m, true); }},
      {"RAR 4 volume, old names", "GAME.RAR", "GAME.R00",
       [](const std::vector<SimpleMember>& m) { return StoredRar4(m, 0x01); }},
      {"RAR 4 volume, new names", "GAME1.RAR", "GAME2.RAR",
       [](const std::vector<SimpleMember>& m) { return StoredRar4(m, 0x11); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool({"rm", "-rf", C("UP"), C("OUT")});
    MakeDir("OUT");
    const std::string upload = Write("UP/" + c.upload, c.rar(clean));
    Write("UP/" + c.neighbour, c.rar(infected));
    EXPECT_EQ(Scan("C:\\UP\\" + c.upload), kScanClean) << Log();
    ASSERT_EQ(ExtractArchive(ArchiveFormat::kRar, upload, C("OUT"), LimitsFromEnvironment()), kDone)
        << Log();
    EXPECT_EQ(Names("OUT"), std::vector<std::string>{"README.DOC"});
    EXPECT_EQ(Read("OUT/README.DOC"), clean[0].data);
    Write("UP/" + c.neighbour, c.rar(other));
    EXPECT_EQ(Scan("C:\\UP\\" + c.upload), kScanClean) << Log();
    // The infected one beside a clean one is still found.
    Write("UP/" + c.upload, c.rar(infected));
    EXPECT_EQ(Scan("C:\\UP\\" + c.upload), kScanInfected) << Log();

    // The pair as members of an archive opened here (under a name the nested
    // search does not take), side by side in a work directory.
    Write("W/PAIR.DAT", StoredZip({{c.upload, c.rar(clean)}, {c.neighbour, c.rar(other)}}));
    EXPECT_EQ(Scan(), kScanClean) << Log();
    Write("W/PAIR.DAT", StoredZip({{c.upload, c.rar(infected)}, {c.neighbour, c.rar(other)}}));
    EXPECT_EQ(Scan(), kScanInfected) << Log();
    ExpectOnlyTheScannedFiles({"PAIR.DAT", "README.TXT"});
    Tool({"rm", "-f", C("W/PAIR.DAT")});
  }
}

TEST_F(ScanArchivesTest, WhatLooksLikeAnArchiveButCannotBeOpenedIsAFailedScan) {
  std::string arc = RealArc({{"PAD.TXT", SampleText(4000, 2)}});
  Write("W/DATA.DAT", arc.substr(0, arc.size() / 2));
  EXPECT_EQ(Scan(), kScanFailed) << Log();
  ExpectOnlyTheScannedFiles({"DATA.DAT", "README.TXT"});
}

TEST_F(ScanArchivesTest, ArchivesNestedDeeperThanTheLimitAreAFailedScan) {
  std::string inner = RealArc({{"PAD.TXT", SampleText(2000, 4)}});
  for (int level = 1; level < kMaxOpenedLevels; ++level) inner = StoredZip({{"DATA.DAT", inner}});
  Write("W/DATA.DAT", inner);
  EXPECT_EQ(Scan(), kScanClean) << Log();  // the ARC lies at the deepest level opened
  Write("W/DATA.DAT", StoredZip({{"DATA.DAT", inner}}));
  EXPECT_EQ(Scan(), kScanFailed) << Log();
  EXPECT_NE(Log().find("lies deeper than"), std::string::npos);
}

// ClamAV's limits are what an upload may hold; beyond them it reports, and
// the scan fails: neither clean nor a virus.
TEST_F(ScanArchivesTest, ClamavLimitsReachedAreAFailedScanNeverClean) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 60; ++i) members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  members.push_back({"EICAR.COM", kEicar});
  Write("W/INNER.ZIP", StoredZip(members));  // the nested search's, not opened here
  setenv("KELVORN_MAX_MEMBERS", "50", 1);
  EXPECT_EQ(Scan(), kScanFailed) << Log();
  EXPECT_NE(Log().find("Heuristics.Limits.Exceeded"), std::string::npos) << Log();
  setenv("KELVORN_MAX_MEMBERS", "100", 1);
  EXPECT_EQ(Scan(), kScanInfected) << Log();

  // An encrypted archive cannot be seen into.
  Tool({"rm", "-f", C("W/INNER.ZIP")});
  Write("SRC/EICAR.COM", kEicar);
  ASSERT_TRUE(Tool({"zip", "-q", "-j", "-P", "secret", C("W/SECRET.ZIP"), C("SRC/EICAR.COM")}));
  EXPECT_EQ(Scan(), kScanFailed) << Log();
}

}  // namespace
}  // namespace tools::testing
