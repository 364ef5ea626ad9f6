// SCAN.EXE: the virus scanner, over ClamAV. clamdscan when a clamd answers
// on KELVORN_CLAMD and reports its limits, else clamscan with the database of
// KELVORN_CLAMAV_DB. Exit 0 clean, 1 infected, 2 the scan failed.
//
// A scan that could not see everything is a failed scan, never "clean": no
// signatures loaded, a limit of ClamAV's reached (reported by ClamAV, with
// its limits raised to what an upload may hold), an encrypted archive, an
// archive that looks like one but cannot be opened. It is not a virus
// either, so no uploader loses his levels for it.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "platform/upload_budget.h"
#include "tools/budget.h"
#include "tools/dos_paths.h"
#include "tools/host_tools.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/scan_archives.h"
#include "tools/self_check.h"
#include "tools/settings.h"
#include "tools/standins.h"

namespace tools {
namespace {

constexpr int64_t kMaxScanOutput = int64_t(64) << 20;
// ClamAV scans no file larger than 2 GiB - 1.
constexpr int64_t kClamavMaxBytes = (int64_t(1) << 31) - 1;
// Archives inside archives that ClamAV itself opens, at most.
constexpr int kClamavRecursion = 16;
// The longest ClamAV may spend on one file (its own default).
constexpr int64_t kClamavScanTimeMs = 120000;
// The first finding decides: a virus is a virus, and a limit reached means
// the scan cannot be whole, so nothing after it can make it clean. The scan
// stops there rather than spend the upload's time on the rest of a bomb.
constexpr const char* kFirstFinding = " FOUND\n";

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

// What ClamAV's "NAME: SIGNATURE FOUND" lines say.
struct Findings {
  bool virus = false;
  std::string not_whole;  // a limit or an encryption that kept ClamAV from seeing all
};

Findings FindingsOf(const std::string& output) {
  static constexpr std::string_view kFound = " FOUND";
  Findings f;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line = std::string_view(output).substr(start, end - start);
    start = end + 1;
    if (line.size() < kFound.size() || line.substr(line.size() - kFound.size()) != kFound) continue;
    line.remove_suffix(kFound.size());
    std::size_t colon = line.rfind(": ");
    std::string_view signature = colon == std::string_view::npos ? line : line.substr(colon + 2);
    if (signature.rfind("Heuristics.Limits.Exceeded", 0) == 0 ||
        signature.rfind("Heuristics.Encrypted", 0) == 0) {
      if (f.not_whole.empty()) f.not_whole = std::string(signature);
    } else {
      f.virus = true;
    }
  }
  return f;
}

int Finish(const platform::HostResult& r, bool need_signatures) {
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  std::fflush(stdout);
  if (r.dos_error == platform::kFileNotFound) {
    ReportToolMissing(need_signatures ? "clamscan" : "clamdscan");
    return kScanFailed;
  }
  const Findings found = FindingsOf(r.output);
  // What it found still counts, however the scan ended.
  if (found.virus) return kScanInfected;
  if (!found.not_whole.empty()) {
    Report("ClamAV could not see everything (" + found.not_whole + "): the scan is not whole");
    SpendBudget("the scanner reached its limits");
    return kScanFailed;
  }
  if (r.over_limit || r.timed_out || r.stopped_at_mark) {
    Report("the scan was cut short");
    return kScanFailed;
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

// ClamAV's limits, raised to what an upload may hold within the extraction
// limits, each reported when reached; and the time the upload has left.
std::vector<std::string> LimitOptions(bool archives) {
  const ExtractionLimits limits = LimitsFromEnvironment();
  const int64_t bytes = std::min(limits.max_bytes, kClamavMaxBytes);
  std::vector<std::string> options = {
      "--alert-exceeds-max=yes",
      "--alert-encrypted-archive=yes",
      "--max-files=" + std::to_string(limits.max_members),
      "--max-filesize=" + std::to_string(bytes),
      "--max-scansize=" + std::to_string(bytes),
      "--max-recursion=" + std::to_string(kClamavRecursion),
      archives ? "--scan-archive=yes" : "--scan-archive=no",
  };
  int64_t scan_time = kClamavScanTimeMs;
  if (platform::HostDeadline() != 0) {
    scan_time =
        std::clamp<int64_t>(platform::HostDeadline() - platform::MonotonicMs(), 1, scan_time);
  }
  options.push_back("--max-scantime=" + std::to_string(scan_time));
  return options;
}

// A clamdscan configuration naming the clamd of KELVORN_CLAMD: a socket path,
// or HOST:PORT for TCP.
std::string ClamdConfig(const std::string& clamd) {
  if (!clamd.empty() && clamd[0] == '/') return "LocalSocket " + clamd + "\n";
  std::size_t colon = clamd.rfind(':');
  if (colon == std::string::npos) return "";
  return "TCPSocket " + clamd.substr(colon + 1) + "\nTCPAddr " + clamd.substr(0, colon) + "\n";
}

void Put16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A stored ZIP archive of one member.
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

// A chain of ZIP archives nested 64 deep: more than any clamd's recursion
// limit, so a clamd that reports its limits reports this one.
std::string RecursionProbe() {
  std::string data = "probe";
  for (int level = 0; level < 64; ++level)
    data = OneMemberZip(level == 0 ? "P.TXT" : "P.ZIP", data);
  return data;
}

using Passes = std::vector<std::vector<std::string>>;

// Scans the passes in turn: a virus found in one ends the scan; a pass that
// fails fails the scan, but the next is still looked through for a virus.
int ScanInPasses(const Passes& passes,
                 const std::function<int(const std::vector<std::string>&)>& scan) {
  int code = kScanClean;
  for (const std::vector<std::string>& paths : passes) {
    const int pass = scan(paths);
    if (pass == kScanInfected) return pass;
    if (pass != kScanClean) code = kScanFailed;
  }
  return code;
}

// What became of asking the clamd of KELVORN_CLAMD.
enum class Clamd { kNotSet, kUnusable, kNotAnswering, kQuietAboutLimits, kScanned };

// Has the clamd of KELVORN_CLAMD scan targets, or with the one target "-" the
// text on its standard input; *r is clamdscan's result when it scanned. A
// clamd is asked only once it has shown that it reports the limits it
// reaches: it must report the recursion limit of a chain of archives deeper
// than any clamd opens. A setting that names no clamd and a missing
// clamdscan are said as host diagnostics.
Clamd AskClamd(const std::vector<std::string>& targets, const std::string& text,
               platform::HostResult* r) {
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
  const std::string config_path = dir + "/clamd.conf";
  const std::string probe_path = dir + "/PROBE.ZIP";
  const bool stdin_text = targets.size() == 1 && targets[0] == "-";
  const bool local = clamd[0] == '/';
  auto command = [&](const std::vector<std::string>& paths, bool from_stdin) {
    platform::HostCommand scan;
    scan.argv = {"clamdscan", "--config-file=" + config_path, "--infected",
                 local && !from_stdin ? "--fdpass" : "--stream"};
    scan.argv.insert(scan.argv.end(), paths.begin(), paths.end());
    scan.input = from_stdin ? platform::HostInput::kText : platform::HostInput::kNull;
    scan.input_text = text;
    scan.output = platform::HostOutput::kCapture;
    scan.output_limit = kMaxScanOutput;
    if (!from_stdin) scan.stop_mark = kFirstFinding;  // the set-up check reads the exit code
    return scan;
  };
  Clamd asked = Clamd::kUnusable;
  if (platform::HostWriteNewFile(config_path, config) == platform::kOk &&
      platform::HostWriteNewFile(probe_path, RecursionProbe()) == platform::kOk) {
    platform::HostCommand ping;
    ping.argv = {"clamdscan", "--config-file=" + config_path, "--ping", "1"};
    ping.input = platform::HostInput::kNull;
    ping.output = platform::HostOutput::kNull;
    ping.quiet_errors = true;
    asked = Clamd::kNotAnswering;
    if (platform::Succeeded(platform::RunHost(ping))) {
      platform::HostCommand probe = command({probe_path}, false);
      probe.quiet_errors = true;
      asked = Clamd::kQuietAboutLimits;
      if (platform::RunHost(probe).output.find("Heuristics.Limits.Exceeded") != std::string::npos) {
        *r = platform::RunHost(command(targets, stdin_text));
        asked = Clamd::kScanned;
      }
    }
  }
  (void)platform::HostRemoveTree(dir);  // private; swept by the next run if left
  return asked;
}

std::string ClamdNotAnsweringText() {
  return "clamd at " + EnvText("KELVORN_CLAMD") +
         " does not answer: clamscan scans, loading the signatures every time";
}

std::string ClamdQuietText() {
  return "clamd at " + EnvText("KELVORN_CLAMD") +
         " does not report the limits it reaches (AlertExceedsMax yes in its clamd.conf): "
         "clamscan scans instead";
}

// Scans with clamd; false when there is none to ask, or it does not report
// its limits, so clamscan scans.
bool ScanWithClamd(const Passes& passes, int* code) {
  bool asked = true;
  *code = ScanInPasses(passes, [&](const std::vector<std::string>& paths) {
    platform::HostResult r;
    switch (asked ? AskClamd(paths, "", &r) : Clamd::kUnusable) {
      case Clamd::kScanned: return Finish(r, false);
      case Clamd::kNotAnswering: platform::HostDiagnostic(ClamdNotAnsweringText()); break;
      case Clamd::kQuietAboutLimits: platform::HostDiagnostic(ClamdQuietText()); break;
      default: break;
    }
    asked = false;
    return kScanFailed;
  });
  return asked;
}

int Clamscan(const std::vector<std::string>& paths, bool archives) {
  platform::HostCommand scan;
  scan.argv = {"clamscan", "-r", "--infected"};
  const std::vector<std::string> limits = LimitOptions(archives);
  scan.argv.insert(scan.argv.end(), limits.begin(), limits.end());
  std::string db = EnvText("KELVORN_CLAMAV_DB");
  if (!db.empty()) {
    if (platform::HostLstatKind(db) == platform::HostKind::kMissing) {
      Report("the signature database is missing: " + db);
      platform::HostDiagnostic("the signature database KELVORN_CLAMAV_DB=" + db + " is missing");
      return kScanFailed;
    }
    scan.argv.push_back("--database=" + db);
  }
  // ClamAV's own temporary files, gone with the scan however it ends.
  std::string temp;
  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvclam", &temp) != platform::kOk) {
    Report("cannot make a temporary directory for the scanner");
    return kScanFailed;
  }
  scan.argv.push_back("--tempdir=" + temp);
  scan.argv.insert(scan.argv.end(), paths.begin(), paths.end());
  scan.input = platform::HostInput::kNull;
  scan.output = platform::HostOutput::kCapture;
  scan.output_limit = kMaxScanOutput;
  scan.stop_mark = kFirstFinding;
  const int code = Finish(platform::RunHost(scan), true);
  (void)platform::HostRemoveTree(temp);  // private; swept by the next run if left
  return code;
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
  const bool archives = EnvText("KELVORN_SCAN_ARCHIVES") != "0";
  Opening opening;
  if (archives) OpenArchivesForScan(target, &opening);
  // What was opened first: the scan stops at its first finding, and a virus
  // deep inside must not hide behind a limit that the archive holding it
  // reaches in ClamAV's own reading.
  Passes passes;
  if (!opening.dir.empty()) passes.push_back({opening.dir});
  passes.push_back({target});

  int code = kScanFailed;
  // clamd decides for itself whether it opens archives, so it is asked only
  // when archives are to be scanned.
  if (!(archives && ScanWithClamd(passes, &code))) {
    code = ScanInPasses(
        passes, [&](const std::vector<std::string>& paths) { return Clamscan(paths, archives); });
  }
  // Private; swept by the next run if left.
  if (!opening.dir.empty()) (void)platform::HostRemoveTree(opening.dir);
  if (code == kScanClean && !opening.complete) return kScanFailed;
  return code;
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
    (void)platform::HostRemoveTree(dir);  // private; swept by the next run if left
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
  } else if (Clamd asked = AskClamd({"-"}, EicarTestString(), &r); asked != Clamd::kScanned) {
    CheckLine(false, kName,
              at + (asked == Clamd::kNotAnswering       ? " does not answer"
                    : asked == Clamd::kQuietAboutLimits ? " does not report the limits it reaches "
                                                          "(AlertExceedsMax yes in its clamd.conf)"
                                                        : " cannot be asked"));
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
