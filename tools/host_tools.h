// The Debian tools the stand-ins run, with the package that installs each,
// and which of them every stand-in needs: for the SysOp's line when one is
// missing and for the set-up check (self_check.h).
#pragma once

#include <string_view>
#include <vector>

namespace tools {

// The Debian package that installs the host program tool ("lsar": "unar"),
// or "" for a program the stand-ins do not run.
std::string_view DebianPackageOf(std::string_view tool);

// The host programs the stand-in dos_name (upper case, with extension) runs
// for every tail kvorn695 gives it, in the order it runs them; empty for an
// unknown name. LHA.EXE writes with jlha, which only a board that converts
// uploads to LZH needs: it is not among them (LzhWriter below).
const std::vector<std::string_view>& HostToolsOf(std::string_view dos_name);

// The program LHA.EXE writes LZH archives with.
inline constexpr std::string_view kLzhWriter = "jlha";

// Says that the host program tool is not installed, with its Debian
// package: a line of the stand-in's messages and a host diagnostic.
void ReportToolMissing(std::string_view tool);

}  // namespace tools
