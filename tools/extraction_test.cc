// Extraction against hostile archives: what an upload may hold to escape the
// target directory, plant a link, hide a member or fill the disk.

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <iterator>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

class ExtractionTest : public StandInTest {
 protected:
  int Unzip(const std::string& name) {
    return Run("Pkunzip.exe", " -O C:\\DL\\" + name + " C:\\DL\\$VSCAN$");
  }
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("DL/$VSCAN$");
  }
  // True when nothing but regular files lie in the work directory.
  bool OnlyRegularFiles() {
    std::vector<platform::HostEntry> entries;
    (void)platform::HostListDirectory(C("DL/$VSCAN$"), &entries);
    for (const auto& e : entries) {
      if (e.kind != platform::HostKind::kRegular) return false;
    }
    return true;
  }
};

TEST_F(ExtractionTest, HostileNamesLandFlatUnderDosNamesAndNothingEscapes) {
  std::string outside = dir_.path();  // the host directory that holds drive C:
  Write("DL/$VSCAN$/README.TXT", "was here first");
  Write("DL/EVIL.ZIP",
        StoredZip({
            {"../X", "dot dot"},
            {"/TMP/X", "absolute"},
            {outside + "/ABS.TXT", "absolute into the test directory"},
            {"A/B/C.TXT", "deep"},
            {"LINK", outside + "/LINKED.TXT", 0120777},
            {"LINK", "written through the link?"},
            {"D", outside, 0120777},
            {"D/ESCAPE.TXT", "written through the directory link?"},
            {"one/SAME.TXT", "first same"},
            {"two/same.txt", "second same"},
            {"DUP.TXT", "first dup"},
            {"DUP.TXT", "second dup"},
            {"my File name.txt", "blanks and lower case"},
            {"PIPE", "", 0010644},
            {"readme.txt", "not over the file that was there"},
            {"con.txt", "a device name"},
        }));
  EXPECT_EQ(Unzip("EVIL.ZIP"), 0);

  EXPECT_EQ(Names("DL/$VSCAN$"),
            (std::vector<std::string>{"ABS.TXT", "C.TXT", "CON_.TXT", "D", "DUP.TXT", "DUP~1.TXT",
                                      "ESCAPE.TXT", "LINK", "LINK~1", "MY_FILE_.TXT",
                                      "README.TXT", "README~1.TXT", "SAME.TXT", "SAME~1.TXT", "X",
                                      "X~1"}));
  EXPECT_TRUE(OnlyRegularFiles());
  EXPECT_EQ(Read("DL/$VSCAN$/X"), "dot dot");
  EXPECT_EQ(Read("DL/$VSCAN$/X~1"), "absolute");
  EXPECT_EQ(Read("DL/$VSCAN$/C.TXT"), "deep");
  // A link is its text, written as a plain file: never followed, never made.
  EXPECT_EQ(Read("DL/$VSCAN$/LINK"), outside + "/LINKED.TXT");
  EXPECT_EQ(Read("DL/$VSCAN$/LINK~1"), "written through the link?");
  EXPECT_EQ(Read("DL/$VSCAN$/D"), outside);
  EXPECT_EQ(Read("DL/$VSCAN$/SAME.TXT"), "first same");
  EXPECT_EQ(Read("DL/$VSCAN$/SAME~1.TXT"), "second same");
  EXPECT_EQ(Read("DL/$VSCAN$/DUP.TXT"), "first dup");
  EXPECT_EQ(Read("DL/$VSCAN$/DUP~1.TXT"), "second dup");
  EXPECT_EQ(Read("DL/$VSCAN$/MY_FILE_.TXT"), "blanks and lower case");
  EXPECT_EQ(Read("DL/$VSCAN$/README.TXT"), "was here first");
  EXPECT_EQ(Read("DL/$VSCAN$/README~1.TXT"), "not over the file that was there");

  // Nothing outside the target: not beside it, not above the drive.
  EXPECT_EQ(Names("DL"), (std::vector<std::string>{"$VSCAN$", "EVIL.ZIP"}));
  EXPECT_EQ(Names(""), (std::vector<std::string>{"DL"}));
  std::vector<platform::HostEntry> top;
  (void)platform::HostListDirectory(outside, &top);
  for (const auto& e : top) EXPECT_TRUE(e.name == "c" || e.name == "child.log") << e.name;
}

TEST_F(ExtractionTest, AZipBombOverTheByteLimitIsRefusedAndLeavesNothing) {
  std::string zeros(3 << 20, '\0');
  Write("SRC/ZEROS.DAT", zeros);
  ASSERT_TRUE(Tool({"zip", "-q", "-j", C("DL/BOMB.ZIP"), C("SRC/ZEROS.DAT")}));
  ASSERT_LT(Read("DL/BOMB.ZIP").size(), 50000u);

  setenv("KELVORN_MAX_BYTES", "1048576", 1);
  EXPECT_EQ(Unzip("BOMB.ZIP"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  EXPECT_NE(Log().find("refused"), std::string::npos) << Log();

  unsetenv("KELVORN_MAX_BYTES");  // under the default limit it is just a file
  EXPECT_EQ(Unzip("BOMB.ZIP"), 0);
  EXPECT_EQ(Read("DL/$VSCAN$/ZEROS.DAT").size(), zeros.size());
}

TEST_F(ExtractionTest, TooManyMembersAreRefused) {
  // Five entries, read here (ZIP) and listed by lsar (ZOO); in the ZIP two
  // of them are directories, which count as well.
  std::vector<ZipMember> zip = {{"F0.TXT", "x"}, {"D1/", "", 040755}, {"F2.TXT", "x"},
                                {"D3/", "", 040755}, {"F4.TXT", "x"}};
  std::vector<SimpleMember> zoo;
  for (int i = 0; i < 5; ++i) zoo.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  Write("DL/MANY.ZIP", StoredZip(zip));
  Write("DL/MANY.ZOO", StoredZoo(zoo));
  struct Case {
    const char* program;
    const char* tail;
    std::size_t files;
  } cases[] = {
      {"Pkunzip.exe", " -O C:\\DL\\MANY.ZIP C:\\DL\\$VSCAN$", 3},
      {"ZOO.EXE", " -extract C:\\DL\\MANY.ZOO C:\\DL\\$VSCAN$", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    setenv("KELVORN_MAX_MEMBERS", "4", 1);
    EXPECT_EQ(Run(c.program, c.tail), 3);
    EXPECT_TRUE(Names("DL/$VSCAN$").empty());
    setenv("KELVORN_MAX_MEMBERS", "5", 1);
    EXPECT_EQ(Run(c.program, c.tail), 0);
    EXPECT_EQ(Names("DL/$VSCAN$").size(), c.files);
    (void)platform::HostRemoveTree(C("DL/$VSCAN$"));
    MakeDir("DL/$VSCAN$");
  }
}

TEST_F(ExtractionTest, AHundredThousandDirectoryEntriesAreRefusedQuicklyInLittleMemory) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 100000; ++i) members.push_back({"D" + std::to_string(i) + "/", "", 040755});
  members.push_back({"EICAR.COM", std::string(kEicar)});
  Write("DL/DIRS.ZIP", StoredZip(members));
  // What a small extraction takes in this build (sanitizers take much more).
  Write("DL/ONE.ZIP", StoredZip({{"ONE.TXT", "one"}}));
  ASSERT_EQ(Run("Pkunzip.exe", " -O C:\\DL\\ONE.ZIP C:\\DL"), 0);
  struct rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  const long small_kb = usage.ru_maxrss;

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Unzip("DIRS.ZIP"), 3);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);  // a few milliseconds when the machine is idle
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, small_kb + 32 * 1024) << "KB, against " << small_kb << " KB";
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  EXPECT_NE(Log().find("refused: more members than the limit of 10000"), std::string::npos) << Log();
}

TEST_F(ExtractionTest, FiveHundredMembersOfOneNameComeOutFastUnderNamesOfTheirOwn) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 500; ++i) members.push_back({"A.TXT", "member " + std::to_string(i)});
  Write("DL/SAME.ZIP", StoredZip(members));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Unzip("SAME.ZIP"), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  std::vector<std::string> names = Names("DL/$VSCAN$");
  ASSERT_EQ(names.size(), 500u);
  EXPECT_EQ(Read("DL/$VSCAN$/A.TXT"), "member 0");
  EXPECT_EQ(Read("DL/$VSCAN$/A~1.TXT"), "member 1");
  EXPECT_EQ(Read("DL/$VSCAN$/A~499.TXT"), "member 499");
}

TEST_F(ExtractionTest, MembersOfEveryTypeThatCarryDataAreWrittenAsPlainFiles) {
  const std::string eicar(kEicar);
  Write("DL/ODD.ZIP", StoredZip({
                          {"FIFO", eicar, 0010644},
                          {"CHAR", eicar, 0020644},
                          {"BLOCK", eicar, 0060644},
                          {"SOCKET", eicar, 0140644},
                          {"LINK", eicar, 0120777},
                          {"DIRMODE", eicar, 0040755},
                          {"EXEC.COM", eicar, 0100755},
                          {"EMPTY.DIR/", "", 040755},
                      }));
  EXPECT_EQ(Unzip("ODD.ZIP"), 0);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"BLOCK", "CHAR", "DIRMODE", "EXEC.COM",
                                                           "FIFO", "LINK", "SOCKET"}));
  EXPECT_TRUE(OnlyRegularFiles());
  std::vector<platform::HostEntry> entries;
  (void)platform::HostListDirectory(C("DL/$VSCAN$"), &entries);
  for (const auto& e : entries) {
    EXPECT_EQ(Read("DL/$VSCAN$/" + e.name), eicar) << e.name;
    EXPECT_FALSE(Tool({"test", "-x", C("DL/$VSCAN$/" + e.name)})) << e.name << " is executable";
  }
  for (const char* said : {"a pipe: FIFO", "a device: CHAR", "a device: BLOCK", "a socket: SOCKET",
                           "a link: LINK", "a directory: DIRMODE"}) {
    EXPECT_NE(Log().find(std::string("extracted as a plain file, although its header says ") + said),
              std::string::npos)
        << said << "\n" << Log();
  }
  // And so the scanner finds every one of them.
  setenv("KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb", 1);
  setenv("KELVORN_SCAN_ARCHIVES", "0", 1);
  EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\DL\\$VSCAN$"), 1);
}

// ARJ archives are extracted from one 7-Zip stream cut by the sizes in
// their headers and checked by the CRC-32 of each member.
class StreamedExtractionTest : public ExtractionTest {
 protected:
  // C:\DL\name: ten members M0.TXT to M9.TXT made by the real arj.
  std::string MakeArj(const std::string& name) {
    for (int i = 0; i < 10; ++i) Write("SRC/M" + std::to_string(i) + ".TXT", Text(i));
    std::vector<std::string> argv = {"arj", "a", "-e", "-y", C("DL/" + name)};
    for (int i = 0; i < 10; ++i) argv.push_back("M" + std::to_string(i) + ".TXT");
    EXPECT_TRUE(Tool(argv, C("SRC")));
    return Read("DL/" + name);
  }
  static std::string Text(int i) { return SampleText(3000 + 100 * i, uint32_t(i + 11)); }
  int ExtractArj(const std::string& name) {
    return Run("ARJ.EXE", " e -y C:\\DL\\" + name + " C:\\DL\\$VSCAN$\\");
  }
  // Every member but the one numbered bad is there, whole.
  void ExpectAllBut(int bad) {
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
      if (i == bad) continue;
      std::string name = "M" + std::to_string(i) + ".TXT";
      expected.push_back(name);
      EXPECT_EQ(Read("DL/$VSCAN$/" + name), Text(i)) << name;
    }
    EXPECT_EQ(Names("DL/$VSCAN$"), expected);
  }
};

TEST_F(StreamedExtractionTest, ASoundArchiveComesOutWhole) {
  MakeArj("UP.ARJ");
  EXPECT_EQ(ExtractArj("UP.ARJ"), 0);
  ExpectAllBut(-1);
}

TEST_F(StreamedExtractionTest, ADamagedMemberInTheMiddleIsLeftOutAndTheRestComesOut) {
  std::string arj = MakeArj("UP.ARJ");
  std::vector<std::size_t> headers = ArjMemberHeaders(arj);
  ASSERT_EQ(headers.size(), 10u);
  Write("DL/HALF.ARJ", Damaged(arj, (headers[5] + headers[6]) / 2 + 40));  // in M5.TXT's data
  EXPECT_EQ(ExtractArj("HALF.ARJ"), 1);
  ExpectAllBut(5);
  EXPECT_NE(Log().find("damaged member: M5.TXT"), std::string::npos) << Log();
}

TEST_F(StreamedExtractionTest, AMemberWhoseListedSizeLiesIsLeftOutAndTheRestComesOut) {
  std::string arj = MakeArj("UP.ARJ");
  std::vector<std::size_t> headers = ArjMemberHeaders(arj);
  ASSERT_EQ(headers.size(), 10u);
  for (uint32_t lie : {uint32_t(Text(3).size() - 700), uint32_t(Text(3).size() + 700)}) {
    SCOPED_TRACE(lie);
    std::string liar = arj;
    SetArjHeaderField(&liar, headers[3], 16, lie);  // the original size
    Write("DL/LIAR.ARJ", liar);
    EXPECT_EQ(ExtractArj("LIAR.ARJ"), 1);
    ExpectAllBut(3);
    EXPECT_NE(Log().find("damaged member: M3.TXT"), std::string::npos) << Log();
    (void)platform::HostRemoveTree(C("DL/$VSCAN$"));
    MakeDir("DL/$VSCAN$");
  }
}

// Members come out into the target as they are cut from the stream; an
// extraction refused part way (here the repair of a damaged member writes
// past the byte limit) takes every one of them away again, and leaves what
// the target held before.
TEST_F(StreamedExtractionTest, AnExtractionRefusedPartWayLeavesNoneOfItsMembers) {
  const std::string real = platform::FindHostProgram("7z");
  if (real.empty()) GTEST_SKIP() << "7z is not installed";
  std::string arj = MakeArj("UP.ARJ");
  std::vector<std::size_t> headers = ArjMemberHeaders(arj);
  ASSERT_EQ(headers.size(), 10u);
  Write("DL/HALF.ARJ", Damaged(arj, (headers[5] + headers[6]) / 2 + 40));  // in M5.TXT's data
  Write("DL/$VSCAN$/SEEN.TXT", "there before");
  // The whole stream from the real 7z; then far more than the limit.
  const std::string runs = dir_ / "7z-runs";
  std::string fake = dir_.Write("fakebin/7z", "#!/bin/sh\nif [ -e '" + runs + "' ]; then exec head -c 5000000 /dev/zero; fi\n"
                                              ": > '" + runs + "'\nexec '" + real + "' \"$@\"\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  const std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  setenv("KELVORN_MAX_BYTES", "1048576", 1);
  EXPECT_EQ(ExtractArj("HALF.ARJ"), 3) << Log();
  setenv("PATH", path.c_str(), 1);
  unsetenv("KELVORN_MAX_BYTES");
  EXPECT_EQ(Names("DL/$VSCAN$"), std::vector<std::string>{"SEEN.TXT"});
  EXPECT_EQ(Read("DL/$VSCAN$/SEEN.TXT"), "there before");
}

// What appears in the target while the extraction runs, after it looked
// at what the target held (here a file and a link that 7z's run puts there
// under members' names), is never written over or through: those members
// come out under names of their own.
TEST_F(StreamedExtractionTest, NamesTakenInTheTargetMeanwhileAreNeverWrittenOverOrThrough) {
  const std::string real = platform::FindHostProgram("7z");
  if (real.empty()) GTEST_SKIP() << "7z is not installed";
  MakeArj("UP.ARJ");
  Write("SECRET/PASSWD", "outside the work directory");
  const std::string target = C("DL/$VSCAN$");
  std::string fake = dir_.Write("fakebin/7z", "#!/bin/sh\nprintf 'there before' > '" + target + "/M2.TXT'\n"
                                              "ln -s '" + C("SECRET/PASSWD") + "' '" + target + "/M3.TXT'\n"
                                              "exec '" + real + "' \"$@\"\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  const std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  EXPECT_EQ(ExtractArj("UP.ARJ"), 0) << Log();
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(Read("DL/$VSCAN$/M2.TXT"), "there before");
  EXPECT_TRUE(std::filesystem::is_symlink(target + "/M3.TXT"));
  EXPECT_EQ(Read("SECRET/PASSWD"), "outside the work directory");
  EXPECT_EQ(Read("DL/$VSCAN$/M2~1.TXT"), Text(2));
  EXPECT_EQ(Read("DL/$VSCAN$/M3~1.TXT"), Text(3));
  EXPECT_EQ(Read("DL/$VSCAN$/M4.TXT"), Text(4));
}

TEST_F(StreamedExtractionTest, AnArjMadeOnUnixWithExecutableMembersIsExtractedAndConvertedWhole) {
  // Modes 0755, 0664, 0777 and 0644: an ARJ made on Unix keeps them where a
  // DOS archive keeps its attributes.
  struct File {
    const char* name;
    const char* mode;
    std::string data;
  } files[] = {{"GAME.EXE", "755", SampleText(4000, 1)},
               {"NOTES.TXT", "664", "notes\r\n"},
               {"SETUP.BAT", "777", "@echo off\r\n"},
               {"README.TXT", "644", "read me\r\n"},
               {"EMPTY.TXT", "664", ""}};
  std::vector<std::string> argv = {"arj", "a", "-y", C("DL/GAME.ARJ")};
  for (const File& f : files) {
    Write(std::string("SRC/") + f.name, f.data);
    ASSERT_TRUE(Tool({"chmod", f.mode, C(std::string("SRC/") + f.name)}));
    argv.push_back(f.name);
  }
  ASSERT_TRUE(Tool(argv, C("SRC")));

  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\GAME.ARJ"), 0);
  MakeDir("DL/$CVT$");
  EXPECT_EQ(Run("ARJ.EXE", " e -y C:\\DL\\GAME.ARJ C:\\DL\\$CVT$\\"), 0);
  EXPECT_EQ(Names("DL/$CVT$"), (std::vector<std::string>{"EMPTY.TXT", "GAME.EXE", "NOTES.TXT",
                                                         "README.TXT", "SETUP.BAT"}));
  // Converted to ZIP, and from the files it was made of, to ARJ again.
  EXPECT_EQ(Run("PKZIP.EXE ", "C:\\DL\\GAME.ZIP C:\\DL\\$CVT$\\*.*"), 0);
  EXPECT_EQ(Run("ARJ.EXE", " a -e -y C:\\DL\\AGAIN.ARJ C:\\DL\\$CVT$\\*.*"), 0);
  for (const char* back : {"Pkunzip.exe -O C:\\DL\\GAME.ZIP", "ARJ.EXE e -y C:\\DL\\AGAIN.ARJ"}) {
    SCOPED_TRACE(back);
    std::string program(back, std::string_view(back).find(' '));
    std::string tail = std::string(back).substr(program.size()) + " C:\\DL\\BACK";
    MakeDir("DL/BACK");
    EXPECT_EQ(Run(program, tail), 0);
    for (const File& f : files) EXPECT_EQ(Read(std::string("DL/BACK/") + f.name), f.data) << f.name;
    EXPECT_EQ(Names("DL/BACK").size(), std::size(files));
    (void)platform::HostRemoveTree(C("DL/BACK"));
  }
}

TEST_F(ExtractionTest, MoreDataThanDeclaredIsCutOffAtTheLimitAndRemoved) {
  setenv("KELVORN_MAX_BYTES", "1048576", 1);
  // A ZIP read here whose deflated member declares 1000 bytes and holds
  // 3 MiB: no more than the declared size is ever written, and the member
  // counts as damaged.
  Write("SRC/ZEROS.DAT", std::string(3 << 20, '\0'));
  ASSERT_TRUE(Tool({"zip", "-q", "-j", C("DL/LIAR.ZIP"), C("SRC/ZEROS.DAT")}));
  std::string zip = Read("DL/LIAR.ZIP");
  for (std::size_t at : {std::size_t(22), zip.find("PK\x01\x02") + 24}) {
    zip.replace(at, 4, std::string("\xe8\x03\x00\x00", 4));
  }
  Write("DL/LIAR.ZIP", zip);
  Write("DL/$VSCAN$/SEEN.TXT", "there before");
  EXPECT_EQ(Unzip("LIAR.ZIP"), 1);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"SEEN.TXT"}));
  EXPECT_NE(Log().find("damaged member: ZEROS.DAT"), std::string::npos) << Log();

  // An extractor that writes far more than the listing declares, as a lying
  // archive could make unar do: the limit holds while the data streams.
  std::string fake = dir_.Write("fakebin/unar", "#!/bin/sh\nexec head -c 5000000 /dev/zero\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  Write("DL/SMALL.ZOO", StoredZoo({{"A.TXT", "a"}, {"B.TXT", "b"}}));
  EXPECT_EQ(Run("ZOO.EXE", " -extract C:\\DL\\SMALL.ZOO C:\\DL\\$VSCAN$"), 3);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"SEEN.TXT"}));
  EXPECT_EQ(Names("DL"), (std::vector<std::string>{"$VSCAN$", "LIAR.ZIP", "SMALL.ZOO"}));
}

TEST_F(ExtractionTest, DeclaredSizesThatOverflowWhenAddedAreStillRefused) {
  // Sizes of 4 GB each in a ZIP read here: refused before a byte is written.
  Write("DL/BIG.ZIP", StoredZip({{"A.TXT", "a", 0100644, 4000000000},
                                 {"B.TXT", "b", 0100644, 4000000000}}));
  EXPECT_EQ(Unzip("BIG.ZIP"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());

  // Sizes of 4 EiB each, as lsar may list them: their sum does not fit in
  // 64 bits, and must not wrap round to a small number.
  std::string listing =
      "{\"lsarFormatName\":\"Zoo\",\"lsarContents\":["
      "{\"XADIndex\":0,\"XADFileName\":\"A.TXT\",\"XADFileSize\":4000000000000000000},"
      "{\"XADIndex\":1,\"XADFileName\":\"B.TXT\",\"XADFileSize\":4000000000000000000},"
      "{\"XADIndex\":2,\"XADFileName\":\"C.TXT\",\"XADFileSize\":4000000000000000000}]}";
  std::string fake = dir_.Write("fakebin/lsar", "#!/bin/sh\ncat <<'EOF'\n" + listing + "\nEOF\n");
  ASSERT_TRUE(Tool({"chmod", "755", fake}));
  std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  Write("DL/HUGE.ZOO", StoredZoo({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}}));
  EXPECT_EQ(Run("ZOO.EXE", " -extract C:\\DL\\HUGE.ZOO C:\\DL\\$VSCAN$"), 3);
  EXPECT_TRUE(Names("DL/$VSCAN$").empty());
  EXPECT_NE(Log().find("refused"), std::string::npos) << Log();
}

TEST_F(ExtractionTest, ADamagedArchiveFailsButItsSoundMembersAreThereForTheScanner) {
  std::string zip = StoredZip({{"GOOD.TXT", "sound member"}, {"BAD.TXT", SampleText(500, 3)},
                               {"LAST.TXT", "after the damage"}});
  std::size_t bad_data = zip.find("BAD.TXT") + 7 + 100;  // inside BAD.TXT's stored data
  Write("DL/HALF.ZIP", Damaged(zip, bad_data));
  EXPECT_EQ(Unzip("HALF.ZIP"), 1);
  EXPECT_EQ(Read("DL/$VSCAN$/GOOD.TXT"), "sound member");
  EXPECT_EQ(Read("DL/$VSCAN$/LAST.TXT"), "after the damage");
  EXPECT_TRUE(OnlyRegularFiles());
}

TEST_F(ExtractionTest, NestedArchivesKeepTheirExtensionWhenRenamed) {
  std::string inner = StoredZip({{"INNER.ZIP", "not really"}});
  Write("DL/$VSCAN$/INNER.ZIP", inner);
  EXPECT_EQ(Run("Pkunzip.exe", " -O C:\\DL\\$VSCAN$\\INNER.ZIP C:\\DL\\$VSCAN$"), 0);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"INNER.ZIP", "INNER~1.ZIP"}));
  EXPECT_EQ(Read("DL/$VSCAN$/INNER.ZIP"), inner);
}

}  // namespace
}  // namespace tools::testing
