// Archives of formats no Debian package writes (RAR) or that a test needs
// byte for byte (7-Zip), built by hand from their published layouts: every
// member stored, so that the bytes of each member stand in the archive as
// they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/test_support.h"

namespace tools::testing {

// A RAR archive of the 1.5 to 4.x layout: the mark block, the archive header
// (type 73 hex), one file header (type 74 hex, method 30 hex: stored, made on
// MS-DOS, version 2.0 to extract) and the data of each member, and the end
// block (type 7B hex). Each header begins with the low 16 bits of the CRC-32
// of the rest of it.
inline std::string StoredRar4(const std::vector<SimpleMember>& members) {
  auto block = [](uint8_t type, uint16_t flags, const std::string& fields) {
    std::string body;
    body += char(type);
    Put16(&body, flags);
    Put16(&body, uint32_t(7 + fields.size()));
    body += fields;
    std::string out;
    Put16(&out, Crc32(body) & 0xFFFF);
    return out + body;
  };
  std::string out("Rar!\x1a\x07\x00", 7);
  out += block(0x73, 0, std::string(6, '\0'));
  for (const SimpleMember& m : members) {
    std::string f;
    Put32(&f, uint32_t(m.data.size()));  // packed size
    Put32(&f, uint32_t(m.data.size()));  // unpacked size
    f += '\0';                           // host: MS-DOS
    Put32(&f, Crc32(m.data));
    Put32(&f, 0x00210000);  // 1980-01-01
    f += char(20);          // version to extract
    f += char(0x30);        // stored
    Put16(&f, uint32_t(m.name.size()));
    Put32(&f, 0x20);  // archive attribute
    f += m.name;
    out += block(0x74, 0x8000, f);  // 8000: data follows the header
    out += m.data;
  }
  out += block(0x7B, 0x4000, "");
  return out;
}

// A variable-length number of RAR 5: seven bits a byte, low bits first, the
// top bit set on every byte but the last.
inline std::string RarVint(uint64_t v) {
  std::string out;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out += char(v != 0 ? (b | 0x80) : b);
  } while (v != 0);
  return out;
}

// A RAR 5 archive: the signature, the main archive header (type 1), a file
// header (type 2, data CRC-32 present, method 0: stored) and the data of
// each member, and the end of archive header (type 5). Each header is its
// CRC-32, its size and its fields, the CRC-32 covering size and fields.
inline std::string StoredRar5(const std::vector<SimpleMember>& members) {
  auto header = [](const std::string& fields) {
    const std::string body = RarVint(fields.size()) + fields;
    std::string out;
    Put32(&out, Crc32(body));
    return out + body;
  };
  std::string out("Rar!\x1a\x07\x01\x00", 8);
  out += header(RarVint(1) + RarVint(0) + RarVint(0));
  for (const SimpleMember& m : members) {
    std::string f = RarVint(2) + RarVint(0x0002) + RarVint(m.data.size());  // data follows
    f += RarVint(0x0004);  // the data's CRC-32 is given
    f += RarVint(m.data.size()) + RarVint(0x20);
    Put32(&f, Crc32(m.data));
    f += RarVint(0) + RarVint(0);  // stored; made on Windows
    f += RarVint(m.name.size()) + m.name;
    out += header(f) + m.data;
  }
  out += header(RarVint(5) + RarVint(0) + RarVint(0));
  return out;
}

// A 7-Zip archive of one member, stored (the Copy coder): the 32-byte
// signature header pointing at the header after the packed data, which
// gives the one pack stream, the one folder of one coder and its size, the
// member's CRC, and its name in UTF-16.
inline std::string StoredSevenZip(const SimpleMember& m) {
  auto number = [](uint64_t v) {  // 7-Zip's number: small values are one byte
    std::string out;
    if (v < 0x80) {
      out += char(v);
    } else if (v < 0x4000) {
      out += char(0x80 | (v >> 8));
      out += char(v & 0xFF);
    } else {
      out += char(0xFF);
      for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
    }
    return out;
  };
  const uint64_t size = m.data.size();
  std::string h;
  h += '\x01';  // header
  h += '\x04';  // main streams
  h += '\x06' + number(0) + number(1) + '\x09' + number(size) + '\x00';  // pack info
  h += '\x07';                                                          // unpack info
  h += '\x0B' + number(1) + '\x00';  // one folder, given here
  h += number(1);                    // one coder
  h += '\x01';                       // a simple coder, one byte of id
  h += '\x00';                       // Copy
  h += '\x0C' + number(size);        // its unpacked size
  h += '\x00';                       // end of unpack info
  h += '\x08' + std::string("\x0A\x01", 2);  // substreams: the member's CRC, given
  Put32(&h, Crc32(m.data));
  h += '\x00';  // end of substreams
  h += '\x00';  // end of main streams
  std::string name;
  for (char c : m.name) {
    name += c;
    name += '\0';
  }
  name += std::string(2, '\0');
  h += '\x05' + number(1);                                  // files info: one file
  h += '\x11' + number(name.size() + 1) + '\x00' + name;  // names, not external
  h += '\x00';                                              // end of files info
  h += '\x00';                                              // end of header

  std::string start;
  for (int i = 0; i < 8; ++i) start += char((size >> (8 * i)) & 0xFF);  // next header offset
  for (int i = 0; i < 8; ++i) start += char((uint64_t(h.size()) >> (8 * i)) & 0xFF);
  Put32(&start, Crc32(h));
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  Put32(&out, Crc32(start));
  return out + start + m.data + h;
}

}  // namespace tools::testing
