// SCAN.EXE: the virus scanner, over ClamAV. clamdscan when a clamd answers
// on KELVORN_CLAMD and reports its limits, else clamscan with the database of
// KELVORN_CLAMAV_DB. Exit 0 clean, 1 infected, 2 the scan failed. What the
// archives ClamAV cannot read hold is opened first (scan_archives.h). What
// it learns of the scanner (clamd answers, which formats ClamAV reads) it
// learns once per run of kvorn695, so that each scan is one process.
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
#include "tools/scan_probes.h"
#include "tools/file_io.h"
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
  std::string signature;  // the first virus's name, printable ASCII only
  std::string not_whole;  // a limit or an encryption that kept ClamAV from seeing all
};

// A signature's name as kvorn695 may log it: printable ASCII, at most 64
// characters (the name comes from the database, but its line from ClamAV).
std::string PrintableName(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 64)) out += c >= ' ' && c <= '~' ? c : '?';
  return out;
}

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
      if (!f.virus) f.signature = PrintableName(signature);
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
  if (found.virus) {
    LeaveNoteOf(found.signature);
    return kScanInfected;
  }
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

// What became of asking the clamd of KELVORN_CLAMD whether it can scan: a
// clamd is used only once it has shown that it reports the limits it
// reaches (the recursion limit of a chain of archives deeper than any clamd
// opens). The numbers are kept in the run's facts file.
enum class Clamd { kNotSet = 0, kUnusable = 1, kNotAnswering = 2, kQuietAboutLimits = 3, kAnswers = 4 };

// A private directory with a clamdscan configuration for the clamd of
// KELVORN_CLAMD in it; removed with the object.
class ClamdSetup {
 public:
  bool Make() {
    const std::string clamd = EnvText("KELVORN_CLAMD");
    if (dir_.Make(platform::HostTempDir(), "kvscan") != platform::kOk) return false;
    config_ = dir_.path() + "/clamd.conf";
    local_ = !clamd.empty() && clamd[0] == '/';
    return platform::HostWriteNewFile(config_, ClamdConfig(clamd)) == platform::kOk;
  }
  const std::string& dir() const { return dir_.path(); }
  // clamdscan over paths, or with the one path "-" over text on its input;
  // a local clamd is handed the open files, a remote one is sent their data.
  platform::HostCommand Command(const std::vector<std::string>& paths,
                                const std::string& text = "") const {
    const bool from_stdin = paths.size() == 1 && paths[0] == "-";
    platform::HostCommand scan;
    scan.argv = {"clamdscan", "--config-file=" + config_, "--infected",
                 local_ && !from_stdin ? "--fdpass" : "--stream"};
    scan.argv.insert(scan.argv.end(), paths.begin(), paths.end());
    scan.input = from_stdin ? platform::HostInput::kText : platform::HostInput::kNull;
    scan.input_text = text;
    scan.output = platform::HostOutput::kCapture;
    scan.output_limit = kMaxScanOutput;
    return scan;
  }
  platform::HostCommand Ping() const {
    platform::HostCommand ping;
    ping.argv = {"clamdscan", "--config-file=" + config_, "--ping", "1"};
    ping.input = platform::HostInput::kNull;
    ping.output = platform::HostOutput::kNull;
    ping.quiet_errors = true;
    return ping;
  }

 private:
  PrivateDir dir_;  // private; swept by the next run if left
  std::string config_;
  bool local_ = false;
};

// The samples of the formats ClamAV may or may not read here, each holding
// the EICAR test string, and the plain string beside them: what a scanner
// finds among them says which formats it reads.
struct Samples {
  std::string plain, rar4, rar5, seven_zip;
};

bool WriteSamples(const std::string& dir, Samples* s) {
  const std::string eicar = EicarTestString();
  s->plain = dir + "/EICAR.COM";
  s->rar4 = dir + "/EICAR4.RAR";
  s->rar5 = dir + "/EICAR5.RAR";
  s->seven_zip = dir + "/EICAR.7Z";
  return platform::HostWriteNewFile(s->plain, eicar) == platform::kOk &&
         platform::HostWriteNewFile(s->rar4, OneMemberRar4("EICAR.COM", eicar)) == platform::kOk &&
         platform::HostWriteNewFile(s->rar5, OneMemberRar5("EICAR.COM", eicar)) == platform::kOk &&
         platform::HostWriteNewFile(s->seven_zip, OneMemberSevenZip("EICAR.COM", eicar)) ==
             platform::kOk;
}

std::vector<std::string> SamplePaths(const Samples& s) {
  return {s.plain, s.rar4, s.rar5, s.seven_zip};
}

// True when the scanner's output reports a finding for path.
bool Reported(const std::string& output, const std::string& path) {
  return output.find(path + ": ") != std::string::npos;
}

// What the scan of the samples says ClamAV reads; false when it did not
// even find the plain test string, so that it says nothing.
bool ReadsFromSamples(const std::string& output, const Samples& s, ClamavReads* reads) {
  if (!Reported(output, s.plain)) return false;
  reads->rar = Reported(output, s.rar4) && Reported(output, s.rar5);
  reads->seven_zip = Reported(output, s.seven_zip);
  return true;
}

// Asks the clamd of KELVORN_CLAMD whether it answers and reports its
// limits; when it does, also which formats it reads (*reads, *probed). A
// setting that names no clamd and a missing clamdscan are said as host
// diagnostics.
Clamd ProbeClamd(ClamavReads* reads, bool* probed) {
  const std::string clamd = EnvText("KELVORN_CLAMD");
  if (clamd.empty()) return Clamd::kNotSet;
  if (ClamdConfig(clamd).empty()) {
    platform::HostDiagnostic("KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    return Clamd::kUnusable;
  }
  if (platform::FindHostProgram("clamdscan").empty()) {
    ReportToolMissing("clamdscan");
    return Clamd::kUnusable;
  }
  ClamdSetup setup;
  Samples samples;
  const std::string limits_probe = setup.Make() ? setup.dir() + "/PROBE.ZIP" : "";
  if (limits_probe.empty() ||
      platform::HostWriteNewFile(limits_probe, RecursionProbe()) != platform::kOk ||
      !WriteSamples(setup.dir(), &samples)) {
    return Clamd::kUnusable;
  }
  // One question: a clamd that answers reports the test string at least,
  // and clamdscan that cannot reach one ends with 2 and reports nothing.
  std::vector<std::string> paths = SamplePaths(samples);
  paths.insert(paths.begin(), limits_probe);
  platform::HostCommand probe = setup.Command(paths);
  probe.quiet_errors = true;
  const platform::HostResult r = platform::RunHost(probe);
  if (r.dos_error != platform::kOk || r.exit_kind != 0 ||
      (r.exit_code == 2 && r.output.find(" FOUND") == std::string::npos)) {
    return Clamd::kNotAnswering;
  }
  if (r.output.find(limits_probe + ": Heuristics.Limits.Exceeded") == std::string::npos) {
    return Clamd::kQuietAboutLimits;
  }
  *probed = ReadsFromSamples(r.output, samples, reads);
  return Clamd::kAnswers;
}

// A database of at most this many bytes loads in a few hundredths of a
// second: asking clamscan about the samples costs no more than that. A
// larger one is not loaded once more for it, and the list decides.
constexpr int64_t kCheapDatabaseBytes = int64_t(4) << 20;

int64_t DatabaseBytes() {
  const std::string db = DatabaseName();
  int64_t size = 0;
  const platform::HostKind kind = platform::HostLstatKind(db, &size);
  if (kind == platform::HostKind::kRegular) return size;
  std::vector<platform::HostEntry> entries;
  if (kind != platform::HostKind::kDirectory ||
      platform::HostListDirectory(db, &entries) != platform::kOk) {
    return -1;
  }
  int64_t total = 0;
  for (const platform::HostEntry& e : entries) {
    if (e.kind == platform::HostKind::kRegular) total += e.size;
  }
  return total;
}

// Asks clamscan which formats it reads: true when it found the plain test
// string, so that its answer counts.
bool ProbeClamscan(ClamavReads* reads) {
  PrivateDir dir;
  Samples samples;
  if (dir.Make(platform::HostTempDir(), "kvprobe") != platform::kOk ||
      !WriteSamples(dir.path(), &samples)) {
    return false;
  }
  platform::HostCommand scan;
  scan.argv = {"clamscan", "--infected", "--no-summary", "--scan-archive=yes",
               "--tempdir=" + dir.path()};
  const std::string db = EnvText("KELVORN_CLAMAV_DB");
  if (!db.empty()) scan.argv.push_back("--database=" + db);
  const std::vector<std::string> paths = SamplePaths(samples);
  scan.argv.insert(scan.argv.end(), paths.begin(), paths.end());
  scan.input = platform::HostInput::kNull;
  scan.output = platform::HostOutput::kCapture;
  scan.output_limit = kMaxScanOutput;
  scan.quiet_errors = true;
  return ReadsFromSamples(platform::RunHost(scan).output, samples, reads);
}

// A file of what one run of kvorn695 learns about the scanner once, for
// every SCAN.EXE it starts: beside the upload's budget, in kvorn695's
// private directory of the run, so that nothing but this run's programs
// writes it. "" when there is no run (SCAN.EXE started by hand).
std::string RunFactsPath(std::string_view name) {
  const std::string budget = EnvText("KELVORN_BUDGET");
  const std::size_t cut = budget.rfind('/');
  if (cut == std::string::npos || cut == 0) return "";
  return budget.substr(0, cut) + "/" + std::string(name);
}

// The values of a facts file's "key=value" lines, when it holds count of
// them and was written for the clamd of KELVORN_CLAMD (the first value).
bool ReadRunFacts(const std::string& path, std::size_t count, std::vector<std::string>* values) {
  std::string text;
  if (path.empty() || platform::HostReadFile(path, 4096, &text) != platform::kOk) return false;
  values->clear();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::size_t eq = text.find('=', at);
    if (end == std::string::npos || eq == std::string::npos || eq > end) return false;
    values->push_back(text.substr(eq + 1, end - eq - 1));
    at = end + 1;
  }
  return values->size() == count && (*values)[0] == EnvText("KELVORN_CLAMD");
}

// Written once: a file already there (another SCAN.EXE of the run was
// quicker) is kept.
void WriteRunFacts(const std::string& path, const std::string& text) {
  if (!path.empty()) (void)platform::HostWriteNewFile(path, "clamd=" + EnvText("KELVORN_CLAMD") + "\n" + text);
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

// What this run knows about its scanner, each fact learnt when first
// needed and kept for the rest of the run: whether its clamd can scan
// (asked when archives are scanned and KELVORN_CLAMD is set), and which of
// the formats that SCAN.EXE can open ClamAV reads itself (asked only when
// an archive of such a format is met where it matters; of clamd, within
// the same question as its limits; of clamscan, where its database loads
// cheaply; else from the list ClamavReads starts with).
class ScannerFacts {
 public:
  Clamd clamd() {
    if (!clamd_known_) LearnClamd();
    return clamd_;
  }
  const ClamavReads& reads() {
    if (!reads_known_) LearnReads();
    return reads_;
  }

 private:
  void LearnClamd() {
    clamd_known_ = true;
    const std::string path = RunFactsPath("scanner-clamd");
    std::vector<std::string> v;
    if (ReadRunFacts(path, 2, &v) && v[1].size() == 1 && v[1][0] >= '0' && v[1][0] <= '4') {
      clamd_ = Clamd(v[1][0] - '0');
      return;
    }
    ClamavReads reads;
    bool probed = false;
    clamd_ = ProbeClamd(&reads, &probed);
    if (clamd_ == Clamd::kNotAnswering) platform::HostDiagnostic(ClamdNotAnsweringText());
    if (clamd_ == Clamd::kQuietAboutLimits) platform::HostDiagnostic(ClamdQuietText());
    WriteRunFacts(path, "state=" + std::to_string(int(clamd_)) + "\n");
    if (probed && !reads_known_) Settle(reads, true);
  }
  void LearnReads() {
    std::vector<std::string> v;
    if (ReadRunFacts(RunFactsPath("scanner-reads"), 4, &v)) {
      reads_known_ = true;
      reads_.rar = v[1] == "1";
      reads_.seven_zip = v[2] == "1";
      return;
    }
    if (!EnvText("KELVORN_CLAMD").empty() && clamd() == Clamd::kAnswers && reads_known_) return;
    ClamavReads reads;
    const int64_t bytes = DatabaseBytes();
    const bool probed = bytes >= 0 && bytes <= kCheapDatabaseBytes && ProbeClamscan(&reads);
    Settle(probed ? reads : ClamavReads{}, probed);
  }
  void Settle(const ClamavReads& reads, bool probed) {
    reads_ = reads;
    reads_known_ = true;
    WriteRunFacts(RunFactsPath("scanner-reads"), std::string("rar=") + (reads.rar ? "1" : "0") +
                                                     "\n7z=" + (reads.seven_zip ? "1" : "0") +
                                                     "\nprobed=" + (probed ? "1" : "0") + "\n");
  }

  bool clamd_known_ = false, reads_known_ = false;
  Clamd clamd_ = Clamd::kNotSet;
  ClamavReads reads_;
};

// Scans with the clamd that the facts say can scan; false when a pass finds
// that it no longer answers, so that clamscan scans instead.
bool ScanWithClamd(const Passes& passes, int* code) {
  ClamdSetup setup;
  if (!setup.Make()) return false;
  bool answers = true;
  *code = ScanInPasses(passes, [&](const std::vector<std::string>& paths) {
    if (!answers) return kScanFailed;
    platform::HostCommand scan = setup.Command(paths);
    scan.stop_mark = kFirstFinding;
    const platform::HostResult r = platform::RunHost(scan);
    // clamdscan ends with 2 and reports nothing when it cannot reach clamd.
    if (r.dos_error == platform::kOk && r.exit_kind == 0 && r.exit_code == 2 &&
        r.output.find(" FOUND") == std::string::npos &&
        !platform::Succeeded(platform::RunHost(setup.Ping()))) {
      platform::HostDiagnostic("clamd at " + EnvText("KELVORN_CLAMD") +
                               " stopped answering: clamscan scans instead");
      answers = false;
      return kScanFailed;
    }
    return Finish(r, false);
  });
  return answers;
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

// "a, b and c" of the names.
std::string Listed(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Which formats who (clamscan, clamd) reads, and which SCAN.EXE opens itself.
std::string FormatsText(const ClamavReads& reads, bool probed, std::string_view who) {
  std::vector<std::string_view> read = {"ZIP", "ARJ", "LZH"}, opened;
  (reads.seven_zip ? read : opened).push_back("7-Zip");
  (reads.rar ? read : opened).push_back("RAR");
  opened.insert(opened.end(), {"ARC", "PAK", "ZOO"});
  return std::string(who) + " reads " + Listed(read) +
         (probed ? " here (asked with test samples)" : " (from the list: not asked here)") +
         "; SCAN.EXE opens " + Listed(opened) + " itself";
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
  // clamd decides for itself whether it opens archives, so it is asked only
  // when archives are to be scanned; nor is anything opened here otherwise.
  ScannerFacts facts;
  Opening opening;
  if (archives) OpenArchivesForScan(target, [&] { return facts.reads(); }, &opening);
  // What was opened first: the scan stops at its first finding, and a virus
  // deep inside must not hide behind a limit that the archive holding it
  // reaches in ClamAV's own reading.
  Passes passes;
  if (!opening.dir.empty()) passes.push_back({opening.dir});
  passes.push_back({target});

  int code = kScanFailed;
  if (!(archives && facts.clamd() == Clamd::kAnswers && ScanWithClamd(passes, &code))) {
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

  // Which formats ClamAV reads is asked here whatever the database costs.
  ClamavReads reads;
  const bool probed = ok && ProbeClamscan(&reads);
  if (ok) CheckLine(true, kName, FormatsText(probed ? reads : ClamavReads{}, probed, "clamscan"));

  const std::string clamd = EnvText("KELVORN_CLAMD");
  if (clamd.empty()) return ok;
  const std::string at = "clamd at " + clamd;
  if (ClamdConfig(clamd).empty()) {
    CheckLine(false, kName, "KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    return false;
  }
  if (platform::FindHostProgram("clamdscan").empty()) {
    CheckLine(false, kName, "clamdscan is missing (Debian package clamdscan): " + at + " is not used");
    return false;
  }
  ClamavReads clamd_reads;
  bool clamd_probed = false;
  const Clamd asked = ProbeClamd(&clamd_reads, &clamd_probed);
  ClamdSetup setup;
  if (asked != Clamd::kAnswers || !setup.Make()) {
    CheckLine(false, kName,
              at + (asked == Clamd::kNotAnswering       ? " does not answer"
                    : asked == Clamd::kQuietAboutLimits ? " does not report the limits it reaches "
                                                          "(AlertExceedsMax yes in its clamd.conf)"
                                                        : " cannot be asked"));
    return false;
  }
  platform::HostCommand scan = setup.Command({"-"}, EicarTestString());
  scan.quiet_errors = true;
  if (ScanExitCode(platform::RunHost(scan)) != kScanInfected) {
    CheckLine(false, kName, at + " answers but does not find the EICAR test string");
    return false;
  }
  CheckLine(true, kName, at + " answers and finds the EICAR test string");
  CheckLine(true, kName, FormatsText(clamd_reads, clamd_probed, at));
  return ok;
}

}  // namespace tools
