// For the stand-ins' tests: a DOS drive C: on a fresh host directory, the
// installed stand-ins (dosbin/) run on it through the machine's exec exactly
// as kvorn695 runs them, host tools to make archives with, and archives built
// byte by byte where the test needs members no tool would write.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "platform/test_temp_dir.h"
#include "tools/tail.h"

namespace tools::testing {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    c_ = dir_.MakeDir("c");
    for (const char* name : {"KELVORN_MAX_MEMBERS", "KELVORN_MAX_BYTES", "KELVORN_SCAN_ARCHIVES",
                             "KELVORN_CLAMD", "KELVORN_CLAMAV_DB", "KELVORN_ZIP_COMMENT"}) {
      unsetenv(name);
    }
    setenv("KELVORN_DRIVES", ("C=" + c_).c_str(), 1);
    setenv("KELVORN_CHILD_LOG", (dir_ / "child.log").c_str(), 1);
    platform::InitDrives("C=" + c_);
    ASSERT_EQ(platform::ChangeDir("C:\\"), 0);
    platform::SetChildOutputMuted(true);
  }

  // Runs the stand-in named program (as kvorn695 names it, trailing blank
  // and all) from dosbin with the command tail; its exit code, or -1 when it
  // did not start or did not end normally.
  int Run(std::string_view program, std::string_view tail) {
    std::string dosbin = platform::DosPathOfHost(std::string(KELVORN_BUILD_DIR) + "/dosbin");
    platform::ExecResult r = platform::Exec(dosbin + "\\" + std::string(program), tail);
    if (r.dos_error != 0 || r.exit_kind != 0) return -1;
    return r.exit_code;
  }

  // The host path of a path below C:\ given with '/'.
  std::string C(std::string_view rel) const { return c_ + "/" + std::string(rel); }
  std::string Write(std::string_view rel, std::string_view content) const {
    return dir_.Write("c/" + std::string(rel), content);
  }
  std::string Read(std::string_view rel) const { return dir_.Read("c/" + std::string(rel)); }
  std::string MakeDir(std::string_view rel) const { return dir_.MakeDir("c/" + std::string(rel)); }
  // What the stand-ins printed.
  std::string Log() const { return dir_.Read("child.log"); }

  // The names in a directory below C:, sorted.
  std::vector<std::string> Names(std::string_view rel) const {
    std::vector<platform::HostEntry> entries;
    (void)platform::HostListDirectory(C(rel), &entries);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs a host tool; true when it succeeded. Its output is kept in *output.
  static bool Tool(std::vector<std::string> argv, const std::string& cwd = "",
                   std::string* output = nullptr) {
    platform::HostCommand c;
    c.argv = std::move(argv);
    c.cwd = cwd;
    c.input = platform::HostInput::kNull;
    c.output = platform::HostOutput::kCapture;
    c.quiet_errors = true;
    platform::HostResult r = platform::RunHost(c);
    if (output != nullptr) *output = r.output;
    return platform::Succeeded(r);
  }

  platform::TempDir dir_;
  std::string c_;
};

// Makes dir a directory of links to the Debian tools the stand-ins run, all
// that are installed but left_out, and returns it: a host PATH on which that
// one tool is missing.
inline std::string ToolsDirWithout(const std::string& dir, std::string_view left_out) {
  std::filesystem::create_directories(dir);
  for (const char* tool : {"lsar", "unar", "7z", "unzip", "zip", "arj", "lhasa", "jlha", "arc",
                           "nomarch", "clamscan", "clamdscan", "gifsicle", "convert"}) {
    const std::string found = platform::FindHostProgram(tool);
    if (tool != left_out && !found.empty()) {
      std::filesystem::create_symlink(found, dir + "/" + tool);
    }
  }
  return dir;
}

// LZH archives are written by jlha (Debian package jlha-utils), which not
// every machine has: a case that writes one asks this first and, where jlha
// is missing, is skipped with a note (what names the cases).
inline bool HaveJlha(std::string_view what) {
  if (!platform::FindHostProgram("jlha").empty()) return true;
  std::printf("[  SKIPPED ] %.*s: jlha (Debian package jlha-utils) is not installed\n",
              static_cast<int>(what.size()), what.data());
  return false;
}

// Text that compresses, but not to nothing.
inline std::string SampleText(std::size_t size, uint32_t seed) {
  static const char* kWords[] = {"kelvorn ", "upload ", "archive ", "caller ", "sysop ",
                                 "scan ", "zip ", "bulletin\r\n", "file ", "area "};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += kWords[(seed >> 16) % 10];
  }
  text.resize(size);
  return text;
}

inline uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// CRC-16 as ARC and ZOO use it (polynomial A001 hex, reflected, start 0).
inline uint16_t Crc16(std::string_view data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

inline void Put16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct ZipMember {
  std::string name;
  std::string data;              // stored as it is; for a link, its target
  uint32_t unix_mode = 0100644;  // file type and permissions, as Unix zip keeps them
  int64_t declared_size = -1;    // the size the headers declare; -1: the data's
  int dos_attributes = -1;       // >= 0: made by DOS, with these attributes instead
  bool in_directory = true;      // false: a local entry the central directory omits
};

// A ZIP archive of stored members, made by "Unix" (or by DOS, for a member
// with DOS attributes), as public format documentation describes it: local
// headers, central directory, end record, and the ZIP64 end records when
// there are more entries than 16 bits count.
inline std::string StoredZip(const std::vector<ZipMember>& members) {
  std::string out, central;
  uint64_t listed = 0;
  for (const ZipMember& m : members) {
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = Crc32(m.data);
    const uint32_t declared =
        uint32_t(m.declared_size >= 0 ? m.declared_size : int64_t(m.data.size()));
    Put32(&out, 0x04034b50);
    Put16(&out, 10);  // version needed
    Put16(&out, 0);   // flags
    Put16(&out, 0);   // stored
    Put16(&out, 0);   // time
    Put16(&out, 0x21);  // date 1980-01-01
    Put32(&out, crc);
    Put32(&out, uint32_t(m.data.size()));
    Put32(&out, declared);
    Put16(&out, uint32_t(m.name.size()));
    Put16(&out, 0);
    out += m.name;
    out += m.data;
    if (!m.in_directory) continue;
    ++listed;
    const bool dos = m.dos_attributes >= 0;
    Put32(&central, 0x02014b50);
    Put16(&central, dos ? 20 : (3 << 8) | 20);  // made by DOS or Unix
    Put16(&central, 10);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0x21);
    Put32(&central, crc);
    Put32(&central, uint32_t(m.data.size()));
    Put32(&central, declared);
    Put16(&central, uint32_t(m.name.size()));
    Put16(&central, 0);  // extra
    Put16(&central, 0);  // comment
    Put16(&central, 0);  // disk
    Put16(&central, 0);  // internal attributes
    Put32(&central, dos ? uint32_t(m.dos_attributes) : m.unix_mode << 16);
    Put32(&central, offset);
    central += m.name;
  }
  const uint64_t central_offset = out.size();
  out += central;
  const bool wide = listed > 0xFFFF;
  if (wide) {
    const uint64_t record_at = out.size();
    auto put64 = [&](uint64_t v) {
      Put32(&out, uint32_t(v));
      Put32(&out, uint32_t(v >> 32));
    };
    Put32(&out, 0x06064b50);
    put64(44);  // the size of the rest of the record
    Put16(&out, 45);
    Put16(&out, 45);
    Put32(&out, 0);
    Put32(&out, 0);
    put64(listed);
    put64(listed);
    put64(central.size());
    put64(central_offset);
    Put32(&out, 0x07064b50);
    Put32(&out, 0);
    put64(record_at);
    Put32(&out, 1);
  }
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, wide ? 0xFFFF : uint32_t(listed));
  Put16(&out, wide ? 0xFFFF : uint32_t(listed));
  Put32(&out, uint32_t(central.size()));
  Put32(&out, uint32_t(central_offset));
  Put16(&out, 0);
  return out;
}

struct SimpleMember {
  std::string name;  // a DOS name, at most 12 characters
  std::string data;
};

// An ARC-family archive of stored members (method 2): what PAK writes for
// files it does not compress, and what every ARC reader reads. Each member is
// a 1A hex mark, the method, a 13-byte name, the stored size, date, time,
// CRC-16 and the original size; 1A 00 ends the archive.
inline std::string StoredPak(const std::vector<SimpleMember>& members) {
  std::string out;
  for (const SimpleMember& m : members) {
    out += '\x1a';
    out += '\x02';
    std::string name = m.name;
    name.resize(13, '\0');
    out += name;
    Put32(&out, uint32_t(m.data.size()));
    Put16(&out, 0x21);
    Put16(&out, 0);
    Put16(&out, Crc16(m.data));
    Put32(&out, uint32_t(m.data.size()));
    out += m.data;
  }
  out += std::string("\x1a\x00", 2);
  return out;
}

// A ZOO archive of stored members (method 0) with the original directory
// entries (type 1): a 34-byte archive header, then for each member a 51-byte
// entry (tag FDC4A7DC hex, type, method, the offsets of the next entry and of
// the data, date, time, CRC-16, original and stored size, versions, deleted
// flag, structure byte, comment offset and length, 13-byte name) and its
// data; an entry whose next offset is 0 ends the chain.
inline std::string StoredZoo(const std::vector<SimpleMember>& members) {
  constexpr uint32_t kTag = 0xFDC4A7DC;
  constexpr uint32_t kEntrySize = 51;
  std::string out = "ZOO 2.10 Archive.\x1a";
  out.resize(20, '\0');
  Put32(&out, kTag);
  Put32(&out, 34);
  Put32(&out, uint32_t(-34));
  out += '\x01';
  out += '\x00';
  auto entry = [&](uint32_t next, uint32_t data_at, const SimpleMember& m) {
    Put32(&out, kTag);
    out += '\x01';  // type
    out += '\x00';  // stored
    Put32(&out, next);
    Put32(&out, data_at);
    Put16(&out, 0x21);
    Put16(&out, 0);
    Put16(&out, Crc16(m.data));
    Put32(&out, uint32_t(m.data.size()));
    Put32(&out, uint32_t(m.data.size()));
    out += '\x01';  // major version
    out += '\x00';  // minor version
    out += '\x00';  // not deleted
    out += '\x00';  // structure
    Put32(&out, 0);  // no comment
    Put16(&out, 0);
    std::string name = m.name;
    name.resize(13, '\0');
    out += name;
  };
  for (const SimpleMember& m : members) {
    uint32_t at = uint32_t(out.size());
    entry(at + kEntrySize + uint32_t(m.data.size()), at + kEntrySize, m);
    out += m.data;
  }
  entry(0, 0, SimpleMember{});
  return out;
}

// Where the headers of an ARJ archive's members begin (at their 60 EA hex
// id), in archive order, for tests that change a header.
inline std::vector<std::size_t> ArjMemberHeaders(std::string_view arj) {
  auto get16 = [&](std::size_t at) {
    return std::size_t(static_cast<unsigned char>(arj[at])) |
           (std::size_t(static_cast<unsigned char>(arj[at + 1])) << 8);
  };
  std::vector<std::size_t> headers;
  for (std::size_t at = 0; at + 4 <= arj.size();) {
    std::size_t size = get16(at + 2);
    if (size == 0) break;
    std::size_t next = at + 4 + size + 4;
    while (next + 2 <= arj.size() && get16(next) != 0) next += 2 + get16(next) + 4;
    next += 2;
    if (at > 0) {
      headers.push_back(at);
      next += get16(at + 4 + 12) | (get16(at + 4 + 14) << 16);  // the compressed data
    }
    at = next;
  }
  return headers;
}

// Sets a 32-bit field of the ARJ header at header (an offset from
// ArjMemberHeaders) and puts the header's CRC-32 right again.
inline void SetArjHeaderField(std::string* arj, std::size_t header, std::size_t field, uint32_t value) {
  std::string v;
  Put32(&v, value);
  arj->replace(header + 4 + field, 4, v);
  std::size_t size = std::size_t(static_cast<unsigned char>((*arj)[header + 2])) |
                     (std::size_t(static_cast<unsigned char>((*arj)[header + 3])) << 8);
  std::string crc;
  Put32(&crc, Crc32(std::string_view(*arj).substr(header + 4, size)));
  arj->replace(header + 4 + size, 4, crc);
}

inline constexpr std::string_view kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A copy of data with the byte at offset flipped.
inline std::string Damaged(std::string data, std::size_t offset) {
  data[offset] = char(data[offset] ^ 0xFF);
  return data;
}

}  // namespace tools::testing
