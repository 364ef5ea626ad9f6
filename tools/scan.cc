// SCAN.EXE: the virus scanner, over ClamAV. clamdscan when a clamd answers
// on KELVORN_CLAMD, else clamscan with the database of KELVORN_CLAMAV_DB.
// Exit 0 clean, 1 infected, 2 the scan failed; a scan that could not load a
// single signature is a failure, never "clean".

#include <cstdio>
#include <string>

#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "tools/dos_paths.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/settings.h"
#include "tools/standins.h"

namespace tools {
namespace {

constexpr int64_t kMaxScanOutput = int64_t(64) << 20;

int ScanExitCode(const platform::HostResult& r) {
  if (r.dos_error != platform::kOk || r.exit_kind != 0) return kScanFailed;
  if (r.exit_code == 1) return kScanInfected;
  return r.exit_code == 0 ? kScanClean : kScanFailed;
}

// clamscan's count of loaded signatures ("Known viruses: N"), -1 when it
// printed none.
int64_t KnownViruses(const std::string& output) {
  static constexpr std::string_view kLabel = "Known viruses: ";
  std::size_t at = output.find(kLabel);
  if (at == std::string::npos) return -1;
  std::size_t end = output.find('\n', at);
  std::string number = output.substr(at + kLabel.size(), end - at - kLabel.size());
  return PositiveNumber(number, 0);
}

int Finish(const platform::HostResult& r, bool need_signatures) {
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  std::fflush(stdout);
  if (r.dos_error == platform::kFileNotFound) {
    Report("the ClamAV scanner is not installed");
    return kScanFailed;
  }
  if (r.over_limit) {
    // Cut short: what it found still counts, the rest is unknown.
    return r.output.find(" FOUND\n") != std::string::npos ? kScanInfected : kScanFailed;
  }
  int code = ScanExitCode(r);
  if (code == kScanClean && need_signatures && KnownViruses(r.output) <= 0) {
    Report("no virus signatures were loaded: the scan counts as failed");
    return kScanFailed;
  }
  if (code == kScanFailed) Report("the scan failed");
  return code;
}

// A clamdscan configuration naming the clamd of KELVORN_CLAMD: a socket path,
// or HOST:PORT for TCP.
std::string ClamdConfig(const std::string& clamd) {
  if (!clamd.empty() && clamd[0] == '/') return "LocalSocket " + clamd + "\n";
  std::size_t colon = clamd.rfind(':');
  if (colon == std::string::npos) return "";
  return "TCPSocket " + clamd.substr(colon + 1) + "\nTCPAddr " + clamd.substr(0, colon) + "\n";
}

// Scans with clamd; false when there is none to ask, so clamscan scans.
bool ScanWithClamd(const std::string& target, int* code) {
  std::string clamd = EnvText("KELVORN_CLAMD");
  std::string config = ClamdConfig(clamd);
  if (config.empty() || platform::FindHostProgram("clamdscan").empty()) return false;
  std::string dir;
  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvscan", &dir) != platform::kOk) {
    return false;
  }
  std::string config_path = dir + "/clamd.conf";
  bool done = false;
  if (platform::HostWriteNewFile(config_path, config) == platform::kOk) {
    platform::HostCommand ping;
    ping.argv = {"clamdscan", "--config-file=" + config_path, "--ping", "1"};
    ping.input = platform::HostInput::kNull;
    ping.output = platform::HostOutput::kNull;
    ping.quiet_errors = true;
    if (platform::Succeeded(platform::RunHost(ping))) {
      platform::HostCommand scan;
      scan.argv = {"clamdscan", "--config-file=" + config_path, "--infected",
                   clamd[0] == '/' ? "--fdpass" : "--stream", target};
      scan.input = platform::HostInput::kNull;
      scan.output = platform::HostOutput::kCapture;
      scan.output_limit = kMaxScanOutput;
      *code = Finish(platform::RunHost(scan), false);
      done = true;
    }
  }
  platform::HostRemoveTree(dir);
  return done;
}

}  // namespace

int ScanMain(const Words& words) {
  Words targets;
  for (const std::string& w : words) {
    if (!(w.size() > 1 && w[0] == '/')) targets.push_back(w);
  }
  if (targets.size() != 1) {
    Report("usage: SCAN [/a] [/Nomem] [/Nopause] file-or-directory");
    return kScanFailed;
  }
  std::string target;
  if (!HostPathOf(targets[0], &target) ||
      platform::HostLstatKind(target) == platform::HostKind::kMissing) {
    Report("not found: " + targets[0]);
    return kScanFailed;
  }
  bool archives = EnvText("KELVORN_SCAN_ARCHIVES") != "0";
  int code = kScanFailed;
  // clamd decides for itself whether it opens archives, so it is asked only
  // when archives are to be scanned.
  if (archives && ScanWithClamd(target, &code)) return code;

  platform::HostCommand scan;
  scan.argv = {"clamscan", "-r", "--infected",
               archives ? "--scan-archive=yes" : "--scan-archive=no"};
  std::string db = EnvText("KELVORN_CLAMAV_DB");
  if (!db.empty()) {
    if (platform::HostLstatKind(db) == platform::HostKind::kMissing) {
      Report("the signature database is missing: " + db);
      return kScanFailed;
    }
    scan.argv.push_back("--database=" + db);
  }
  scan.argv.push_back(target);
  scan.input = platform::HostInput::kNull;
  scan.output = platform::HostOutput::kCapture;
  scan.output_limit = kMaxScanOutput;
  return Finish(platform::RunHost(scan), true);
}

}  // namespace tools
