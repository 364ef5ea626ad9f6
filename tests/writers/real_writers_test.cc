// Clean archives made by the writers people use (Info-ZIP zip, 7-Zip,
// bsdtar, Python's zipfile to a file and to a pipe, arj, jlha, arc), of one
// member to 9,000 (central directories far past 64 KiB) and with long names,
// each run through kvorn695 on a board: tested, extracted, scanned and
// converted with every member kept. A damaged copy of each large one does
// not pass.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_exec.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

struct Writer {
  const char* name;
  const char* upload;  // the upload's name, which gives its format
  std::vector<std::string> argv;  // run in the directory of the members: archive, names follow
  const char* program;  // the host program that must be installed
  const char* package;  // its Debian package
};

// Python's zipfile: to the file named, or to standard output, a pipe, which
// cannot seek back: each entry then has a data descriptor.
constexpr const char* kPythonZip =
    "import sys, zipfile\n"
    "to_pipe = sys.argv[1] == '-'\n"
    "out = sys.stdout.buffer if to_pipe else open(sys.argv[1], 'wb')\n"
    "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    for name in sys.argv[2:]: z.write(name)\n";

const Writer kWriters[] = {
    {"InfoZip", "UP.ZIP", {"zip", "-q"}, "zip", "zip"},
    {"InfoZipZip64", "UP.ZIP", {"zip", "-q", "-fz"}, "zip", "zip"},
    {"SevenZip", "UP.ZIP", {"7z", "a", "-tzip", "-bd", "-y"}, "7z", "p7zip-full"},
    {"Bsdtar", "UP.ZIP", {"bsdtar", "--format", "zip", "-cf"}, "bsdtar", "libarchive-tools"},
    {"PythonFile", "UP.ZIP", {"python3", "-c", kPythonZip}, "python3", "python3"},
    {"PythonPipe", "UP.ZIP", {"python3", "-c", kPythonZip, "-"}, "python3", "python3"},
    {"Arj", "UP.ARJ", {"arj", "a", "-y"}, "arj", "arj"},
    {"Jlha", "UP.LZH", {"jlha", "a"}, "jlha", "jlha-utils"},
    {"Arc", "UP.ARC", {"arc", "a"}, "arc", "arc"},
};

enum class Shape { kOne, kTen, kLongNames, kMany, kVeryMany };

struct Case {
  const Writer* writer;
  Shape shape;
};

std::string ShapeName(Shape s) {
  switch (s) {
    case Shape::kOne: return "One";
    case Shape::kTen: return "Ten";
    case Shape::kLongNames: return "LongNames";
    case Shape::kMany: return "Members1200";
    case Shape::kVeryMany: return "Members9000";
  }
  return "";
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Writer& w : kWriters) {
    for (Shape s : {Shape::kOne, Shape::kTen, Shape::kLongNames, Shape::kMany, Shape::kVeryMany}) {
      // arc keeps DOS names only: long names would be cut onto each other.
      if (s == Shape::kLongNames && std::string(w.name) == "Arc") continue;
      cases.push_back({&w, s});
    }
  }
  return cases;
}

bool HostTool(const std::vector<std::string>& argv, const std::string& cwd,
         const std::string& output_path = "") {
  platform::HostCommand c;
  c.argv = argv;
  c.cwd = cwd;
  c.input = platform::HostInput::kNull;
  if (!output_path.empty()) {
    c.output = platform::HostOutput::kNewFile;
    c.output_path = output_path;
  } else {
    c.output = platform::HostOutput::kCapture;
  }
  c.quiet_errors = true;
  return platform::Succeeded(platform::RunHost(c));
}

// The contents of every file below dir, as a count of each.
std::map<std::string, int> Contents(const std::string& dir) {
  std::map<std::string, int> contents;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) ++contents[ReadHostFile(e.path().string())];
  }
  return contents;
}

constexpr std::size_t kNoiseAt = 1000;  // where the damaged copy is damaged, in NOISE.BIN

class RealWritersTest : public testing::TestWithParam<Case> {
 protected:
  // The members of the shape in src (a host directory), by name.
  std::vector<std::string> MakeMembers(Shape shape, const std::string& src) {
    std::filesystem::create_directories(src);
    std::vector<std::string> names;
    auto put = [&](const std::string& name, const std::string& data) {
      std::ofstream(src + "/" + name, std::ios::binary) << data;
      names.push_back(name);
    };
    auto copy = [&](const char* from, const std::string& name) {
      put(name, ReadHostFile(from));
      EXPECT_FALSE(ReadHostFile(src + "/" + name).empty()) << from;
    };
    switch (shape) {
      case Shape::kOne: copy("/usr/share/common-licenses/GPL-3", "README.TXT"); break;
      case Shape::kTen:
        copy("/usr/share/common-licenses/GPL-3", "GPL-3.TXT");
        copy("/usr/share/common-licenses/Apache-2.0", "APACHE.TXT");
        copy("/bin/ls", "LS.EXE");
        copy("/bin/sed", "SED.EXE");
        copy("/bin/tar", "TAR.EXE");
        EXPECT_TRUE(HostTool({"sh", "-c", "gzip -9 -c /usr/share/common-licenses/GPL-3 > GPL-3.GZ"}, src));
        names.push_back("GPL-3.GZ");
        put("NOISE.BIN", NoiseBytes(40000, 5));
        put("LARGE.TXT", std::string(300000, 'k') + "the end\r\n");
        put("EMPTY.TXT", "");
        put("README.TXT", "Read me.\r\n");
        break;
      case Shape::kLongNames:
        for (int i = 0; i < 10; ++i) {
          put("A rather long file name with blanks, number " + std::to_string(i) + ".text",
              "long name " + std::to_string(i) + "\r\n");
        }
        break;
      case Shape::kMany:
      case Shape::kVeryMany: {
        const int count = shape == Shape::kMany ? 1200 : 9000;
        put("NOISE.BIN", NoiseBytes(4000, 9));
        for (int i = 1; i < count; ++i) {
          char name[16];
          std::snprintf(name, sizeof name, "M%05d.TXT", i);
          put(name, "member " + std::to_string(i) + " " + std::string(std::size_t(i % 13) * 40, 'x') +
                        "\r\n");
        }
        break;
      }
    }
    return names;
  }
};

TEST_P(RealWritersTest, ACleanArchivePassesAndConvertsWholeAndADamagedCopyDoesNot) {
  const Case& c = GetParam();
  const Writer& w = *c.writer;
  if (platform::FindHostProgram(w.program).empty()) {
    GTEST_SKIP() << w.program << " (Debian package " << w.package << ") is not installed";
  }
  BoardRun board;
  ASSERT_TRUE(board.ToolsBuilt());
  const std::string src = board.bbs.Host("src");
  const std::vector<std::string> names = MakeMembers(c.shape, src);
  const std::string made = board.bbs.Host(std::string("src/") + w.upload);
  std::vector<std::string> argv = w.argv;
  const bool to_pipe = argv.back() == "-";
  if (!to_pipe) argv.push_back(made);
  argv.insert(argv.end(), names.begin(), names.end());
  ASSERT_TRUE(HostTool(argv, src, to_pipe ? made : "")) << w.name;
  const std::string archive = ReadHostFile(made);
  std::filesystem::remove(made);
  const std::map<std::string, int> expected = Contents(src);

  // Converted: a ZIP upload to ARJ, any other to ZIP.
  const std::string upload = w.upload;
  const bool zip = upload.ends_with(".ZIP");
  const std::string converted = zip ? "UP.ARJ" : "UP.ZIP";
  board.config.ConvertUploads = true;
  board.config.ConvertFormat = zip ? "ARJ" : "ZIP";
  board.bbs.Write("BBS/DL/" + upload, archive);
  board.AddDirEntry(upload);
  ChildResult r = board.RunUpload(upload);
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << board.ChildLog();
  EXPECT_NE(board.LastLogVerdict().find("ran completely without errors"), std::string::npos)
      << board.LastLogVerdict() << "\n" << board.ChildLog();
  EXPECT_FALSE(board.Exists("BBS/DL/" + upload));
  ASSERT_TRUE(board.Exists("BBS/DL/" + converted)) << board.ChildLog();

  // Every member is in the converted archive, as the reference tools read it.
  const std::string out = board.bbs.Host("out");
  std::filesystem::create_directories(out);
  const std::string host_converted = board.bbs.Host("BBS/DL/" + converted);
  ASSERT_TRUE(zip ? HostTool({"arj", "e", "-y", host_converted, out + "/"}, out)
                  : HostTool({"unzip", "-qq", host_converted, "-d", out}, out));
  EXPECT_TRUE(Contents(out) == expected) << "members were lost or changed";
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, names.size());

  if (c.shape != Shape::kMany && c.shape != Shape::kVeryMany) return;
  // A copy damaged inside NOISE.BIN, which every writer stores as it is.
  const std::string noise = NoiseBytes(4000, 9);
  const std::size_t at = archive.find(noise.substr(kNoiseAt, 32));
  ASSERT_NE(at, std::string::npos) << "NOISE.BIN is not stored as it is";
  std::string damaged = archive;
  damaged[at] = char(damaged[at] ^ 0x55);
  BoardRun again;
  again.config = board.config;
  again.bbs.Write("BBS/DL/" + upload, damaged);
  again.AddDirEntry(upload);
  ChildResult d = again.RunUpload(upload);
  ASSERT_TRUE(d.exited) << d.output;
  EXPECT_EQ(again.LastLogVerdict().find("ran completely without errors"), std::string::npos)
      << again.ChildLog();
  EXPECT_FALSE(again.Exists("BBS/DL/" + upload));
  EXPECT_FALSE(again.Exists("BBS/DL/" + converted));
  EXPECT_EQ(again.Read("BAD-CRC/" + upload), damaged);
}

INSTANTIATE_TEST_SUITE_P(Writers, RealWritersTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.writer->name) + ShapeName(param.param.shape);
                         });

}  // namespace
}  // namespace kelvorn_test
