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
#include "platform/diagnostics.h"
#include "tools/exit_codes.h"
#include "tools/host_tools.h"
#include "tools/report.h"
#include "tools/self_check.h"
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

// Where clamscan takes its signatures from.
std::string DatabaseName() {
  std::string db = EnvText("KELVORN_CLAMAV_DB");
  return db.empty() ? "/var/lib/clamav" : db;
}

std::string NoSignaturesText() {
  return "clamscan loaded no virus signatures from " + DatabaseName() +
         " (run freshclam, or set KELVORN_CLAMAV_DB): every scan fails";
}

int Finish(const platform::HostResult& r, bool need_signatures) {
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  std::fflush(stdout);
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing(need_signatures ? "clamscan" : "clamdscan");
    return kScanFailed;
  }
  if (r.over_limit) {
    // Cut short: what it found still counts, the rest is unknown.
    return r.output.find(" FOUND\n") != std::string::npos ? kScanInfected : kScanFailed;
  }
  int code = ScanExitCode(r);
  // clamscan ends with 2 when it found no database, and with 0 for a
  // database without a signature: either way it says it knows no virus.
  if (need_signatures && KnownViruses(r.output) == 0) platform::HostDiagnostic(NoSignaturesText());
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

// What became of asking the clamd of KELVORN_CLAMD.
enum class Clamd { kNotSet, kUnusable, kNotAnswering, kScanned };

// Has the clamd of KELVORN_CLAMD scan target, or with target "-" the text on
// its standard input; *r is clamdscan's result when it scanned. A setting
// that names no clamd and a missing clamdscan are said as host diagnostics.
Clamd AskClamd(const std::string& target, const std::string& text, platform::HostResult* r) {
  std::string clamd = EnvText("KELVORN_CLAMD");
  std::string config = ClamdConfig(clamd);
  if (clamd.empty()) return Clamd::kNotSet;
  if (config.empty()) {
    platform::HostDiagnostic("KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    return Clamd::kUnusable;
  }
  if (platform::FindHostProgram("clamdscan").empty()) {
    ReportToolMissing("clamdscan");
    return Clamd::kUnusable;
  }
  std::string dir;
  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvscan", &dir) != platform::kOk) {
    return Clamd::kUnusable;
  }
  std::string config_path = dir + "/clamd.conf";
  Clamd asked = Clamd::kUnusable;
  if (platform::HostWriteNewFile(config_path, config) == platform::kOk) {
    platform::HostCommand ping;
    ping.argv = {"clamdscan", "--config-file=" + config_path, "--ping", "1"};
    ping.input = platform::HostInput::kNull;
    ping.output = platform::HostOutput::kNull;
    ping.quiet_errors = true;
    asked = Clamd::kNotAnswering;
    if (platform::Succeeded(platform::RunHost(ping))) {
      platform::HostCommand scan;
      scan.argv = {"clamdscan", "--config-file=" + config_path, "--infected",
                   clamd[0] == '/' && target != "-" ? "--fdpass" : "--stream", target};
      scan.input = target == "-" ? platform::HostInput::kText : platform::HostInput::kNull;
      scan.input_text = text;
      scan.output = platform::HostOutput::kCapture;
      scan.output_limit = kMaxScanOutput;
      *r = platform::RunHost(scan);
      asked = Clamd::kScanned;
    }
  }
  platform::HostRemoveTree(dir);
  return asked;
}

std::string ClamdNotAnsweringText() {
  return "clamd at " + EnvText("KELVORN_CLAMD") +
         " does not answer: clamscan scans, loading the signatures every time";
}

// Scans with clamd; false when there is none to ask, so clamscan scans.
bool ScanWithClamd(const std::string& target, int* code) {
  platform::HostResult r;
  switch (AskClamd(target, "", &r)) {
    case Clamd::kScanned:
      *code = Finish(r, false);
      return true;
    case Clamd::kNotAnswering:
      platform::HostDiagnostic(ClamdNotAnsweringText());
      return false;
    default:
      return false;
  }
}

// The EICAR anti-virus test string, put together in memory: kept reversed,
// so that no file of this program holds it and no scanner reports the
// program itself.
std::string EicarTestString() {
  static constexpr std::string_view kReversed =
      "*H+H$!ELIF-TSET-SURIVITNA-DRADNATS-RACIE$}7)CC7)^P(45XZP\\4[PA@%P!O5X";
  return std::string(kReversed.rbegin(), kReversed.rend());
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
      platform::HostDiagnostic("the signature database KELVORN_CLAMAV_DB=" + db + " is missing");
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

bool CheckScanner() {
  constexpr std::string_view kName = "SCAN.EXE";
  bool ok = true;
  const std::string db = EnvText("KELVORN_CLAMAV_DB");
  std::string dir;
  if (!db.empty() && platform::HostLstatKind(db) == platform::HostKind::kMissing) {
    CheckLine(false, kName, "the signature database KELVORN_CLAMAV_DB=" + db + " is missing");
    ok = false;
  } else if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvcheck", &dir) !=
             platform::kOk) {
    CheckLine(false, kName, "cannot make a private directory in " + platform::HostTempDir());
    ok = false;
  } else {
    // The test string comes on standard input, and clamscan's own copy of
    // it goes to a private directory: never into a directory of uploads.
    platform::HostCommand scan;
    scan.argv = {"clamscan", "--infected", "--tempdir=" + dir};
    if (!db.empty()) scan.argv.push_back("--database=" + db);
    scan.argv.push_back("-");
    scan.input = platform::HostInput::kText;
    scan.input_text = EicarTestString();
    scan.output = platform::HostOutput::kCapture;
    scan.output_limit = kMaxScanOutput;
    scan.quiet_errors = true;
    platform::HostResult r = platform::RunHost(scan);
    platform::HostRemoveTree(dir);
    const int64_t known = KnownViruses(r.output);
    const std::string loads = "clamscan loads " + std::to_string(known) +
                              (known == 1 ? " signature" : " signatures") + " from " +
                              DatabaseName();
    if (r.dos_error == platform::kFileNotFound) {
      ok = false;  // said by the check of the programs
    } else if (known <= 0) {
      CheckLine(false, kName, "clamscan loads no virus signatures from " + DatabaseName() +
                                  " (run freshclam, or set KELVORN_CLAMAV_DB)");
      ok = false;
    } else if (ScanExitCode(r) != kScanInfected) {
      CheckLine(false, kName, loads + " but does not find the EICAR test string");
      ok = false;
    } else {
      CheckLine(true, kName, loads + " and finds the EICAR test string");
    }
  }

  const std::string clamd = EnvText("KELVORN_CLAMD");
  if (clamd.empty()) return ok;
  const std::string at = "clamd at " + clamd;
  platform::HostResult r;
  if (ClamdConfig(clamd).empty()) {
    CheckLine(false, kName, "KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    ok = false;
  } else if (platform::FindHostProgram("clamdscan").empty()) {
    CheckLine(false, kName, "clamdscan is missing (Debian package clamdscan): " + at + " is not used");
    ok = false;
  } else if (Clamd asked = AskClamd("-", EicarTestString(), &r); asked != Clamd::kScanned) {
    CheckLine(false, kName, at + (asked == Clamd::kNotAnswering ? " does not answer" : " cannot be asked"));
    ok = false;
  } else if (ScanExitCode(r) != kScanInfected) {
    CheckLine(false, kName, at + " answers but does not find the EICAR test string");
    ok = false;
  } else {
    CheckLine(true, kName, at + " answers and finds the EICAR test string");
  }
  return ok;
}

}  // namespace tools
