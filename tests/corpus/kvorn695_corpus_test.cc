// Every hostile upload of the corpus run through kvorn695 end to end, with
// the real stand-ins and ClamAV with the EICAR signature. For each: nothing
// is written outside the work directories and the places a run writes to; no
// infected upload is left on offer; no run goes over its bounds of time,
// memory and disk; none crashes; and each comes out as its case says.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"
#include "tests/bbs_fixture.h"
#include "tests/corpus/hostile_uploads.h"
#include "tests/kvorn_child.h"
#include "tests/upload_dir.h"

namespace kelvorn_test::corpus {
namespace {

const std::string kDosbin = OnStandInDrive(KELVORN_BUILD_DIR "/dosbin");
constexpr int64_t kCorpusSeconds = 60;          // KELVORN_MAX_SECONDS of the corpus
constexpr int64_t kMostKib = int64_t(1) << 20;  // 1 GiB for any program of a run

// Every file below root: its size and change time, links as links.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    const std::string rel = std::filesystem::relative(p, root, ec).string();
    if (it->is_symlink(ec)) {
      files[rel] = "link " + std::filesystem::read_symlink(p, ec).string();
    } else if (it->is_regular_file(ec)) {
      files[rel] =
          std::to_string(it->file_size(ec)) + " " +
          std::to_string(std::filesystem::last_write_time(p, ec).time_since_epoch().count());
    }
  }
  return files;
}

// What a run may change: the upload directory, the BBS's log and message
// files, the start directory's report and bulletin, the quarantines.
bool MayChange(const std::string& rel) {
  for (const char* place : {"BBS/DL/", "BBS/GFILES/", "KELVORN/", "VIRUS/", "BAD-CRC/"}) {
    if (rel.rfind(place, 0) == 0) return true;
  }
  return rel == "child.log" || rel == "REBOOTED";
}

// The bytes of regular files below dir, 0 when it is not there.
int64_t BytesBelow(const std::string& dir) {
  int64_t bytes = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) bytes += int64_t(it->file_size(ec));
  }
  return bytes;
}

int64_t MaxBytesOf(const CorpusCase& c) {
  for (const auto& [name, value] : c.env) {
    if (name == "KELVORN_MAX_BYTES") return std::stoll(value);
  }
  return int64_t(1) << 30;
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {
 protected:
  TagBbs bbs;
  platform::TempDir tmp;  // the TMPDIR of the run: empty again after it
};

TEST_P(CorpusTest, ComesOutAsItsCaseSays) {
  const CorpusCase& c = GetParam();
  RecordProperty("class", c.what);
  // A conversion to LZH needs jlha, and so does an upload jlha makes.
  if (c.convert_to == "LZH" && platform::FindHostProgram("jlha").empty()) {
    GTEST_SKIP() << "jlha (Debian package jlha-utils) is not installed";
  }
  Builder builder(bbs, c.upload);
  c.build(builder);
  if (!builder.missing_tool().empty()) {
    GTEST_SKIP() << builder.missing_tool() << " is not installed";
  }
  const bool is_link = std::filesystem::is_symlink(builder.UploadHost());
  ASSERT_TRUE(is_link || std::filesystem::is_regular_file(builder.UploadHost()));
  const std::string upload = is_link ? "" : ReadHostFile(builder.UploadHost());
  bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}, {c.upload, "A hostile upload", 9, 0, 0}});
  common::Config config = DefaultConfig();
  config.CheckCrc = c.check_crc;
  config.ConvertUploads = !c.convert_to.empty();
  config.ConvertFormat = c.convert_to.empty() ? "ZIP" : c.convert_to;
  // What a conversion makes: the upload's base name with the new extension.
  const std::string converted =
      c.convert_to.empty() ? "" : c.upload.substr(0, c.upload.rfind('.') + 1) + c.convert_to;
  config.UseVirusBulletin = false;
  bbs.WriteConfig(config);
  const std::string users = ReadHostFile(bbs.Host("BBS/GFILES/USER.LST"));
  const auto before = Snapshot(bbs.root());

  // The work directories' peak, sampled while the run goes on.
  std::atomic<bool> done{false};
  std::atomic<int64_t> peak{0};
  std::thread sampler([&] {
    while (!done) {
      const int64_t now =
          BytesBelow(bbs.Host("BBS/DL/$VSCAN$")) + BytesBelow(bbs.Host("BBS/DL/$CVT$"));
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EnvList env = {{"DOS_PATH", kDosbin},
                 {"KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb"},
                 {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
                 {"KELVORN_REBOOT_COMMAND", "touch '" + bbs.Host("REBOOTED") + "'"},
                 {"KELVORN_MAX_SECONDS", std::to_string(kCorpusSeconds)},
                 {"TMPDIR", tmp.path()}};
  env.insert(env.end(), c.env.begin(), c.env.end());
  const auto start = std::chrono::steady_clock::now();
  ChildResult r = RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", c.upload, "DIR1"},
                           bbs.root(), bbs.StartDirHost(), env);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  done = true;
  sampler.join();
  const std::string child_log = ReadHostFile(bbs.Host("child.log"));
  const std::vector<std::string> log = bbs.LogLines();
  SCOPED_TRACE(c.what);

  // It ended, in time, within its memory and disk, and left nothing behind.
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << r.output;
  EXPECT_LT(seconds, kCorpusSeconds + 30);
  EXPECT_LT(r.peak_kib, kMostKib);
  EXPECT_LE(peak, MaxBytesOf(c) + (int64_t(1) << 20)) << "the work directories held more";
  EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "temporary files were left behind";

  // Nothing was written outside the places a run writes to.
  const auto after = Snapshot(bbs.root());
  for (const auto& [rel, state] : after) {
    auto was = before.find(rel);
    if (!MayChange(rel)) {
      EXPECT_TRUE(was != before.end() && was->second == state) << "written outside: " << rel;
    }
  }
  for (const auto& [rel, state] : before) {
    if (!MayChange(rel)) {
      EXPECT_TRUE(after.count(rel)) << "removed outside: " << rel;
    }
  }
  // The upload directory holds no member and no work directory.
  for (const auto& e : std::filesystem::directory_iterator(bbs.Host("BBS/DL"))) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "DIR1" || name == c.upload || (!converted.empty() && name == converted))
        << "left in the upload directory: " << name;
  }

  const bool on_offer = std::filesystem::exists(builder.UploadHost()) ||
                        (!converted.empty() && HostFileExists(bbs.Host("BBS/DL/" + converted)));
  const bool passed = Has(log, C(2) + "  Kelvorn ran completely without errors...");
  if (c.virus) {
    EXPECT_FALSE(passed) << "an infected upload was passed\n" << child_log;
  }
  if (c.outcome != Outcome::kInfected) {
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/USER.LST")), users) << "levels taken";
    EXPECT_FALSE(HostFileExists(bbs.Host("VIRUS/" + c.upload)));
    EXPECT_NE(r.status, 24);
  }
  switch (c.outcome) {
    case Outcome::kPassed:
      EXPECT_TRUE(passed) << child_log;
      EXPECT_TRUE(on_offer);
      EXPECT_EQ(r.status, 0);
      if (!converted.empty()) {
        // Every member made it across, the executable one too (lsar is
        // given the archive on its input: it cannot open every DOS name).
        const std::string listing = HostOutput(
            "lsar /dev/stdin < '" + bbs.Host("BBS/DL/" + converted) + "' | tail -n +2 | sort");
        EXPECT_EQ(listing, "GAME.EXE\nREADME.TXT\n");
        EXPECT_FALSE(std::filesystem::exists(builder.UploadHost()));
      } else {
        EXPECT_EQ(ReadHostFile(builder.UploadHost()), upload);
      }
      break;
    case Outcome::kInfected:
      EXPECT_EQ(r.status, 24) << child_log;
      EXPECT_FALSE(on_offer);
      EXPECT_EQ(ReadHostFile(bbs.Host("VIRUS/" + c.upload)), upload);
      break;
    case Outcome::kDamaged:
      EXPECT_FALSE(on_offer) << child_log;
      EXPECT_EQ(ReadHostFile(bbs.Host("BAD-CRC/" + c.upload)), upload);
      EXPECT_TRUE(AnyHas(log, "CRC Error "));
      break;
    case Outcome::kHeld:
      EXPECT_FALSE(passed) << child_log;
      EXPECT_TRUE(AnyHas(log, "Kelvorn encountered an error and aborted"));
      EXPECT_FALSE(on_offer);
      EXPECT_EQ(ReadHostFile(bbs.Host("BAD-CRC/" + c.upload)), upload);
      break;
    case Outcome::kMissing:
      EXPECT_FALSE(on_offer);
      EXPECT_FALSE(std::filesystem::is_symlink(builder.UploadHost()));
      EXPECT_TRUE(AnyHas(log, c.upload + " Not Found Kelvorn Aborted"));
      EXPECT_FALSE(std::filesystem::exists(bbs.Host("BAD-CRC")));
      EXPECT_FALSE(std::filesystem::exists(bbs.Host("VIRUS")));
      break;
  }
}

std::string CaseName(const testing::TestParamInfo<CorpusCase>& info) { return info.param.id; }

}  // namespace

// How a case is named in test listings.
void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.id; }

namespace {

INSTANTIATE_TEST_SUITE_P(Hostile, CorpusTest, testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace kelvorn_test::corpus
