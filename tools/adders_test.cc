// The adding stand-ins never report success for an archive that does not
// hold what was added: with a host archiver that lies (it runs the real tool,
// then damages what it wrote and still exits 0) every adder fails, and a new
// archive is removed, so kvorn695 keeps the upload it would have replaced.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

// A host tool of the given name, first on the host PATH while it lives, that
// runs the real one and then, when its first argument is one of the writing
// commands (any, when none are given), overwrites 64 bytes in the middle of
// every archive named among its arguments. It tells the truth when asked to
// test, so only the stand-in's own check can catch it.
class LyingTool {
 public:
  LyingTool(const platform::TempDir& dir, const std::string& name, const std::string& writing)
      : saved_path_(getenv("PATH")) {
    real_ = platform::FindHostProgram(name);
    if (real_.empty()) return;
    const std::string bin = dir.MakeDir("liars");
    const std::string script = bin + "/" + name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "\"" << real_ << "\" \"$@\"\n"
                          << "status=$?\n"
                          << "case \" " << writing << " \" in \"  \"|*\" $1 \"*) ;; *) exit $status ;; esac\n"
                          << "for a in \"$@\"; do\n"
                          << "  case \"$a\" in *.[Zz][Ii][Pp]|*.[Aa][Rr][Jj]|*.[Ll][Zz][Hh])\n"
                          << "    [ -f \"$a\" ] || continue\n"
                          << "    size=$(stat -c %s \"$a\")\n"
                          << "    dd if=/dev/urandom of=\"$a\" bs=1 count=64 seek=$((size / 2))"
                          << " conv=notrunc 2>/dev/null ;;\n"
                          << "  esac\n"
                          << "done\n"
                          << "exit 0\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
  }
  ~LyingTool() { setenv("PATH", saved_path_.c_str(), 1); }
  bool present() const { return !real_.empty(); }

 private:
  std::string saved_path_;
  std::string real_;
};

struct AdderCase {
  const char* label;
  const char* liar;     // the host tool that lies
  const char* writing;  // its commands that write an archive ("" all)
  const char* program;  // the stand-in as kvorn695 runs it
  const char* tail;
  const char* archive;  // below C:\DL
};

const AdderCase kAdders[] = {
    {"PKZIP", "zip", "", "PKZIP.EXE ", "C:\\DL\\UP.ZIP C:\\CVT\\*.*", "UP.ZIP"},
    {"ARJ a", "arj", "a", "ARJ.EXE", " a -e -y C:\\DL\\UP.ARJ C:\\CVT\\*.*", "UP.ARJ"},
    {"LHA a", "jlha", "a", "LHA.EXE", " a C:\\DL\\UP.LZH C:\\CVT\\*.*", "UP.LZH"},
};

class LyingArchiverTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("DL");
    MakeDir("CVT");
    // Compressible and large enough that the middle of the archive is member data.
    Write("CVT/README.TXT", SampleText(40000, 7));
    Write("CVT/GAME.EXE", SampleText(30000, 8));
  }
};

TEST_F(LyingArchiverTest, AnArchiveThatFailsItsCheckIsRefusedAndRemoved) {
  for (const AdderCase& c : kAdders) {
    SCOPED_TRACE(c.label);
    LyingTool liar(dir_, c.liar, c.writing);
    if (!liar.present()) {
      std::cout << "[  SKIPPED ] " << c.label << ": " << c.liar << " is not installed\n";
      continue;
    }
    EXPECT_NE(Run(c.program, c.tail), 0);
    EXPECT_EQ(Names("DL"), std::vector<std::string>{});
    // What the conversion would have deleted afterwards is all there.
    EXPECT_EQ(Read("CVT/README.TXT"), SampleText(40000, 7));
    EXPECT_EQ(Read("CVT/GAME.EXE"), SampleText(30000, 8));
  }
}

TEST_F(LyingArchiverTest, AnHonestArchiverStillSucceeds) {
  // The same tails with the real tools: the check refuses only what is wrong.
  for (const AdderCase& c : kAdders) {
    SCOPED_TRACE(c.label);
    if (platform::FindHostProgram(c.liar).empty()) continue;
    EXPECT_EQ(Run(c.program, c.tail), 0);
    EXPECT_EQ(Names("DL"), std::vector<std::string>{c.archive});
    (void)platform::HostRemoveFile(C(std::string("DL/") + c.archive));
  }
}

// A link among the files a wildcard names is never added, nor what it
// points to; the regular files beside it are.
TEST_F(LyingArchiverTest, ALinkAmongTheFilesIsNeverAdded) {
  Write("SECRET/PASSWD", "the secret outside the work directory");
  ASSERT_EQ(symlink(C("SECRET/PASSWD").c_str(), C("CVT/LINK.TXT").c_str()), 0);
  for (const AdderCase& c : kAdders) {
    SCOPED_TRACE(c.label);
    if (platform::FindHostProgram(c.liar).empty()) continue;
    EXPECT_EQ(Run(c.program, c.tail), 0) << Log();
    std::string listing;
    ASSERT_TRUE(Tool({"lsar", C(std::string("DL/") + c.archive)}, "", &listing));
    EXPECT_NE(listing.find("README.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("GAME.EXE"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("LINK.TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("PASSWD"), std::string::npos) << listing;
    (void)platform::HostRemoveFile(C(std::string("DL/") + c.archive));
  }
}

TEST_F(LyingArchiverTest, AnArjCommentThatDamagesTheArchiveFails) {
  ASSERT_TRUE(Tool({"arj", "a", "-e", "-y", C("DL/UP.ARJ"), C("CVT/README.TXT"), C("CVT/GAME.EXE")}));
  Write("AD.TXT", "Uploaded to the Kelvorn test board\r\n");
  LyingTool liar(dir_, "arj", "c");
  ASSERT_TRUE(liar.present());
  EXPECT_NE(Run("ARJ.EXE", " c C:\\DL\\UP.ARJ -zC:\\AD.TXT"), 0) << Log();
}

// A host arj, first on the host PATH while it lives, that runs the real one
// and, after a comment ("arj c ARCHIVE ..."), does damage to ARCHIVE with a
// shell command ("$real": the real arj, "$a": the archive) and still exits 0.
class DamagingArj {
 public:
  DamagingArj(const platform::TempDir& dir, const std::string& damage)
      : saved_path_(getenv("PATH")), real_(platform::FindHostProgram("arj")) {
    if (real_.empty()) return;
    const std::string bin = dir.MakeDir("damaging-arj");
    const std::string script = bin + "/arj";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "real='" << real_ << "'\n"
                          << "\"$real\" \"$@\" || exit $?\n"
                          << "[ \"$1\" = c ] || exit 0\n"
                          << "a=\"$2\"\n"
                          << "( " << damage << " ) >/dev/null 2>&1\n"
                          << "exit 0\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
  }
  ~DamagingArj() { setenv("PATH", saved_path_.c_str(), 1); }
  bool present() const { return !real_.empty(); }

 private:
  std::string saved_path_;
  std::string real_;
};

// What the check after a comment must catch without decoding the archive
// again: some of these arj's own test would pass (a member gone, a member
// of other data, another comment).
TEST_F(LyingArchiverTest, ACommentedCopyUnlikeTheArchiveIsRefused) {
  struct Damage {
    const char* label;
    const char* command;
  };
  const Damage kDamages[] = {
      {"cut short", "truncate -s $(( $(stat -c %s \"$a\") - 300 )) \"$a\""},
      {"a header's CRC", "printf '\\377' | dd of=\"$a\" bs=1 seek=12 conv=notrunc"},
      {"a member's data", "printf 'XXXXXXXX' | dd of=\"$a\" bs=1 seek=$(( $(stat -c %s \"$a\") - 900 ))"
                          " conv=notrunc"},
      {"a member gone", "\"$real\" d -y \"$a\" GAME.EXE"},
      {"a member of other data",
       "d=$(mktemp -d) && cd \"$d\" && printf other > GAME.EXE && \"$real\" a -y \"$a\" GAME.EXE;"
       " rm -rf \"$d\""},
      {"another comment",
       "d=$(mktemp -d) && printf 'Another board\\r\\n' > \"$d/x\" && \"$real\" c \"$a\" -y \"-z$d/x\";"
       " rm -rf \"$d\""},
      // The first member's name changed, its header's CRC-32 made right.
      {"a member renamed", R"(python3 - "$a" <<'EOF'
import sys, zlib
data = bytearray(open(sys.argv[1], 'rb').read())
at = 4 + (data[2] | data[3] << 8) + 4 + 2
size = data[at + 2] | data[at + 3] << 8
header = at + 4
data[header + data[header]] ^= 0x01
data[header + size:header + size + 4] = zlib.crc32(bytes(data[header:header + size])).to_bytes(4, 'little')
open(sys.argv[1], 'wb').write(bytes(data))
EOF
)"},
  };
  if (platform::FindHostProgram("arj").empty()) GTEST_SKIP() << "arj is not installed";
  ASSERT_TRUE(Tool({"arj", "a", "-e", "-y", C("DL/UP.ARJ"), C("CVT/README.TXT"), C("CVT/GAME.EXE")}));
  const std::string before = Read("DL/UP.ARJ");
  Write("AD.TXT", "Uploaded to the Kelvorn test board\r\n");
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.label);
    DamagingArj arj(dir_, d.command);
    Write("DL/UP.ARJ", before);
    EXPECT_NE(Run("ARJ.EXE", " c C:\\DL\\UP.ARJ -zC:\\AD.TXT"), 0) << Log();
    EXPECT_EQ(Read("DL/UP.ARJ"), before);  // the archive as it was
    EXPECT_EQ(Names("DL"), std::vector<std::string>{"UP.ARJ"});
  }
  // The real arj: the comment is there, and nothing else changed.
  EXPECT_EQ(Run("ARJ.EXE", " c C:\\DL\\UP.ARJ -zC:\\AD.TXT"), 0) << Log();
  std::string listing;
  ASSERT_TRUE(Tool({"arj", "l", C("DL/UP.ARJ")}, "", &listing));
  EXPECT_NE(listing.find("Uploaded to the Kelvorn test board"), std::string::npos) << listing;
  EXPECT_EQ(Read("DL/UP.ARJ").substr(Read("DL/UP.ARJ").size() - 1000), before.substr(before.size() - 1000));
}

// arj keeps a short comment whole, cuts a long one to the whole lines that
// fit (or keeps none of a long single line), and stops at a NUL: each is
// the comment asked for.
TEST_F(LyingArchiverTest, EveryCommentArjKeepsPassesTheCheck) {
  if (platform::FindHostProgram("arj").empty()) GTEST_SKIP() << "arj is not installed";
  const std::string lines = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "Line " + std::to_string(i) + " of the advertisement, long enough\r\n";
    return s;
  }();
  const std::pair<const char*, std::string> kComments[] = {
      {"empty", ""},
      {"one line", "Call us\r\n"},
      {"no line end", "Call us"},
      {"2000 bytes", std::string(2000, 'x')},
      {"many lines", lines},
      {"one long line", std::string(3000, 'y')},
      {"a NUL", std::string("before\0after\r\n", 15)},
  };
  ASSERT_TRUE(Tool({"arj", "a", "-e", "-y", C("DL/UP.ARJ"), C("CVT/README.TXT"), C("CVT/GAME.EXE")}));
  for (const auto& [label, text] : kComments) {
    SCOPED_TRACE(label);
    Write("AD.TXT", text);
    EXPECT_EQ(Run("ARJ.EXE", " c C:\\DL\\UP.ARJ -zC:\\AD.TXT"), 0) << Log();
  }
}

// The archivers are handed the members all at once (zip a directory, arj a
// wildcard), never one path per file, whatever their number; every member
// is there with its data, and of two files of one name from two
// directories the later is kept, as when each is added in turn.
TEST_F(LyingArchiverTest, TheArchiversAreHandedTheMembersAtOnce) {
  constexpr int kFiles = 1200;  // their names far more than a pipe takes at once
  for (int i = 0; i < kFiles; ++i) Write("CVT/F" + std::to_string(i) + ".TXT", "file " + std::to_string(i));
  MakeDir("MORE");
  Write("MORE/README.TXT", std::string(40000, 'r'));  // the same size as CVT's
  const std::string saved_path = getenv("PATH");
  const std::string bin = dir_.MakeDir("counting");
  const std::string counts = dir_ / "argument-counts";
  for (const char* tool : {"zip", "arj"}) {
    std::ofstream(bin + "/" + tool) << "#!/bin/sh\necho $# >> '" << counts << "'\nexec '"
                                    << platform::FindHostProgram(tool) << "' \"$@\"\n";
    chmod((bin + "/" + tool).c_str(), 0755);
  }
  setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
  for (const AdderCase& c : kAdders) {
    if (std::string(c.liar) == "jlha") continue;  // jlha takes bare names: it stores the paths it is given
    SCOPED_TRACE(c.label);
    (void)platform::HostRemoveFile(counts);
    EXPECT_EQ(Run(c.program, std::string(c.tail) + " C:\\MORE\\*.*"), 0) << Log();
    std::ifstream in(counts);
    for (int n = 0; in >> n;) EXPECT_LT(n, 16) << "arguments to the archiver";
    const std::string out = dir_.MakeDir(std::string("out-") + c.liar);
    ASSERT_TRUE(Tool(std::string(c.liar) == "zip"
                         ? std::vector<std::string>{"unzip", "-qq", C(std::string("DL/") + c.archive), "-d", out}
                         : std::vector<std::string>{"arj", "e", "-y", C(std::string("DL/") + c.archive), out + "/"}));
    std::vector<platform::HostEntry> entries;
    ASSERT_EQ(platform::HostListDirectory(out, &entries), platform::kOk);
    EXPECT_EQ(entries.size(), std::size_t(kFiles + 2));
    EXPECT_EQ(dir_.Read(std::string("out-") + c.liar + "/F123.TXT"), "file 123");
    EXPECT_EQ(dir_.Read(std::string("out-") + c.liar + "/README.TXT"), std::string(40000, 'r'));
    EXPECT_EQ(Names("DL"), std::vector<std::string>{c.archive});  // no work directory left
    (void)platform::HostRemoveFile(C(std::string("DL/") + c.archive));
  }
  setenv("PATH", saved_path.c_str(), 1);
}

// Files on another file system than the archive cannot be linked beside it:
// they are added all the same, by their paths.
TEST_F(LyingArchiverTest, FilesOnAnotherFileSystemAreAddedByTheirPaths) {
  struct stat tmp_stat, shm_stat;
  if (stat(dir_.path().c_str(), &tmp_stat) != 0 || stat("/dev/shm", &shm_stat) != 0 ||
      tmp_stat.st_dev == shm_stat.st_dev) {
    GTEST_SKIP() << "no second file system (/dev/shm) to put the files on";
  }
  char made[] = "/dev/shm/kelvorn-adders-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string other = made;
  std::ofstream(other + "/NOTES.TXT") << SampleText(5000, 3);
  setenv("KELVORN_DRIVES", ("C=" + c_ + ";E=" + other).c_str(), 1);
  platform::InitDrives("C=" + c_ + ";E=" + other);
  for (const AdderCase& c : kAdders) {
    SCOPED_TRACE(c.label);
    if (platform::FindHostProgram(c.liar).empty()) continue;
    std::string tail = c.tail;
    tail.replace(tail.find("C:\\CVT\\*.*"), 10, "E:\\*.*");
    EXPECT_EQ(Run(c.program, tail), 0) << Log();
    std::string listing;
    ASSERT_TRUE(Tool({"lsar", C(std::string("DL/") + c.archive)}, "", &listing));
    EXPECT_NE(listing.find("NOTES.TXT"), std::string::npos) << listing;
    (void)platform::HostRemoveFile(C(std::string("DL/") + c.archive));
  }
  std::filesystem::remove_all(other);
}

}  // namespace
}  // namespace tools::testing
