// The archiver stand-ins run through the machine's exec with the command
// tails kvorn695 builds, on archives the real tools made (or, for ZOO and
// PAK, that the test builds byte by byte).

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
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

bool CanWrite(std::string_view label) { return label != "LZH" || HaveJlha("the LZH case"); }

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
    (void)platform::HostRemoveTree(C("DL"));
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
      (void)platform::HostRemoveTree(C("DL/W"));
    }
    (void)platform::HostRemoveTree(C("DL"));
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
    (void)platform::HostRemoveTree(C("DL"));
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

class ConcurrentArchiverTest : public ArchiverTest {
 protected:
  // Runs the stand-ins of calls (program, tail) all at once, each in a
  // process of its own, as the nodes of a board do; their exit codes.
  std::vector<int> AtOnce(const std::vector<std::pair<std::string, std::string>>& calls) {
    std::vector<pid_t> children;
    for (const auto& [program, tail] : calls) {
      pid_t pid = fork();
      if (pid == 0) _exit(Run(program, tail) & 0xFF);
      children.push_back(pid);
    }
    std::vector<int> codes;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
  }

  // The members of node n's upload: names and contents of its own.
  std::vector<Sample> NodeFiles(int n) {
    const std::string tag = std::to_string(n);
    return {{"NODE" + tag + ".TXT", SampleText(150000 + 1000 * n, 10 + n)},
            {"OWN" + tag + ".DAT", std::string(2000 + n, char('a' + n))}};
  }
  // The members of an archive, extracted by the real tool: name to content.
  std::map<std::string, std::string> Members(const std::string& archive) {
    std::string out = MakeDir("OUT");
    std::map<std::string, std::string> members;
    if (Tool({"unar", "-q", "-o", out, "-D", archive})) {
      std::vector<platform::HostEntry> entries;
      (void)platform::HostListDirectory(out, &entries);
      for (const auto& e : entries) members[e.name] = Read("OUT/" + e.name);
    }
    (void)platform::HostRemoveTree(out);
    return members;
  }
  std::map<std::string, std::string> Expected(int n) {
    std::map<std::string, std::string> expected;
    for (const Sample& s : NodeFiles(n)) expected[s.name] = s.data;
    return expected;
  }
};

// ARJ writes a new or commented archive as ARJTEMP.$00 beside it, and zip
// its temporary file too: in one directory two of them would rename each
// other's work over their archives.
TEST_F(ConcurrentArchiverTest, ConversionsAndCommentsAtOnceInOneDirectoryNeverMeet) {
  constexpr int kNodes = 3;
  setenv("KELVORN_ZIP_COMMENT", C("ZIPAD.TXT").c_str(), 1);
  Write("ZIPAD.TXT", "The ZIP advertisement\r\n");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::pair<std::string, std::string>> adds, comments;
    for (int n = 0; n < kNodes; ++n) {
      const std::string tag = std::to_string(n);
      for (const Sample& s : NodeFiles(n)) Write("W" + tag + "/" + s.name, s.data);
      Write("AD" + tag + ".TXT", "Comment of node " + tag + "\r\n");
      adds.push_back({"ARJ.EXE", " a -e -y C:\\DL\\UP" + tag + ".ARJ C:\\W" + tag + "\\*.*"});
      adds.push_back({"PKZIP.EXE ", "C:\\DL\\UP" + tag + ".ZIP C:\\W" + tag + "\\*.*"});
      comments.push_back({"ARJ.EXE ", "c  C:\\DL\\UP" + tag + ".ARJ -zC:\\AD" + tag + ".TXT"});
      comments.push_back({"ZN.EXE", "/O  C:\\DL\\UP" + tag + ".ZIP"});
    }
    MakeDir("DL");
    EXPECT_EQ(AtOnce(adds), std::vector<int>(adds.size(), 0));
    EXPECT_EQ(AtOnce(comments), std::vector<int>(comments.size(), 0));
    std::vector<std::string> names;
    for (int n = 0; n < kNodes; ++n) {
      const std::string tag = std::to_string(n);
      names.push_back("UP" + tag + ".ARJ");
      names.push_back("UP" + tag + ".ZIP");
      EXPECT_EQ(Members(C("DL/UP" + tag + ".ARJ")), Expected(n)) << "UP" << tag << ".ARJ";
      EXPECT_EQ(Members(C("DL/UP" + tag + ".ZIP")), Expected(n)) << "UP" << tag << ".ZIP";
      std::string listing, comment;
      ASSERT_TRUE(Tool({"arj", "l", C("DL/UP" + tag + ".ARJ")}, "", &listing));
      EXPECT_NE(listing.find("Comment of node " + tag), std::string::npos) << listing;
      ASSERT_TRUE(Tool({"unzip", "-z", C("DL/UP" + tag + ".ZIP")}, "", &comment));
      EXPECT_NE(comment.find("The ZIP advertisement"), std::string::npos);
    }
    std::sort(names.begin(), names.end());
    // Nothing else: no ARJTEMP.$00, no zi......, no work directory.
    EXPECT_EQ(Names("DL"), names);
    (void)platform::HostRemoveTree(C("DL"));
  }
}

// The path of a temporary file of ARJ (ARJTEMP.$00) or zip (zi......)
// anywhere below dir, "" when there is none.
std::string ArchiverTemporary(const std::string& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind("ARJTEMP.", 0) == 0 || (name.size() == 8 && name.rfind("zi", 0) == 0)) {
      return it->path().string();
    }
  }
  return "";
}

TEST_F(ArchiverTest, AKilledArchiverLeavesNoTemporaryFileInTheUploadDirectory) {
  Write("W/BIG.TXT", SampleText(20000000, 3));
  MakeDir("DL");
  // A comment rewrites the whole archive: a large stored one keeps zip at it
  // long enough to be caught.
  std::string noise(48 << 20, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 24);
  Write("NOISE/NOISE.BIN", noise);
  ASSERT_TRUE(Tool({"zip", "-q", "-0", "-j", C("DL/UP.ZIP"), C("NOISE/NOISE.BIN")}));
  setenv("KELVORN_ZIP_COMMENT", Write("AD.TXT", SampleText(60000, 4)).c_str(), 1);
  struct Case {
    const char* program;
    const char* tail;
  } cases[] = {
      {"ARJ.EXE", " a -e -y C:\\DL\\NEW.ARJ C:\\W\\*.*"},
      {"PKZIP.EXE ", "C:\\DL\\NEW.ZIP C:\\W\\*.*"},
      {"ZN.EXE", "/O  C:\\DL\\UP.ZIP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.program);
    pid_t node = fork();
    if (node == 0) _exit(Run(k.program, k.tail));
    std::string temporary;
    bool ended = false;
    while (temporary.empty() && !ended) {
      temporary = ArchiverTemporary(C("DL"));
      if (temporary.empty()) ended = waitpid(node, nullptr, WNOHANG) == node;
    }
    if (!ended) {
      kill(node, SIGKILL);  // the stand-in and its tool end with it
      waitpid(node, nullptr, 0);
    }
    ASSERT_FALSE(temporary.empty()) << "it ended before its temporary file was seen";
    // The stand-in's own end follows a moment later; until then its
    // directory is rightly a live one.
    const std::string owner = std::filesystem::path(temporary).parent_path().string() + "/.owner";
    bool let_go = false;
    for (int i = 0; i < 1000 && !let_go; ++i) {
      int fd = open(owner.c_str(), O_RDONLY | O_CLOEXEC);
      let_go = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (fd >= 0) close(fd);
      if (!let_go) usleep(5000);
    }
    EXPECT_TRUE(let_go);
    // It was written in a private directory of the killed run, never beside
    // the upload, where a later run would take it for an upload of its own.
    EXPECT_NE(temporary.find("/DL/kv"), std::string::npos) << temporary;
    EXPECT_EQ(Names("DL").size(), 2u);  // UP.ZIP and the dead run's directory
    // The next stand-in at work there clears the dead run's directory away.
    Write("W2/SMALL.TXT", "small");
    EXPECT_EQ(Run("PKZIP.EXE ", "C:\\DL\\NEXT.ZIP C:\\W2\\SMALL.TXT"), 0);
    EXPECT_EQ(Names("DL"), (std::vector<std::string>{"NEXT.ZIP", "UP.ZIP"}));
    (void)platform::HostRemoveFile(C("DL/NEXT.ZIP"));
  }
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
    (void)platform::HostRemoveTree(C("DL"));
  }
}

}  // namespace
}  // namespace tools::testing
