#include "platform/dir_search.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

std::string RawDosAttrib(const std::string& host) {
  char value[32] = {};
  ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return n < 0 ? "" : std::string(value, std::size_t(n));
}

// C:\D holds one entry of every kind DOS knows, and long names.
class DirSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    for (const char* name : {"NORMAL.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "RDONLY.TXT", "ARCH.DAT",
                             "README", "lower.txt", "longname.html", "archive.tar.gz",
                             "two words.txt"}) {
      tmp.Write(std::string("c/D/") + name, name);
    }
    tmp.MakeDir("c/D/SUBDIR");
    InitDrives("C=" + tmp / "c");
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
    if (SetFileAttr("C:\\D\\HIDDEN.TXT", kAttrHidden) != kOk) {
      GTEST_SKIP() << "no user extended attributes on " << tmp.path();
    }
    ASSERT_EQ(SetFileAttr("C:\\D\\SYSTEM.SYS", kAttrSystem), kOk);
    ASSERT_EQ(SetFileAttr("C:\\D\\RDONLY.TXT", kAttrReadOnly), kOk);
    ASSERT_EQ(SetFileAttr("C:\\D\\ARCH.DAT", kAttrArchive), kOk);
  }

  // Every name a search finds, in order, or the error of FindFirst.
  std::vector<std::string> Search(const std::string& pattern, uint8_t attr, int* error) {
    std::vector<std::string> names;
    SearchRec rec;
    *error = FindFirst(pattern, attr, rec);
    if (*error != kOk) return names;
    int next = kOk;
    do {
      names.push_back(rec.name);
    } while ((next = FindNext(rec)) == kOk);
    EXPECT_EQ(next, kNoMoreFiles);
    EXPECT_EQ(FindNext(rec), kNoMoreFiles);  // and it stays so
    return names;
  }

  TempDir tmp;
};

using Names = std::vector<std::string>;

TEST_F(DirSearchTest, FindsByPatternAndAttributes) {
  const uint8_t all = kAttrHidden | kAttrSystem | kAttrDirectory;
  struct Case {
    const char* pattern;
    uint8_t attr;
    int error;
    Names names;
  } cases[] = {
      {"C:\\D\\*.*", 0, kOk,
       {"ARCH.DAT", "archive.tar.gz", "longname.html", "lower.txt", "NORMAL.TXT", "RDONLY.TXT",
        "README", "two words.txt"}},
      {"C:\\D\\*.*", all, kOk,
       {"ARCH.DAT", "archive.tar.gz", "HIDDEN.TXT", "longname.html", "lower.txt", "NORMAL.TXT",
        "RDONLY.TXT", "README", "SUBDIR", "SYSTEM.SYS", "two words.txt"}},
      {"C:\\D\\*.*", kAttrArchive | kAttrReadOnly, kOk,
       {"ARCH.DAT", "archive.tar.gz", "longname.html", "lower.txt", "NORMAL.TXT", "RDONLY.TXT",
        "README", "two words.txt"}},
      {"C:\\D\\*.TXT", 0, kOk, {"lower.txt", "NORMAL.TXT", "RDONLY.TXT", "two words.txt"}},
      {"C:\\D\\*.TXT", kAttrHidden, kOk,
       {"HIDDEN.TXT", "lower.txt", "NORMAL.TXT", "RDONLY.TXT", "two words.txt"}},
      {"C:\\D\\*.SYS", kAttrSystem, kOk, {"SYSTEM.SYS"}},
      {"C:\\D\\*.SYS", kAttrHidden, kFileNotFound, {}},
      // "*" stops at the dot of an 8.3 name; long names follow Windows.
      {"C:\\D\\*", 0, kOk, {"archive.tar.gz", "longname.html", "README", "two words.txt"}},
      {"C:\\D\\*.", 0, kOk, {"README"}},
      // "?" is one character, or none at the end of a part.
      {"C:\\D\\READ?", 0, kFileNotFound, {}},
      {"C:\\D\\READ??", 0, kOk, {"README"}},
      {"C:\\D\\READ????.???", 0, kOk, {"README"}},
      {"C:\\D\\R?ADME", 0, kOk, {"README"}},
      {"C:\\D\\LOWER?.T?", 0, kFileNotFound, {}},
      {"C:\\D\\LOWER?.T??", 0, kOk, {"lower.txt"}},
      {"C:\\D\\?????.TXT", 0, kOk, {"lower.txt"}},
      {"C:\\D\\*.GZ", 0, kOk, {"archive.tar.gz"}},
      {"C:\\D\\*.HTM", 0, kFileNotFound, {}},
      {"C:\\D\\LONGNAME.*", 0, kOk, {"longname.html"}},
      {"C:\\D\\*.H?ML", 0, kOk, {"longname.html"}},
      {"C:\\D\\ARCHIVE.*.GZ", 0, kOk, {"archive.tar.gz"}},
      {"C:\\D\\normal.txt", 0, kOk, {"NORMAL.TXT"}},
      {"C:\\D\\NORMAL.TXT  ", 0, kOk, {"NORMAL.TXT"}},
      {"C:\\D\\SUBDIR", 0, kFileNotFound, {}},
      {"C:\\D\\SUBDIR", kAttrDirectory, kOk, {"SUBDIR"}},
      {"C:\\D\\HIDDEN.TXT", 0, kFileNotFound, {}},
      {"C:\\D\\HIDDEN.TXT", kAttrHidden, kOk, {"HIDDEN.TXT"}},
      {"C:\\D\\*.*", kAttrVolumeId, kFileNotFound, {}},
      {"C:\\D\\NOSUCH.*", 0, kFileNotFound, {}},
      {"C:\\NODIR\\*.*", 0, kPathNotFound, {}},
      {"C:\\D\\NORMAL.TXT\\*.*", 0, kPathNotFound, {}},
      {"Q:\\*.*", 0, kPathNotFound, {}},
  };
  for (const Case& k : cases) {
    int error = -1;
    Names names = Search(k.pattern, k.attr, &error);
    EXPECT_EQ(error, k.error) << k.pattern << " attr " << int(k.attr);
    EXPECT_EQ(names, k.names) << k.pattern << " attr " << int(k.attr);
  }
}

TEST_F(DirSearchTest, RelativePatternsUseTheCurrentDirectory) {
  int error = -1;
  ASSERT_EQ(ChangeDir("C:\\D"), kOk);
  EXPECT_EQ(Search("ARCH.*", 0, &error), Names{"ARCH.DAT"});
  EXPECT_EQ(Search("C:SYSTEM.*", kAttrSystem, &error), Names{"SYSTEM.SYS"});
  EXPECT_EQ(Search("..\\D\\README", 0, &error), Names{"README"});
}

TEST_F(DirSearchTest, RecordsNameAttributesAndSize) {
  struct Case {
    const char* pattern;
    uint8_t attr;
    int64_t size;
  } cases[] = {
      {"C:\\D\\NORMAL.TXT", 0, 10},
      {"C:\\D\\RDONLY.TXT", kAttrReadOnly, 10},
      {"C:\\D\\ARCH.DAT", kAttrArchive, 8},
      {"C:\\D\\HIDDEN.TXT", kAttrHidden, 10},
      {"C:\\D\\SUBDIR", kAttrDirectory, 0},
  };
  for (const Case& k : cases) {
    SearchRec rec;
    ASSERT_EQ(FindFirst(k.pattern, kAttrAnyFile, rec), kOk) << k.pattern;
    EXPECT_EQ(rec.attr, k.attr) << k.pattern;
    EXPECT_EQ(rec.size, k.size) << k.pattern;
    EXPECT_GT(rec.mtime, 0) << k.pattern;
  }
}

TEST_F(DirSearchTest, AttributesLiveInTheOwnerWriteBitAndTheExtendedAttribute) {
  std::string host = tmp / "c/D/NORMAL.TXT";
  ASSERT_EQ(SetFileAttr("C:\\D\\NORMAL.TXT", kAttrReadOnly | kAttrHidden | kAttrArchive), kOk);
  EXPECT_EQ(RawDosAttrib(host), "0x22");
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0200, 0u);
  uint8_t attr = 0;
  ASSERT_EQ(GetFileAttr("c:\\d\\normal.txt", &attr), kOk);
  EXPECT_EQ(attr, kAttrReadOnly | kAttrHidden | kAttrArchive);

  // Archive only: read-only cleared, as before deleting a file.
  ASSERT_EQ(SetFileAttr("C:\\D\\NORMAL.TXT", kAttrArchive), kOk);
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);
  EXPECT_EQ(RawDosAttrib(host), "0x20");
  ASSERT_EQ(SetFileAttr("C:\\D\\NORMAL.TXT", 0), kOk);
  EXPECT_EQ(RawDosAttrib(host), "");
  ASSERT_EQ(GetFileAttr("C:\\D\\NORMAL.TXT", &attr), kOk);
  EXPECT_EQ(attr, 0);

  // The value as another program may have stored it, with its terminator.
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x6", 4, 0), 0);
  ASSERT_EQ(GetFileAttr("C:\\D\\NORMAL.TXT", &attr), kOk);
  EXPECT_EQ(attr, kAttrHidden | kAttrSystem);

  ASSERT_EQ(GetFileAttr("C:\\D\\SUBDIR", &attr), kOk);
  EXPECT_EQ(attr, kAttrDirectory);
  EXPECT_EQ(GetFileAttr("C:\\D\\NONE", &attr), kFileNotFound);
  EXPECT_EQ(GetFileAttr("C:\\NODIR\\NONE", &attr), kPathNotFound);
  // Never through a link: the file it leads to keeps its read-only bit.
  std::string ro = tmp / "c/D/RDONLY.TXT";
  ASSERT_EQ(symlink(ro.c_str(), (tmp / "c/D/LINK.TXT").c_str()), 0);
  EXPECT_EQ(SetFileAttr("C:\\D\\LINK.TXT", kAttrArchive), kAccessDenied);
  ASSERT_EQ(stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0200, 0u);
  ASSERT_EQ(GetFileAttr("C:\\D\\LINK.TXT", &attr), kOk);
  EXPECT_EQ(attr, kAttrReadOnly);  // reading goes through it

  EXPECT_EQ(SetFileAttr("C:\\D\\NONE", 0), kFileNotFound);
  EXPECT_EQ(SetFileAttr("C:\\NODIR\\NONE", 0), kPathNotFound);
}

// The removal takes exactly what a search for "*.*" with attr 0 finds, links
// judged by what they lead to and removed themselves, and leaves the rest.
TEST_F(DirSearchTest, RemoveFoundFilesTakesWhatTheSearchFindsAndNothingElse) {
  const std::string d = tmp / "c/D";
  struct Link {
    const char* name;
    std::string target;
  } links[] = {
      {"TOPLAIN.TXT", d + "/NORMAL.TXT"},   // found: the link goes, its file stays
      {"TOHIDDEN.TXT", d + "/HIDDEN.TXT"},  // hidden through the link: stays
      {"TODIR", d + "/SUBDIR"},             // a directory through the link: stays
      {"NOWHERE.TXT", d + "/MISSING"},      // leads nowhere: found, goes
  };
  for (const Link& l : links) ASSERT_EQ(symlink(l.target.c_str(), (d + "/" + l.name).c_str()), 0);
  tmp.Write("c/D/blank end ", "no DOS name");
  int error = kOk;
  const Names found = Search("C:\\D\\*.*", 0, &error);
  ASSERT_EQ(error, kOk);
  EXPECT_EQ(found, (Names{"ARCH.DAT", "archive.tar.gz", "longname.html", "lower.txt", "NORMAL.TXT",
                          "NOWHERE.TXT", "RDONLY.TXT", "README", "TOPLAIN.TXT", "two words.txt"}));

  EXPECT_EQ(RemoveFoundFiles(d), static_cast<int>(found.size()));
  EXPECT_EQ(Search("C:\\D\\*.*", 0, &error), Names{});
  EXPECT_EQ(error, kFileNotFound);
  EXPECT_EQ(Search("C:\\D\\*.*", kAttrHidden | kAttrSystem | kAttrDirectory, &error),
            (Names{"HIDDEN.TXT", "SUBDIR", "SYSTEM.SYS", "TODIR", "TOHIDDEN.TXT"}));
  struct stat st;
  EXPECT_EQ(lstat((d + "/blank end ").c_str(), &st), 0);
  EXPECT_EQ(RemoveFoundFiles(d + "/NONE"), 0);
}

TEST(WildcardMatchTest, Rules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "FOO", true},
      {"*.*", "foo.bar.baz", true},
      {"*", "FOO.TXT", false},  // 8.3: "*" fills the base only
      {"*", "foo.text", true},  // long: "*" is anything
      {"F*.TXT", "FOO.TXT", true},
      {"F*X.TXT", "FOO.TXT", true},  // DOS ignores what follows "*" in a part
      {"FOO?.TXT", "FOO.TXT", true},
      {"FO?.TXT", "FO.TXT", true},
      {"F?O.TXT", "FO.TXT", false},
      {"FOO.T?", "FOO.TXT", false},
      {"FOO.*", "FOO", true},
      {"FOO", "FOO.TXT", false},
      {"ABCDEFGHI.TXT", "ABCDEFGH.TXT", false},
      {"foo.txt", "FOO.TXT", true},
      {"*.tar.gz", "archive.tar.gz", true},
      {"*.gz", "archive.tar.gz.bak", false},
      {"*.", "no_dot_long_name", true},
      {"*.", "with.dot_long_name", false},
      {"long?name", "longXname", true},
      {"long?name", "longname", false},
      {"longname?", "longname", true},    // an 8.3 name: "?" past the 8 is dropped
      {"longname??", "longname1", true},  // one or none at the end
      {"a*b*c", "aXXbYYc_long", false},
      {"a*b*c*", "aXXbYYc_long", true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(WildcardMatch(k.pattern, k.name), k.match) << k.pattern << " ~ " << k.name;
  }
}

}  // namespace
}  // namespace platform
