#include "tools/scan_probes.h"

#include <cstdint>
#include <string_view>

namespace tools {
namespace {

void Put16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string* out, uint64_t v) {
  Put32(out, uint32_t(v));
  Put32(out, uint32_t(v >> 32));
}

uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// RAR 5's variable-length number: seven bits a byte, low bits first.
std::string Vint(uint64_t v) {
  std::string out;
  do {
    const uint8_t b = v & 0x7F;
    v >>= 7;
    out.push_back(char(v != 0 ? (b | 0x80) : b));
  } while (v != 0);
  return out;
}

// 7-Zip's number, for values below 16384: one byte below 128, else two.
std::string SevenZipNumber(uint64_t v) {
  if (v < 0x80) return std::string(1, char(v));
  if (v < 0x4000) return {char(0x80 | (v >> 8)), char(v & 0xFF)};
  std::string out(1, char(0xFF));
  Put64(&out, v);
  return out;
}

}  // namespace

std::string EicarTestString() {
  static constexpr std::string_view kReversed =
      "*H+H$!ELIF-TSET-SURIVITNA-DRADNATS-RACIE$}7)CC7)^P(45XZP\\4[PA@%P!O5X";
  return std::string(kReversed.rbegin(), kReversed.rend());
}

std::string OneMemberZip(const std::string& name, const std::string& data) {
  std::string out;
  const uint32_t crc = Crc32(data);
  auto common = [&](std::string* to) {
    Put16(to, 0);     // flags
    Put16(to, 0);     // stored
    Put16(to, 0);     // time
    Put16(to, 0x21);  // date
    Put32(to, crc);
    Put32(to, uint32_t(data.size()));
    Put32(to, uint32_t(data.size()));
    Put16(to, uint32_t(name.size()));
    Put16(to, 0);  // extra
  };
  Put32(&out, 0x04034b50);
  Put16(&out, 10);
  common(&out);
  out += name + data;
  std::string central;
  Put32(&central, 0x02014b50);
  Put16(&central, 20);
  Put16(&central, 10);
  common(&central);
  Put16(&central, 0);  // comment
  Put16(&central, 0);  // disk
  Put16(&central, 0);  // internal attributes
  Put32(&central, 0);  // external attributes
  Put32(&central, 0);  // offset
  central += name;
  const uint32_t at = uint32_t(out.size());
  out += central;
  Put32(&out, 0x06054b50);
  Put32(&out, 0);
  Put16(&out, 1);
  Put16(&out, 1);
  Put32(&out, uint32_t(central.size()));
  Put32(&out, at);
  Put16(&out, 0);
  return out;
}

std::string RecursionProbe() {
  std::string data = "probe";
  for (int level = 0; level < 64; ++level) data = OneMemberZip(level == 0 ? "P.TXT" : "P.ZIP", data);
  return data;
}

// The mark block, the archive header, a file header (stored, made on MS-DOS)
// with the data, and the end block; each header begins with the low 16 bits
// of the CRC-32 of the rest of it.
std::string OneMemberRar4(const std::string& name, const std::string& data) {
  auto block = [](uint8_t type, uint16_t flags, const std::string& fields) {
    std::string body(1, char(type));
    Put16(&body, flags);
    Put16(&body, uint32_t(7 + fields.size()));
    body += fields;
    std::string out;
    Put16(&out, Crc32(body) & 0xFFFF);
    return out + body;
  };
  std::string file;
  Put32(&file, uint32_t(data.size()));
  Put32(&file, uint32_t(data.size()));
  file.push_back('\0');  // MS-DOS
  Put32(&file, Crc32(data));
  Put32(&file, 0x00210000);
  file.push_back(char(20));    // version to extract
  file.push_back(char(0x30));  // stored
  Put16(&file, uint32_t(name.size()));
  Put32(&file, 0x20);
  file += name;
  return std::string("Rar!\x1a\x07\x00", 7) + block(0x73, 0, std::string(6, '\0')) +
         block(0x74, 0x8000, file) + data + block(0x7B, 0x4000, "");
}

// The signature, the main header, a file header (CRC-32 given, stored) with
// the data, and the end header; each header is its CRC-32, its size and its
// fields.
std::string OneMemberRar5(const std::string& name, const std::string& data) {
  auto header = [](const std::string& fields) {
    const std::string body = Vint(fields.size()) + fields;
    std::string out;
    Put32(&out, Crc32(body));
    return out + body;
  };
  std::string file = Vint(2) + Vint(0x0002) + Vint(data.size()) + Vint(0x0004) +
                     Vint(data.size()) + Vint(0x20);
  Put32(&file, Crc32(data));
  file += Vint(0) + Vint(0) + Vint(name.size()) + name;
  return std::string("Rar!\x1a\x07\x01\x00", 8) + header(Vint(1) + Vint(0) + Vint(0)) +
         header(file) + data + header(Vint(5) + Vint(0) + Vint(0));
}

// The signature header, the data as the one pack stream, then the header:
// one folder of the Copy coder, the member's CRC, and its name in UTF-16.
std::string OneMemberSevenZip(const std::string& name, const std::string& data) {
  const uint64_t size = data.size();
  std::string h = "\x01\x04";  // header; main streams
  h += "\x06" + SevenZipNumber(0) + SevenZipNumber(1) + "\x09" + SevenZipNumber(size);
  h.push_back('\0');
  h += "\x07\x0B" + SevenZipNumber(1);  // unpack info: one folder
  h.push_back('\0');                    // given here
  h += SevenZipNumber(1) + "\x01";      // one simple coder of a one-byte id
  h.push_back('\0');                    // Copy
  h += "\x0C" + SevenZipNumber(size);
  h.push_back('\0');
  h += "\x08\x0A\x01";  // substreams: the CRC, given
  Put32(&h, Crc32(data));
  h.append(2, '\0');
  std::string utf16;
  for (char c : name) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  utf16.append(2, '\0');
  h += "\x05" + SevenZipNumber(1) + "\x11" + SevenZipNumber(utf16.size() + 1);
  h.push_back('\0');  // not external
  h += utf16;
  h.append(2, '\0');  // end of files; end of header
  std::string start;
  Put64(&start, size);
  Put64(&start, h.size());
  Put32(&start, Crc32(h));
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  Put32(&out, Crc32(start));
  return out + start + data + h;
}

}  // namespace tools
