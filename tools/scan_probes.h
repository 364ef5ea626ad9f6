// The samples SCAN.EXE asks ClamAV about, made in memory: the EICAR test
// string, a chain of archives deeper than any scanner opens, and one stored
// member in each of the archive formats that ClamAV reads on some hosts and
// not on others (RAR 1.5 to 4, RAR 5, 7-Zip). They are written only into
// private directories, never where an upload could be.
#pragma once

#include <string>

namespace tools {

// The EICAR anti-virus test string. It is kept reversed in the program, so
// that no file of this program holds it and no scanner reports the program.
std::string EicarTestString();

// A chain of stored ZIP archives nested 64 deep: more than any clamd's
// recursion limit, so a clamd that reports its limits reports this one.
std::string RecursionProbe();

// Archives of the one stored member name holding data.
std::string OneMemberZip(const std::string& name, const std::string& data);
std::string OneMemberRar4(const std::string& name, const std::string& data);
std::string OneMemberRar5(const std::string& name, const std::string& data);
std::string OneMemberSevenZip(const std::string& name, const std::string& data);

}  // namespace tools
