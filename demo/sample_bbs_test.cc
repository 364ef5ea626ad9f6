#include "demo/sample_bbs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/config_record.h"
#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/test_temp_dir.h"
#include "common/status_record.h"
#include "services/tag_files.h"

namespace demo {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample board on a fresh drive C:, read back through the program's own
// record readers and its DOS paths.
class SampleBbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeSampleBbs(dir_.path()), "");
    platform::InitDrives("C=" + dir_.path());
  }
  platform::TempDir dir_;
};

TEST_F(SampleBbsTest, ConfigurationReadsBackAsTheSampleSettings) {
  platform::RecordFile f;
  ASSERT_EQ(platform::OpenFile(f, "C:\\KELVORN\\KVORN695.DAT", common::kConfigRecordSize),
            platform::kOk);
  common::ConfigRecord record;
  ASSERT_EQ(common::ReadConfigRecord(f, &record), platform::kOk);
  (void)platform::CloseFile(f);
  const common::Config got = common::DecodeConfig(record);
  const common::Config want = SampleConfig();
  EXPECT_EQ(got.BbsPath, want.BbsPath);
  EXPECT_EQ(got.LogFileName, want.LogFileName);
  EXPECT_EQ(got.ConvertFormat, "ZIP");
  EXPECT_EQ(got.GifUtilityPath, "D:\\GIFLITE.EXE");
  EXPECT_EQ(got.ZipCommentProgram, "D:\\ZN.EXE");
  EXPECT_EQ(got.TrashCanFilText, want.TrashCanFilText);
  EXPECT_EQ(got.ExemptSl, 100);
  EXPECT_EQ(got.FilePointsMagic, 10);
  EXPECT_TRUE(got.ConvertUploads && got.CompressGifs && got.AddZipComments &&
              got.UseVirusBulletin && got.ChangeSecurity && got.UseTrashCan);
  EXPECT_EQ(ReadAll(dir_ / "KELVORN/KVORN695.DAT").size(), common::kConfigRecordSize);
}

TEST_F(SampleBbsTest, StatusDatNamesTheDirectoriesTheConfigurationUses) {
  platform::RecordFile f;
  ASSERT_EQ(platform::OpenFile(f, "C:\\BBS\\STATUS.DAT", common::kStatusRecordSize), platform::kOk);
  common::StatusRecord status;
  ASSERT_EQ(common::ReadStatusRecord(f, &status), platform::kOk);
  (void)platform::CloseFile(f);
  EXPECT_EQ(common::StatusText(status, common::status_field::kGfilesPath), SampleConfig().GfilesPath);
  EXPECT_EQ(common::StatusText(status, common::status_field::kBbsName), SampleConfig().BbsName);
  EXPECT_EQ(common::StatusText(status, common::status_field::kSysOpName), SampleConfig().SysOpName);
}

// kvorn695 takes an uploader only from the record whose number field is its
// record number; every sample user must be found that way.
TEST_F(SampleBbsTest, EveryUserIsFoundUnderHisNumber) {
  platform::RecordFile f;
  ASSERT_EQ(platform::OpenFile(f, "C:\\BBS\\GFILES\\USER.LST", services::kUserRecordSize),
            platform::kOk);
  for (const SampleUser& u : SampleUsers()) {
    SCOPED_TRACE(u.handle);
    services::UserRecord r;
    ASSERT_EQ(services::ReadUserRecord(f, u.number, &r), platform::kOk);
    EXPECT_EQ(services::UserNumberOf(r), u.number);
    EXPECT_EQ(services::UserText(r, services::user_field::kHandle), u.handle);
    EXPECT_EQ(services::UserSlOf(r), u.sl);
    EXPECT_EQ(services::UserDslOf(r), u.dsl);
  }
  (void)platform::CloseFile(f);
}

// What kvorn695 needs to find already there: it never creates TRASHCAN.FIL
// or SHORTMSG.DAT, and it writes the log and the bulletin only into
// directories that exist.
TEST_F(SampleBbsTest, FilesAndDirectoriesTheRunNeedsAreThere) {
  const common::Config c = SampleConfig();
  struct Case {
    std::string dos_path;
    bool directory;
  };
  const Case cases[] = {
      {c.TrashCanFilPath, false},
      {"C:\\BBS\\GFILES\\SHORTMSG.DAT", false},
      {c.ArjCommentFile, false},
      {"C:\\KELVORN\\NoScan.Lst", false},
      {"C:\\KELVORN\\ComntDir.Lst", false},
      {"C:\\KELVORN\\KV-TRASH.CAN", false},
      {"C:\\KELVORN\\YESVIRI.CLR", false},
      {"C:\\KELVORN\\NOVIRI.MSG", false},
      {"C:\\KELVORN\\BAD-CRC.CLR", false},
      {std::string(kUploadPath) + kDirFileName, false},
      {"C:\\BBS\\GFILES", true},  // the log and the bulletin
      {"C:\\BBS\\DL", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dos_path);
    std::string host;
    ASSERT_EQ(platform::HostPath(k.dos_path, &host), platform::kOk);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::is_directory(host, ec), k.directory);
    EXPECT_TRUE(std::filesystem::exists(host, ec));
  }
}

TEST_F(SampleBbsTest, ABoardIsNeverMadeOverAnother) {
  EXPECT_NE(MakeSampleBbs(dir_.path()), "");
  // The first board is left as it was.
  EXPECT_EQ(ReadAll(dir_ / "KELVORN/KVORN695.DAT").size(), common::kConfigRecordSize);
}

TEST(DirEntryTest, EntriesAreFoundByTheProgramsOwnKey) {
  const char* names[] = {"FOO.ZIP", "LONGNAME.ARJ", "A.C", "FROGGER.ARJ", "SUNSET.GIF"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DirFormOf(name), finishing::PadDirName(name));
  }
  EXPECT_EQ(DirFormOf("FOO.ZIP"), "FOO     .ZIP");
}

TEST(DirEntryTest, AppendsOneRecordWithNameDescriptionAndBlocks) {
  platform::TempDir dir;
  const std::string header(finishing::kDirRecordSize, 'x');
  const std::string dir_file = dir.Write("UPLOADS.DIR", header);
  struct Case {
    int64_t size;
    uint16_t blocks;
  };
  const Case cases[] = {{0, 0}, {100, 1}, {129, 1}, {130, 1}, {256, 2}, {1000, 7}};
  for (const Case& k : cases) {
    ASSERT_EQ(AddDirEntry(dir_file, "GAME.ZIP", "A fine game", k.size), "");
  }
  const std::string bytes = ReadAll(dir_file);
  ASSERT_EQ(bytes.size(), finishing::kDirRecordSize * (1 + std::size(cases)));
  EXPECT_EQ(bytes.substr(0, finishing::kDirRecordSize), header);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].size);
    finishing::DirRecord r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>((n + 1) * finishing::kDirRecordSize),
                finishing::kDirRecordSize, r.bytes.begin());
    EXPECT_EQ(finishing::DirFileName(r), "GAME    .ZIP");
    EXPECT_EQ(finishing::DirDescription(r), "A fine game");
    EXPECT_EQ(finishing::DirBlocks(r), cases[n].blocks);
    EXPECT_EQ(finishing::DirFilePoints(r), 0);
  }
}

TEST(DirEntryTest, AMissingDirectoryIsReported) {
  platform::TempDir dir;
  EXPECT_NE(AddDirEntry(dir / "NO/SUCH.DIR", "A.ZIP", "x", 10), "");
}

}  // namespace
}  // namespace demo
