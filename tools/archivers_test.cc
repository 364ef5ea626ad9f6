// The archiver stand-ins run through the machine's exec with the command
// tails kvorn695 builds, on archives the real tools made (or, for ZOO and
// PAK, that the test builds byte by byte).

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/test_support.h"

namespace tools::testing {
namespace {

struct Sample {
  std::string name;
  std::string data;
};

std::vector<Sample> Samples() {
  std::string binary;
  for (int i = 0; i < 300; ++i) binary += char((i * 37) & 0xFF);
  return {{"BIG.TXT", SampleText(20000, 1)}, {"SMALL.DAT", binary}, {"EMPTY.TXT", ""}};
}

// How kvorn695 runs one archiver, by type.
struct ArchiverCase {
  const char* label;
  const char* archive;       // the upload's name
  const char* test_program;  // CRC test: switch text, then upload path and name
  const char* test_switch;
  const char* extract_program;  // extraction: switches, archive, " ", target, end
  const char* extract_switch;
  const char* target_end;       // "\" for ARJ and LHA only
  bool header_damage_shows;     // the format checks its headers
};

const ArchiverCase kWritable[] = {
    {"ZIP", "UP.ZIP", "PKUNZIP.EXE", " -t ", "Pkunzip.exe", " -O ", "", true},
    {"ARJ", "UP.ARJ", "ARJ.EXE", " t ", "ARJ.EXE", " e -y ", "\\", true},
    {"LZH", "UP.LZH", "LHA.EXE", " t ", "LHA.EXE", " e ", "\\", true},
    {"ARC", "UP.ARC", "PKXARC.COM", " -t ", "PKXARC.COM", " -r ", "", false},
};

// LZH archives are written by jlha (Debian package jlha-utils), which not
// every machine has: where it is missing, the cases that write one are
// skipped with a note.
bool CanWrite(std::string_view label) {
  if (label != "LZH" || !platform::FindHostProgram("jlha").empty()) return true;
  std::printf("[  SKIPPED ] the LZH case: jlha (Debian package jlha-utils) is not installed\n");
  return false;
}

class ArchiverTest : public StandInTest {
 protected:
  // Makes C:\DL\name from the samples with the real tool of the format.
  bool MakeWithRealTool(std::string_view label, const std::string& name) {
    std::string src = MakeDir("SRC");
    std::vector<std::string> names;
    for (const Sample& s : Samples()) {
      Write("SRC/" + s.name, s.data);
      names.push_back(s.name);
    }
    MakeDir("DL");
    std::string archive = C("DL/" + name);
    std::vector<std::string> argv;
    if (label == "ZIP") argv = {"zip", "-q", archive};
    if (label == "ARJ") argv = {"arj", "a", "-e", "-y", archive};
    if (label == "LZH") argv = {"jlha", "a", archive};
    if (label == "ARC") argv = {"arc", "a", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    return Tool(argv, src);
  }

  int Test(const ArchiverCase& a, const std::string& name) {
    return Run(a.test_program, std::string(a.test_switch) + "C:\\DL\\" + name);
  }
  int Extract(const ArchiverCase& a, const std::string& name, const std::string& target) {
    return Run(a.extract_program,
               std::string(a.extract_switch) + "C:\\DL\\" + name + " " + target + a.target_end);
  }

  void ExpectSamplesIn(std::string_view dir) {
    std::vector<std::string> expected;
    for (const Sample& s : Samples()) {
      expected.push_back(s.name);
      EXPECT_EQ(Read(std::string(dir) + "/" + s.name), s.data) << s.name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir), expected);
  }
};

TEST_F(ArchiverTest, SoundArchivesPassTheTestAndExtractFlat) {
  for (const ArchiverCase& a : kWritable) {
    SCOPED_TRACE(a.label);
    if (!CanWrite(a.label)) continue;
    ASSERT_TRUE(MakeWithRealTool(a.label, a.archive));
    MakeDir("DL/$VSCAN$");
    EXPECT_EQ(Test(a, a.archive), 0);
    EXPECT_EQ(Extract(a, a.archive, "C:\\DL\\$VSCAN$"), 0);
    ExpectSamplesIn("DL/$VSCAN$");
    EXPECT_EQ(Names("DL"), (std::vector<std::string>{"$VSCAN$", a.archive}));
    platform::HostRemoveTree(C("DL"));
  }
}

TEST_F(ArchiverTest, DamagedCopiesFailTheTestAndTheExtraction) {
  for (const ArchiverCase& a : kWritable) {
    SCOPED_TRACE(a.label);
    if (!CanWrite(a.label)) continue;
    ASSERT_TRUE(MakeWithRealTool(a.label, a.archive));
    std::string sound = Read(std::string("DL/") + a.archive);
    ASSERT_GT(sound.size(), 100u);
    std::vector<std::pair<std::string, std::string>> copies = {
        {"FLIPPED", Damaged(sound, sound.size() / 2)},
        {"CUT", sound.substr(0, sound.size() * 2 / 3)},
    };
    if (a.header_damage_shows) copies.emplace_back("HEADER", Damaged(sound, 3));
    for (const auto& [kind, bytes] : copies) {
      SCOPED_TRACE(kind);
      std::string name = kind + "." + a.label;
      Write("DL/" + name, bytes);
      EXPECT_NE(Test(a, name), 0);
      MakeDir("DL/W");
      EXPECT_NE(Extract(a, name, "C:\\DL\\W"), 0);
      platform::HostRemoveTree(C("DL/W"));
    }
    platform::HostRemoveTree(C("DL"));
  }
}

TEST_F(ArchiverTest, WhatTheyDoNotKnowIsNotTheirs) {
  // An ARJ archive under a ZIP name: neither tested nor extracted as a ZIP.
  ASSERT_TRUE(MakeWithRealTool("ARJ", "REAL.ARJ"));
  Write("DL/FAKE.ZIP", Read("DL/REAL.ARJ"));
  MakeDir("DL/W");
  EXPECT_NE(Run("PKUNZIP.EXE", " -t C:\\DL\\FAKE.ZIP"), 0);
  EXPECT_NE(Run("PKUNZIP.EXE", " -O C:\\DL\\FAKE.ZIP C:\\DL\\W"), 0);
  EXPECT_TRUE(Names("DL/W").empty());
  // Missing archive, missing target, wrong tail.
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\NONE.ZIP"), 2);
  EXPECT_EQ(Run("ARJ.EXE", " e -y C:\\DL\\REAL.ARJ C:\\DL\\NOWHERE\\"), 2);
  EXPECT_EQ(Run("ARJ.EXE", " q C:\\DL\\REAL.ARJ"), 2);
  EXPECT_EQ(Run("ZOO.EXE", ""), 2);
}

// That the adders test what they wrote is shown with a lying archiver in
// adders_test.cc; here, that an honest archive holds the work files whole.
TEST_F(ArchiverTest, ConversionArchivesHoldTheWorkFilesWhole) {
  struct AddCase {
    const char* label;
    const char* program;  // as the conversion names it
    const char* add_switch;
    ArchiverCase reader;
  } cases[] = {
      {"ZIP", "PKZIP.EXE ", "", kWritable[0]},
      {"ARJ", "ARJ.EXE", " a -e -y ", kWritable[1]},
      {"LZH", "LHA.EXE", " a ", kWritable[2]},
  };
  for (const AddCase& a : cases) {
    SCOPED_TRACE(a.label);
    if (!CanWrite(a.label)) continue;
    MakeDir("DL/$CVT$");
    for (const Sample& s : Samples()) Write("DL/$CVT$/" + s.name, s.data);
    std::string name = std::string("FOO.") + a.label;
    EXPECT_EQ(Run(a.program, std::string(a.add_switch) + "C:\\DL\\" + name + " C:\\DL\\$CVT$\\*.*"), 0);
    // What the stand-ins wrote, their own test and extraction read back whole.
    EXPECT_EQ(Test(a.reader, name), 0);
    MakeDir("DL/BACK");
    EXPECT_EQ(Extract(a.reader, name, "C:\\DL\\BACK"), 0);
    ExpectSamplesIn("DL/BACK");
    platform::HostRemoveTree(C("DL"));
  }
}

TEST_F(ArchiverTest, AddingNothingOrToAGarbageArchiveFails) {
  MakeDir("DL/EMPTY");
  EXPECT_NE(Run("ARJ.EXE", " a -e -y C:\\DL\\NONE.ARJ C:\\DL\\EMPTY\\*.*"), 0);
  EXPECT_NE(Run("PKZIP.EXE ", "C:\\DL\\NONE.ZIP C:\\DL\\MISSING\\*.*"), 0);
  EXPECT_EQ(Names("DL"), (std::vector<std::string>{"EMPTY"}));

  Write("DL/WORK/A.TXT", "a");
  Write("DL/OLD.ZIP", "this is no zip archive");
  EXPECT_NE(Run("PKZIP.EXE ", "C:\\DL\\OLD.ZIP C:\\DL\\WORK\\*.*"), 0);
  EXPECT_EQ(Read("DL/OLD.ZIP"), "this is no zip archive");
}

TEST_F(ArchiverTest, ArjCommentGoesIntoTheArchive) {
  ASSERT_TRUE(MakeWithRealTool("ARJ", "UP.ARJ"));
  Write("DL/BBS_AD.TXT", "Call the Kelvorn BBS tonight\r\n");
  EXPECT_EQ(Run("ARJ.EXE ", "c  C:\\DL\\UP.ARJ -zC:\\DL\\BBS_AD.TXT"), 0);
  std::string listing;
  ASSERT_TRUE(Tool({"arj", "l", C("DL/UP.ARJ")}, "", &listing));
  EXPECT_NE(listing.find("Call the Kelvorn BBS tonight"), std::string::npos) << listing;
  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\UP.ARJ"), 0);
  EXPECT_EQ(Run("ARJ.EXE ", "c  C:\\DL\\UP.ARJ -zC:\\DL\\NONE.TXT"), 2);
}

TEST_F(ArchiverTest, ZipCommentProgramStampsTheArchive) {
  ASSERT_TRUE(MakeWithRealTool("ZIP", "UP.ZIP"));
  std::string before = Read("DL/UP.ZIP");
  EXPECT_EQ(Run("ZN.EXE", "/O  C:\\DL\\UP.ZIP"), 2);  // no comment file set
  EXPECT_EQ(Read("DL/UP.ZIP"), before);

  Write("AD.TXT", std::string("Visit the Kelvorn BBS\r\n\x1a") + "after the end mark");
  setenv("KELVORN_ZIP_COMMENT", C("AD.TXT").c_str(), 1);
  EXPECT_EQ(Run("ZN.EXE", "/O  C:\\DL\\UP.ZIP"), 0);
  std::string comment;
  ASSERT_TRUE(Tool({"unzip", "-z", C("DL/UP.ZIP")}, "", &comment));
  EXPECT_NE(comment.find("Visit the Kelvorn BBS"), std::string::npos) << comment;
  EXPECT_EQ(comment.find("after the end mark"), std::string::npos) << comment;
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\UP.ZIP"), 0);

  setenv("KELVORN_ZIP_COMMENT", "C:\\AD.TXT", 1);  // a DOS path works as well
  EXPECT_EQ(Run("ZN.EXE", "/O  C:\\DL\\UP.ZIP"), 0);
  setenv("KELVORN_ZIP_COMMENT", C("NONE.TXT").c_str(), 1);
  EXPECT_EQ(Run("ZN.EXE", "/O  C:\\DL\\UP.ZIP"), 2);
}

// ZOO and PAK, which no host tool writes: archives built byte by byte.
TEST_F(ArchiverTest, ZooAndPakArchivesAreTestedAndExtracted) {
  const std::vector<SimpleMember> members = {{"HELLO.TXT", "Hello from 1991\r\n"},
                                             {"DATA.BIN", SampleText(3000, 7)}};
  struct Case {
    const char* name;
    std::string bytes;
    const char* test_program;
    const char* test_switch;
    const char* extract_program;
    const char* extract_switch;
  } cases[] = {
      {"UP.ZOO", StoredZoo(members), "ZOO.EXE", " -t ", "ZOO.EXE", " -extract "},
      {"UP.PAK", StoredPak(members), "PAK.EXE", " t ", "PAK.EXE", " e /WA "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(std::string("DL/") + c.name, c.bytes);
    MakeDir("DL/$VSCAN$");
    EXPECT_EQ(Run(c.test_program, std::string(c.test_switch) + "C:\\DL\\" + c.name), 0);
    EXPECT_EQ(Run(c.extract_program, std::string(c.extract_switch) + "C:\\DL\\" + c.name +
                                         " C:\\DL\\$VSCAN$"),
              0);
    EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"DATA.BIN", "HELLO.TXT"}));
    EXPECT_EQ(Read("DL/$VSCAN$/HELLO.TXT"), "Hello from 1991\r\n");
    EXPECT_EQ(Read("DL/$VSCAN$/DATA.BIN"), members[1].data);

    std::string bad = std::string("BAD") + (c.name + 2);
    Write("DL/" + bad, Damaged(c.bytes, c.bytes.size() / 2));
    EXPECT_NE(Run(c.test_program, std::string(c.test_switch) + "C:\\DL\\" + bad), 0);
    platform::HostRemoveTree(C("DL"));
  }
}

}  // namespace
}  // namespace tools::testing
