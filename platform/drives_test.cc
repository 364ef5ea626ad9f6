#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dir_locks.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/process.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

// C: and D: on two directories of a fresh temporary tree:
//   c/BBS/DL/   c/files/Foo.Zip   c/README   d/
class DrivesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.MakeDir("c/BBS/DL");
    tmp.Write("c/files/Foo.Zip", "zip");
    tmp.Write("c/README", "text");
    tmp.MakeDir("d");
    c = tmp / "c";
    d = tmp / "d";
    InitDrives("C=" + c + ";d=" + d);
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
  }

  // c and d hold the host paths of the two drive roots; SetUp fills them, and the tests build
  // expected host results from them.
  TempDir tmp;
  std::string c, d;
};

TEST_F(DrivesTest, HostPathOfDosPaths) {
  ASSERT_EQ(symlink((c + "/BBS").c_str(), (c + "/TOBBS").c_str()), 0);
  ASSERT_EQ(symlink((c + "/README").c_str(), (c + "/TOFILE").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", (c + "/TONOWHERE").c_str()), 0);
  struct Case {
    const char* dos;
    int error;
    std::string host;
  } cases[] = {
      {"C:\\", kOk, c},
      {"c:\\bbs\\dl", kOk, c + "/BBS/DL"},
      {"C:\\FILES\\FOO.ZIP", kOk, c + "/files/Foo.Zip"},
      {"C:\\BBS\\..\\FILES", kOk, c + "/files"},
      {"C:\\..\\..\\README", kOk, c + "/README"},  // ".." stops at the root
      {"C:\\.\\BBS\\.\\DL\\", kOk, c + "/BBS/DL"},
      {"C:\\NEW.TXT", kOk, c + "/NEW.TXT"},         // new names as given
      {"C:\\files\\new.txt", kOk, c + "/files/new.txt"},
      {"C:\\BBS \\DL  \\FOO.ZIP  ", kOk, c + "/BBS/DL/FOO.ZIP"},
      {"C:/BBS/DL", kOk, c + "/BBS/DL"},
      {"BBS\\DL", kOk, c + "/BBS/DL"},              // relative to C:\ .
      {"D:\\", kOk, d},
      {"C:\\MISSING\\X", kPathNotFound, ""},
      {"C:\\README\\X", kPathNotFound, ""},         // a file is no directory
      {"C:\\TOBBS\\DL", kOk, c + "/TOBBS/DL"},       // a link on the way is followed
      {"c:\\tobbs\\dl", kOk, c + "/TOBBS/DL"},
      {"C:\\TOFILE\\X", kPathNotFound, ""},         // to a file: no directory either
      {"C:\\TONOWHERE\\X", kPathNotFound, ""},
      {"Q:\\X", kInvalidDrive, ""},
      {"Z:\\", kOk, InstalledStandIns().directory},  // the stand-ins' drive
      {"Z:\\TMP\\X", kPathNotFound, ""},  // no drive is the host root
  };
  for (const Case& k : cases) {
    std::string host;
    EXPECT_EQ(HostPath(k.dos, &host), k.error) << k.dos;
    if (k.error == kOk) {
      EXPECT_EQ(host, k.host) << k.dos;
    }
  }
  ASSERT_FALSE(InstalledStandIns().directory.empty()) << "the stand-ins are built beside the tests";
}

// Needs a host file system that tells ab from AB. "Ab" matches neither exactly, and 'A' sorts
// before 'a' in byte order, so AB is taken.
TEST_F(DrivesTest, ExactNameWinsOverOtherCase) {
  tmp.MakeDir("c/ab");
  tmp.MakeDir("c/AB");
  std::string host;
  ASSERT_EQ(HostPath("C:\\ab", &host), kOk);
  EXPECT_EQ(host, c + "/ab");
  ASSERT_EQ(HostPath("C:\\AB", &host), kOk);
  EXPECT_EQ(host, c + "/AB");
  ASSERT_EQ(HostPath("C:\\Ab", &host), kOk);
  EXPECT_EQ(host, c + "/AB");  // the first in byte order
}

// Resolution works on the text and the current directories: names such as x and A.TXT exist
// nowhere in the tree and still give kOk. From C:\BBS, "..\FILES\A.TXT" drops BBS and yields
// C:\FILES\A.TXT, and a bare "C:" yields the current directory, not the root.
TEST_F(DrivesTest, FullDosPathResolvesAgainstCurrentDirectories) {
  ASSERT_EQ(ChangeDir("C:\\BBS"), kOk);
  struct Case {
    const char* dos;
    int error;
    const char* full;
  } cases[] = {
      {"c:\\bbs\\.\\dl\\..\\x", kOk, "C:\\bbs\\x"},
      {"DL", kOk, "C:\\BBS\\DL"},
      {"..\\FILES\\A.TXT", kOk, "C:\\FILES\\A.TXT"},
      {"\\X", kOk, "C:\\X"},
      {"C:", kOk, "C:\\BBS"},
      {"C:DL\\", kOk, "C:\\BBS\\DL"},
      {"d:a", kOk, "D:\\a"},
      {"NAME   ", kOk, "C:\\BBS\\NAME"},
      {"Q:\\", kInvalidDrive, ""},
      {"1:\\", kInvalidDrive, ""},
  };
  for (const Case& k : cases) {
    std::string full;
    EXPECT_EQ(FullDosPath(k.dos, &full), k.error) << k.dos;
    if (k.error == kOk) {
      EXPECT_EQ(full, k.full) << k.dos;
    }
  }
}

TEST_F(DrivesTest, DosPathOfHostTakesTheLongestRoot) {
  InitDrives("C=" + c + ";E=" + c + "/BBS/");
  EXPECT_EQ(DosPathOfHost(c), "C:\\");
  EXPECT_EQ(DosPathOfHost(c + "/files/Foo.Zip"), "C:\\files\\Foo.Zip");
  EXPECT_EQ(DosPathOfHost(c + "/BBS/DL"), "E:\\DL");
  EXPECT_EQ(DosPathOfHost(c + "/BBS/DL/../../README"), "C:\\README");
  EXPECT_EQ(DosPathOfHost("/usr/bin"), "");  // outside every drive: no DOS form
  EXPECT_EQ(DosPathOfHost(InstalledStandIns().directory + "/SCAN.EXE"), "Z:\\SCAN.EXE");
  EXPECT_EQ(DosPathOfHost("relative/dir"), "");
  EXPECT_EQ(DriveRoot('e'), c + "/BBS");
  EXPECT_EQ(DriveRoot('D'), "");
  EXPECT_EQ(DriveRoot('Z'), InstalledStandIns().directory);

  InitDrives("Z=" + d);  // Z: named: the stand-ins' directory is no drive any more
  EXPECT_EQ(DosPathOfHost(InstalledStandIns().directory + "/SCAN.EXE"), "");
  EXPECT_EQ(DosPathOfHost(d + "/x"), "Z:\\x");
}

// Every way the layer changes a drive, tried in turn on dir (a DOS
// directory with the file KEEP.TXT and the empty directory KEEPDIR in it):
// what each gave.
std::vector<std::pair<std::string, int>> ChangesOf(const std::string& dir) {
  const std::string keep = dir + "KEEP.TXT";
  std::vector<std::pair<std::string, int>> results;
  auto record = [&](const char* what, int error) { results.emplace_back(what, error); };
  auto record_file = [&](const char* what, RecordFile& f, int error) {
    if (error == kOk) (void)CloseFile(f);
    record(what, error);
  };
  RecordFile f;
  SetFileMode(2);
  record_file("open for writing", f, OpenFile(f, keep, 1));
  SetFileMode(0);
  record_file("open for reading", f, OpenFile(f, keep, 1));
  SetFileMode(2);
  record_file("create over", f, CreateFile(f, keep, 1));
  record_file("create", f, CreateFile(f, dir + "NEW.TXT", 1));
  record_file("create new", f, CreateNewFile(f, dir + "NEW2.TXT", 1));
  TextFile t;
  int error = AppendText(t, keep);
  if (error == kOk) error = WriteLine(t, "more");
  if (t.fd >= 0) (void)CloseText(t);
  record("append", error);
  error = CreateText(t, dir + "NEW3.TXT");
  if (t.fd >= 0) (void)CloseText(t);
  record("create text", error);
  record("rename", RenameFile(keep, dir + "MOVED.TXT"));
  record("set attributes", SetFileAttr(dir + "MOVED.TXT", kAttrArchive));
  record("delete", DeleteFile(dir + "MOVED.TXT"));
  record("make directory", MakeDir(dir + "NEWDIR"));
  OwnedFile owned;
  error = CreateOwnedFile(owned, dir + "OWNED.TXT", "mine");
  if (error == kOk) (void)RemoveOwnedFile(owned);
  record("owned file", error);
  error = TryLockDir(dir + "KEEPDIR");
  if (error == kOk) UnlockDir(dir + "KEEPDIR");
  record("lock a directory", error);
  record("remove directory", RemoveDirectory(dir + "KEEPDIR"));
  return results;
}

std::vector<std::string> NamesIn(const std::string& host_dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(host_dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The implicit Z: is what the host runs: the DOS side reads it and changes
// nothing there. A Z: that the mapping names is a drive like any other.
TEST_F(DrivesTest, TheImplicitStandInDriveIsReadOnly) {
  const std::string standins = InstalledStandIns().directory;
  ASSERT_FALSE(standins.empty()) << "the stand-ins are built beside the tests";
  // A file and a directory of this test's own in the stand-ins' directory,
  // gone again at the end, whatever the test finds.
  const std::string scratch = "RO" + std::to_string(getpid() % 1000000);
  const std::string host = standins + "/" + scratch;
  struct Scratch {
    std::string host;
    ~Scratch() { std::filesystem::remove_all(host); }
  } cleanup{host};
  std::filesystem::create_directories(host + "/KEEPDIR");
  std::ofstream(host + "/KEEP.TXT") << "kept";
  std::filesystem::copy(host, d + "/" + scratch, std::filesystem::copy_options::recursive);

  InitDrives("C=" + c);
  EXPECT_TRUE(IsReadOnlyDrive('z'));
  EXPECT_FALSE(IsReadOnlyDrive('C'));
  const std::string dir = "Z:\\" + scratch + "\\";
  const std::vector<std::pair<std::string, int>> refused = ChangesOf(dir);
  for (const auto& [what, result] : refused) {
    EXPECT_EQ(result, what == "open for reading" ? kOk : kAccessDenied) << what;
  }
  EXPECT_EQ(SetFileAttr(dir + "KEEP.TXT", kAttrReadOnly), kAccessDenied);
  EXPECT_EQ(NamesIn(host), (std::vector<std::string>{"KEEP.TXT", "KEEPDIR"}));
  std::string kept;
  std::getline(std::ifstream(host + "/KEEP.TXT"), kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_NE(std::filesystem::status(host + "/KEEP.TXT").permissions() &
                std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
  // A stand-in itself stays, and is still found.
  EXPECT_EQ(DeleteFile("Z:\\PKUNZIP.EXE"), kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_symlink(standins + "/PKUNZIP.EXE") ||
              std::filesystem::is_regular_file(standins + "/PKUNZIP.EXE"));
  std::string found;
  EXPECT_EQ(HostPath("Z:\\PKUNZIP.EXE", &found), kOk);
  EXPECT_EQ(found, standins + "/PKUNZIP.EXE");

  // Mapped, Z: is changed as any drive.
  InitDrives("C=" + c + ";Z=" + d);
  EXPECT_FALSE(IsReadOnlyDrive('Z'));
  for (const auto& [what, result] : ChangesOf(dir)) {
    EXPECT_EQ(result, kOk) << what;
  }
  EXPECT_EQ(NamesIn(d + "/" + scratch),
            (std::vector<std::string>{"NEW.TXT", "NEW2.TXT", "NEW3.TXT", "NEWDIR"}));
}

TEST_F(DrivesTest, StartDirIsTheHostWorkingDirectory) {
  // The host working directory belongs to the whole process, so it is saved here and put back at
  // the end for the tests that follow.
  std::string saved = std::filesystem::current_path();
  ASSERT_EQ(chdir((c + "/BBS/DL").c_str()), 0);
  // Must come after chdir, because the start directory is taken during this call. D: does not
  // contain the working directory and so starts at its root.
  InitDrives("C=" + c + ";D=" + d);
  EXPECT_EQ(CurrentDrive(), 3);
  EXPECT_EQ(CurrentDir(), "C:\\BBS\\DL");
  EXPECT_EQ(CurrentDir(4), "D:\\");
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

// The current directory keeps the spelling that was typed, "C:\bbs\dl", although the host names
// are BBS and DL. Moving to D: leaves C:'s directory at C:\bbs, which is why "C:DL" later lands in
// C:\bbs\DL and makes C: current again.
TEST_F(DrivesTest, ChangeDirKeepsADirectoryPerDrive) {
  EXPECT_EQ(ChangeDir("c:\\bbs\\dl"), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\bbs\\dl");
  EXPECT_EQ(ChangeDir(".."), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\bbs");
  EXPECT_EQ(ChangeDir("D:\\"), kOk);  // names a drive: D: becomes current
  EXPECT_EQ(CurrentDrive(), 4);
  EXPECT_EQ(CurrentDir(3), "C:\\bbs");
  EXPECT_EQ(ChangeDir("C:DL"), kOk);  // relative to C:'s own directory
  EXPECT_EQ(CurrentDir(), "C:\\bbs\\DL");
  EXPECT_EQ(CurrentDir(17), "");  // Q: is not mapped

  EXPECT_EQ(ChangeDir("C:\\MISSING"), kPathNotFound);
  EXPECT_EQ(ChangeDir("C:\\README"), kPathNotFound);
  EXPECT_EQ(ChangeDir("Q:\\"), kInvalidDrive);
  EXPECT_EQ(ChangeDir(""), kPathNotFound);  // nothing names no directory
  EXPECT_EQ(ChangeDir("   "), kPathNotFound);
  EXPECT_EQ(CurrentDir(), "C:\\bbs\\DL");  // failures change nothing
}

TEST_F(DrivesTest, SameDirectoryHoweverItIsSpelt) {
  ASSERT_EQ(ChangeDir("C:\\BBS"), kOk);
  std::filesystem::create_directory_symlink(c + "/BBS/DL", c + "/LINK");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"C:\\BBS\\DL", "c:\\bbs\\dl\\", true},
      {"C:\\BBS\\DL", "DL", true},
      {"C:\\BBS\\DL", "C:\\LINK", true},
      {"C:\\BBS\\DL", "c:\\bbs\\..\\BBS\\dl\\", true},
      {"C:\\BBS\\DL", "C:\\BBS", false},
      {"C:\\README", "C:\\README", false},  // a file is no directory
      {"C:\\MISSING", "C:\\MISSING", false},
      {"Q:\\", "Q:\\", false},
  };
  for (const Case& k : cases) EXPECT_EQ(SameDirectory(k.a, k.b), k.same) << k.a << " " << k.b;
}

TEST_F(DrivesTest, MakeDirAndRemoveDirectory) {
  EXPECT_EQ(MakeDir("C:\\NewDir  "), kOk);
  EXPECT_TRUE(std::filesystem::is_directory(c + "/NewDir"));
  EXPECT_EQ(MakeDir("C:\\NEWDIR"), kAccessDenied);   // exists, in any case
  EXPECT_EQ(MakeDir("C:\\README"), kAccessDenied);   // a file of that name
  EXPECT_EQ(MakeDir("C:\\NO\\SUB"), kPathNotFound);
  // MakeDir reports an unmapped drive as kPathNotFound, unlike HostPath and ChangeDir, which
  // return kInvalidDrive.
  EXPECT_EQ(MakeDir("Q:\\X"), kPathNotFound);

  EXPECT_EQ(RemoveDirectory("C:\\BBS"), kAccessDenied);  // not empty
  EXPECT_EQ(RemoveDirectory("C:\\NOPE"), kPathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\README"), kPathNotFound);
  EXPECT_EQ(RemoveDirectory("C:\\"), kAccessDenied);
  // NewDir is empty, so the refusal that follows can only come from its being current. Once
  // ChangeDir("..") leaves it, the same call succeeds.
  ASSERT_EQ(ChangeDir("C:\\NEWDIR"), kOk);
  EXPECT_EQ(RemoveDirectory("C:\\newdir"), kAccessDenied);  // current one
  ASSERT_EQ(ChangeDir(".."), kOk);
  EXPECT_EQ(RemoveDirectory("C:\\newdir"), kOk);
  EXPECT_FALSE(std::filesystem::exists(c + "/NewDir"));
}

// The first rename moves README into DL, and the next call uses it from there. Foo.Zip must
// survive the refused rename, since the last two calls use it as their source.
TEST_F(DrivesTest, RenameFile) {
  EXPECT_EQ(RenameFile("C:\\README", "C:\\BBS\\DL\\READ.ME"), kOk);
  EXPECT_TRUE(std::filesystem::exists(c + "/BBS/DL/READ.ME"));
  EXPECT_FALSE(std::filesystem::exists(c + "/README"));
  EXPECT_EQ(RenameFile("C:\\BBS\\DL\\READ.ME", "C:\\FILES\\FOO.ZIP"), kAccessDenied);
  EXPECT_EQ(tmp.Read("c/files/Foo.Zip"), "zip");  // the target is untouched
  EXPECT_EQ(RenameFile("C:\\GONE", "C:\\X"), kFileNotFound);
  EXPECT_EQ(RenameFile("C:\\NODIR\\A", "C:\\X"), kPathNotFound);
  EXPECT_EQ(RenameFile("C:\\FILES\\FOO.ZIP", "C:\\NODIR\\A"), kPathNotFound);
  EXPECT_EQ(RenameFile("C:\\FILES\\FOO.ZIP", "D:\\FOO.ZIP"), kNotSameDevice);
}

TEST_F(DrivesTest, DeleteFile) {
  EXPECT_EQ(DeleteFile("c:\\readme"), kOk);
  EXPECT_FALSE(std::filesystem::exists(c + "/README"));
  EXPECT_EQ(DeleteFile("C:\\README"), kFileNotFound);
  EXPECT_EQ(DeleteFile("C:\\NODIR\\README"), kPathNotFound);
  EXPECT_EQ(DeleteFile("C:\\BBS"), kAccessDenied);

  // Read-only is refused by the layer itself, whoever runs the test.
  std::string ro = tmp.Write("c/RO.TXT", "keep");
  // On the host, removing a name depends on the directory's permissions rather than the file's
  // mode, so a plain unlink would succeed here.
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  EXPECT_EQ(DeleteFile("C:\\RO.TXT"), kAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(ro));

  // A link is deleted itself, never what it points at.
  ASSERT_EQ(symlink(ro.c_str(), (c + "/LINK.TXT").c_str()), 0);
  // The link's target is the read-only file from above, so kOk also shows that the read-only check
  // does not follow the link.
  EXPECT_EQ(DeleteFile("C:\\LINK.TXT"), kOk);
  EXPECT_FALSE(std::filesystem::is_symlink(c + "/LINK.TXT"));
  EXPECT_EQ(tmp.Read("c/RO.TXT"), "keep");
}

TEST_F(DrivesTest, IsSymbolicLinkSeesTheNameItselfInAnyCase) {
  ASSERT_EQ(symlink((c + "/README").c_str(), (c + "/BBS/DL/Linked.Zip").c_str()), 0);
  // The target does not exist, so a check that followed links would find nothing and answer false.
  ASSERT_EQ(symlink("/nowhere", (c + "/BBS/DL/DANGLING").c_str()), 0);
  ASSERT_EQ(symlink((c + "/BBS").c_str(), (c + "/DIRLINK").c_str()), 0);
  EXPECT_TRUE(IsSymbolicLink("C:\\BBS\\DL\\LINKED.ZIP"));
  EXPECT_TRUE(IsSymbolicLink("C:\\BBS\\DL\\DANGLING"));
  EXPECT_TRUE(IsSymbolicLink("C:\\DIRLINK"));
  // A link on the way is the SysOp's own set-up; only the last name counts.
  EXPECT_FALSE(IsSymbolicLink("C:\\DIRLINK\\DL"));
  EXPECT_FALSE(IsSymbolicLink("C:\\README"));
  EXPECT_FALSE(IsSymbolicLink("C:\\BBS"));
  EXPECT_FALSE(IsSymbolicLink("C:\\MISSING"));
  EXPECT_FALSE(IsSymbolicLink("Q:\\UNMAPPED"));
}

TEST_F(DrivesTest, DiskFree) {
  EXPECT_GT(DiskFree(3), 0);
  EXPECT_GT(DiskFree(0), 0);  // the current drive, C:
  EXPECT_EQ(DiskFree(17), -1);  // Q: is not mapped
  EXPECT_EQ(DiskFree(27), -1);
  // The / binds before the +, so the mapping is "C=" followed by the path of a directory that was
  // never created.
  InitDrives("C=" + tmp / "gone");
  EXPECT_EQ(DiskFree(3), -1);  // mapped to a directory that is not there
}

}  // namespace
}  // namespace platform
