#include "services/tag_files.h"

#include <random>

#include "platform/dos_error.h"
#include "tests/run_test_fixture.h"

namespace services {
namespace {

using TagFilesTest = RunTest;

TEST_F(TagFilesTest, UserFieldsSitAtTheirOffsets) {
  UserRecord r;
  r.bytes[0] = 4;
  std::copy_n("JOHN", 4, r.bytes.begin() + 1);
  r.bytes[464] = 0x11;
  r.bytes[465] = 0x01;
  r.bytes[497] = 30;
  r.bytes[498] = 40;
  r.bytes[474] = 0xFE;
  r.bytes[475] = 0xFF;
  EXPECT_EQ(UserText(r, user_field::kHandle), "JOHN");
  EXPECT_EQ(UserNumberOf(r), 0x111);
  EXPECT_EQ(UserSlOf(r), 30);
  EXPECT_EQ(UserDslOf(r), 40);
  EXPECT_EQ(UserWord(r, user_field::kUploads), 0xFFFE);
}

TEST_F(TagFilesTest, AUserRecordWrittenBackKeepsEveryOtherByte) {
  std::mt19937 random(5);
  std::string bytes;
  for (std::size_t i = 0; i < 3 * kUserRecordSize; ++i) bytes += static_cast<char>(random());
  bbs.Write("BBS/GFILES/USER.LST", bytes);

  platform::RecordFile f;
  ASSERT_EQ(platform::OpenFile(f, "C:\\BBS\\GFILES\\USER.LST", kUserRecordSize), platform::kOk);
  UserRecord r;
  ASSERT_EQ(ReadUserRecord(f, 1, &r), platform::kOk);
  SetUserLevels(&r, 1, 2);
  ASSERT_EQ(WriteUserRecord(f, 1, r), platform::kOk);
  EXPECT_EQ(ReadUserRecord(f, 3, &r), platform::kReadError);
  EXPECT_EQ(ReadUserRecord(f, -1, &r), platform::kReadError);
  (void)platform::CloseFile(f);

  std::string after = kelvorn_test::ReadHostFile(bbs.Host("BBS/GFILES/USER.LST"));
  ASSERT_EQ(after.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == kUserRecordSize + 497) {
      EXPECT_EQ(after[i], 1);
    } else if (i == kUserRecordSize + 498) {
      EXPECT_EQ(after[i], 2);
    } else {
      ASSERT_EQ(after[i], bytes[i]) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace services
