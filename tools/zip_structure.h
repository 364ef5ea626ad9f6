// A ZIP archive tells what it holds twice: in its local entries, one after
// the other from the start, which an extractor that streams the file reads,
// and in its central directory at the end, which unzip, lsar and the virus
// scanner read. Where the two disagree, one extractor gives the downloader a
// member that another, the one the scan relied on, never showed.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// Checks that the local entries and the central directory of host_archive
// agree: the local entries follow each other from the start without a gap
// or an overlap up to the central directory, each is listed there exactly
// once, with the same name, method, encryption, CRC and sizes (data
// descriptors and ZIP64 fields read as the format has them), and the
// directory ends where its end records say. Bytes after the end record (a
// transfer's padding) carry no member and are allowed. Returns:
// - kDone: they agree;
// - kFailed: they disagree, or it is no whole ZIP archive (reported);
// - kOverLimit: the directory lists more than max_entries entries, refused
//   before they are read, so memory stays bounded whatever it claims.
int CheckZipStructure(const std::string& host_archive, int64_t max_entries);

}  // namespace tools
