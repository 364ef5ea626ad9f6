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
#include "tools/scan_clamd.h"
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

// The samples of the formats ClamAV may or may not read here, each holding
// the EICAR test string, and the plain string first: what a scanner finds
// among them says which formats it reads.
std::vector<std::string> SampleBytes() {
  const std::string eicar = EicarTestString();
  return {eicar, OneMemberRar4("EICAR.COM", eicar), OneMemberRar5("EICAR.COM", eicar),
          OneMemberSevenZip("EICAR.COM", eicar)};
}

// What a scanner found among the samples (in SampleBytes' order) says which
// formats it reads; false when it did not even find the plain test string,
// so that it says nothing.
bool ReadsFromSamples(const std::vector<bool>& found, ClamavReads* reads) {
  if (found.size() != 4 || !found[0]) return false;
  reads->rar = found[1] && found[2];
  reads->seven_zip = found[3];
  return true;
}

bool IsFinding(std::string_view reply) {
  static constexpr std::string_view kFound = " FOUND";
  return reply.size() > kFound.size() && reply.substr(reply.size() - kFound.size()) == kFound;
}

// How long SCAN.EXE waits for one answer of clamd's: ClamAV's own longest
// time for a file, and a little for the connection, within the upload's time.
int64_t ClamdAnswerDeadline() {
  int64_t deadline = platform::MonotonicMs() + kClamavScanTimeMs + 5000;
  if (platform::HostDeadline() != 0) deadline = std::min(deadline, platform::HostDeadline());
  return deadline;
}

// The question put to a clamd: five streams from memory, the chain of
// archives deeper than any clamd opens, then the samples.
std::vector<std::string> QuestionStreams() {
  std::vector<std::string> streams = SampleBytes();
  streams.insert(streams.begin(), RecursionProbe());
  return streams;
}

// What a clamd's replies to the question (in QuestionStreams' order) say:
// whether it reports the limits it reaches; when it does, which formats it
// reads (*reads, *probed).
Clamd QuestionAnswered(const std::vector<std::string>& replies, ClamavReads* reads, bool* probed) {
  if (!IsFinding(replies[0]) || replies[0].rfind("Heuristics.Limits.Exceeded", 0) != 0) {
    return Clamd::kQuietAboutLimits;
  }
  std::vector<bool> found;
  for (std::size_t i = 1; i < replies.size(); ++i) found.push_back(IsFinding(replies[i]));
  *probed = ReadsFromSamples(found, reads);
  return Clamd::kAnswers;
}

// Asks the clamd of KELVORN_CLAMD, in a session of its own, whether it
// answers and reports its limits; when it does, also which formats it
// reads (*reads, *probed). A setting that names no clamd is said as a host
// diagnostic.
Clamd ProbeClamd(ClamavReads* reads, bool* probed) {
  const std::string clamd = EnvText("KELVORN_CLAMD");
  if (clamd.empty()) return Clamd::kNotSet;
  const ClamdAddress address = ClamdAddressOf(clamd);
  if (!address.valid) {
    platform::HostDiagnostic("KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    return Clamd::kUnusable;
  }
  const std::vector<std::string> streams = QuestionStreams();
  ClamdSession session;
  if (!session.Open(address, ClamdAnswerDeadline())) return Clamd::kNotAnswering;
  for (const std::string& data : streams) {
    if (!session.SendBytes(data)) return Clamd::kNotAnswering;
  }
  std::vector<std::string> replies(streams.size());
  std::vector<bool> answered(streams.size(), false);
  for (std::size_t n = 0; n < streams.size(); ++n) {
    std::size_t request = 0;
    std::string text;
    if (!session.Receive(&request, &text) || answered.at(request)) return Clamd::kNotAnswering;
    answered[request] = true;
    replies[request] = text;
  }
  return QuestionAnswered(replies, reads, probed);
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
  static constexpr const char* kNames[] = {"EICAR.COM", "EICAR4.RAR", "EICAR5.RAR", "EICAR.7Z"};
  PrivateDir dir;
  if (dir.Make(platform::HostTempDir(), "kvprobe") != platform::kOk) return false;
  const std::vector<std::string> samples = SampleBytes();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    paths.push_back(dir.path() + "/" + kNames[i]);
    if (platform::HostWriteNewFile(paths.back(), samples[i]) != platform::kOk) return false;
  }
  platform::HostCommand scan;
  scan.argv = {"clamscan", "--infected", "--no-summary", "--scan-archive=yes",
               "--tempdir=" + dir.path()};
  const std::string db = EnvText("KELVORN_CLAMAV_DB");
  if (!db.empty()) scan.argv.push_back("--database=" + db);
  scan.argv.insert(scan.argv.end(), paths.begin(), paths.end());
  scan.input = platform::HostInput::kNull;
  scan.output = platform::HostOutput::kCapture;
  scan.output_limit = kMaxScanOutput;
  scan.quiet_errors = true;
  const std::string output = platform::RunHost(scan).output;
  std::vector<bool> found;
  for (const std::string& path : paths) found.push_back(output.find(path + ": ") != std::string::npos);
  return ReadsFromSamples(found, reads);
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
  // True when the run's answer about its clamd is known without asking:
  // this SCAN.EXE has it, or the run's facts file.
  bool ClamdKnown() {
    if (!clamd_known_) clamd_known_ = ReadClamdFacts();
    return clamd_known_;
  }
  // Keeps what asking clamd found, for this SCAN.EXE and the run.
  void SettleClamd(Clamd state, const ClamavReads& reads, bool probed) {
    clamd_known_ = true;
    clamd_ = state;
    if (clamd_ == Clamd::kNotAnswering) platform::HostDiagnostic(ClamdNotAnsweringText());
    if (clamd_ == Clamd::kQuietAboutLimits) platform::HostDiagnostic(ClamdQuietText());
    WriteRunFacts(RunFactsPath("scanner-clamd"), "state=" + std::to_string(int(clamd_)) + "\n");
    if (probed && !reads_known_) Settle(reads, true);
  }
  const ClamavReads& reads() {
    if (!reads_known_) LearnReads();
    return reads_;
  }

 private:
  bool ReadClamdFacts() {
    std::vector<std::string> v;
    if (!ReadRunFacts(RunFactsPath("scanner-clamd"), 2, &v) || v[1].size() != 1 || v[1][0] < '0' ||
        v[1][0] > '4') {
      return false;
    }
    clamd_ = Clamd(v[1][0] - '0');
    return true;
  }
  void LearnClamd() {
    if (ClamdKnown()) return;
    ClamavReads reads;
    bool probed = false;
    const Clamd state = ProbeClamd(&reads, &probed);
    SettleClamd(state, reads, probed);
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

// The regular files below dir in name order, as clamdscan takes them
// (links and other kinds left out, never followed); false when a directory
// cannot be read. Each file is looked at once more when it is opened.
bool FilesBelow(const std::string& dir, std::vector<std::string>* files) {
  std::vector<platform::HostEntry> entries;
  if (platform::HostListDirectory(dir, &entries) != platform::kOk) return false;
  std::sort(entries.begin(), entries.end(),
            [](const platform::HostEntry& a, const platform::HostEntry& b) { return a.name < b.name; });
  for (const platform::HostEntry& e : entries) {
    if (e.kind == platform::HostKind::kRegular) files->push_back(dir + "/" + e.name);
    if (e.kind == platform::HostKind::kDirectory && !FilesBelow(dir + "/" + e.name, files)) return false;
  }
  return true;
}

// The files a scan of path covers: path itself, or those below it. false
// when path is neither a regular file nor a directory that can be read.
bool FilesToScan(const std::string& path, std::vector<std::string>* files) {
  const platform::HostKind kind = platform::HostLstatKind(path);
  if (kind == platform::HostKind::kRegular) {
    files->push_back(path);
    return true;
  }
  return kind == platform::HostKind::kDirectory && FilesBelow(path, files);
}

// Requests clamd has not answered yet, at most: it scans that many files at
// once, and neither side's socket buffer ever fills with them.
constexpr std::size_t kClamdWindow = 16;

// The question of limits and formats put within a scan's session, ahead of
// its files, and what its replies said.
struct Question {
  bool asked = false;
  Clamd state = Clamd::kNotAnswering;  // until every reply to it came
  ClamavReads reads;
  bool probed = false;
};

// One pass over paths in one session with clamd, as a host program's result
// for Finish: clamdscan's lines for what it found or could not scan, the
// exit code clamdscan would give (0 clean, 1 found, 2 failed), timed_out
// when an answer did not come in time. *lost: the connection failed
// without an answer to every request. With question->asked, the question
// goes first and its replies are waited for, whatever the files' say.
platform::HostResult ClamdPass(const ClamdAddress& address, const std::vector<std::string>& paths,
                               Question* question, bool* lost) {
  platform::HostResult r;
  r.exit_code = kScanFailed;
  *lost = false;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!FilesToScan(path, &files)) {
      r.output = path + ": cannot be read ERROR\n";
      return r;
    }
  }
  ClamdSession session;
  if (!session.Open(address, ClamdAnswerDeadline())) {
    *lost = true;
    return r;
  }
  const std::vector<std::string> streams = question->asked ? QuestionStreams() : std::vector<std::string>();
  for (const std::string& data : streams) {
    if (!session.SendBytes(data)) {
      *lost = true;
      return r;
    }
  }
  std::vector<std::string> replies(streams.size());
  std::size_t replied = 0;  // of the question
  std::vector<std::size_t> file_of;  // the file of each request after the question
  std::size_t next = 0, answered = 0;
  bool found = false, failed = false;
  while (answered < session.sent() || (!found && next < files.size())) {
    while (!found && next < files.size() && session.sent() - answered < kClamdWindow) {
      const int sent = session.SendFile(files[next]);
      if (sent == platform::kFileNotFound) {
        r.output += files[next] + ": cannot be opened ERROR\n";
        failed = true;
      } else if (sent != platform::kOk) {
        *lost = true;
        return r;
      } else {
        file_of.push_back(next);
      }
      ++next;
    }
    // After a finding only the question's replies are still waited for.
    if (found && replied == streams.size()) break;
    if (answered == session.sent()) continue;
    std::size_t request = 0;
    std::string text;
    session.SetDeadline(ClamdAnswerDeadline());
    if (!session.Receive(&request, &text)) {
      r.timed_out = session.timed_out();
      *lost = !r.timed_out;
      return r;
    }
    ++answered;
    if (request < streams.size()) {
      if (!replies[request].empty() || text.empty()) return r;
      replies[request] = text;
      if (++replied == streams.size()) {
        question->state = QuestionAnswered(replies, &question->reads, &question->probed);
      }
      continue;
    }
    if (text == "OK") continue;
    r.output += files[file_of.at(request - streams.size())] + ": " + text + "\n";
    if (IsFinding(text)) {
      found = true;
    } else {
      failed = true;
    }
  }
  r.exit_code = found ? kScanInfected : failed ? kScanFailed : kScanClean;
  return r;
}

// Scans with the clamd of KELVORN_CLAMD; false when it does not answer or
// report its limits, or a pass finds that it no longer answers, so that
// clamscan scans instead. With ask, whether it answers and reports its
// limits is not known yet: the question goes within the first pass, and
// what it finds is kept in *ask.
bool ScanWithClamd(const Passes& passes, ScannerFacts* ask, int* code) {
  const ClamdAddress address = ClamdAddressOf(EnvText("KELVORN_CLAMD"));
  bool answers = true;
  *code = ScanInPasses(passes, [&](const std::vector<std::string>& paths) {
    if (!answers) return kScanFailed;
    Question question;
    question.asked = ask != nullptr;
    bool lost = false;
    const platform::HostResult r = ClamdPass(address, paths, &question, &lost);
    if (question.asked) {
      ask->SettleClamd(question.state, question.reads, question.probed);
      ask = nullptr;
      // What a clamd found that cannot be trusted to report its limits is
      // not taken: clamscan scans it all.
      if (question.state != Clamd::kAnswers) {
        answers = false;
        return kScanFailed;
      }
    }
    if (lost && !ClamdPings(address, ClamdAnswerDeadline())) {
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

  // The run's first scan with a clamd asks it within the scan itself.
  int code = kScanFailed;
  const bool ask = archives && ClamdAddressOf(EnvText("KELVORN_CLAMD")).valid && !facts.ClamdKnown();
  if (!(ask ? ScanWithClamd(passes, &facts, &code)
            : archives && facts.clamd() == Clamd::kAnswers && ScanWithClamd(passes, nullptr, &code))) {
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
  if (!ClamdAddressOf(clamd).valid) {
    CheckLine(false, kName, "KELVORN_CLAMD=" + clamd + " is no clamd (a socket path or HOST:PORT)");
    return false;
  }
  // The question every run asks holds the test string from memory too.
  ClamavReads clamd_reads;
  bool clamd_probed = false;
  const Clamd asked = ProbeClamd(&clamd_reads, &clamd_probed);
  if (asked != Clamd::kAnswers) {
    CheckLine(false, kName,
              at + (asked == Clamd::kNotAnswering       ? " does not answer"
                    : asked == Clamd::kQuietAboutLimits ? " does not report the limits it reaches "
                                                          "(AlertExceedsMax yes in its clamd.conf)"
                                                        : " cannot be asked"));
    return false;
  }
  if (!clamd_probed) {
    CheckLine(false, kName, at + " answers but does not find the EICAR test string");
    return false;
  }
  CheckLine(true, kName, at + " answers and finds the EICAR test string");
  CheckLine(true, kName, FormatsText(clamd_reads, clamd_probed, at));
  return ok;
}

}  // namespace tools
