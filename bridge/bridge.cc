#include "bridge/bridge.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/answer.h"
#include "bridge/dos_side.h"
#include "bridge/request.h"
#include "bridge/request_check.h"
#include "bridge/spool.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/spawn.h"

extern char** environ;

namespace bridge {

namespace {

using Clock = std::chrono::steady_clock;

// A spool on a file system that reports changes is still read now and then,
// should an event be lost; one that does not report them is read often.
constexpr auto kRescanInterval = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(500);
// How often a kvorn695 left running by an earlier bridge is looked for.
constexpr auto kOrphanCheckInterval = std::chrono::milliseconds(500);

// An answer that the spool does not take is tried again after a second,
// then at twice the wait each time, up to a minute: a full disk costs a few
// system calls a minute, and the node still gets its answer soon after the
// disk has room again.
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(60);

constexpr int kRestartStatus = 24;

void Log(const std::string& line) {
  std::string text = "kelvbridge: " + line + "\n";
  // One write per line, so lines of several nodes never mix; a log that
  // cannot be written has nobody to tell.
  (void)!write(2, text.data(), text.size());
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

enum class Phase {
  kIdle,
  kRunning,      // kvorn695 runs
  kRestarting,   // the node's restart command runs
  kRecovering,   // kvorn695 --recover runs, before the answer is written
  kOrphan,       // a kvorn695 of an earlier bridge still runs on the claimed request
};

struct Spool;

struct Node {
  const NodeSettings* settings = nullptr;
  Spool* spool = nullptr;
  std::string base;  // NODE1
  std::string label;  // "node 1"
  std::string program;
  std::vector<std::string> environment;  // NAME=VALUE, for kvorn695 and the restart
  Phase phase = Phase::kIdle;
  pid_t pid = -1;
  int output = -1;  // the child's standard output and error
  std::string partial_line;
  std::string wrk, run;  // the names of the claimed request and the marker
  std::string marker;    // kOrphan: the marker's text
  Answer answer;
  Clock::time_point next_check{};
};

// An answer the spool did not take yet: written as soon as it does.
struct Pending {
  std::string label;
  Answer answer;
  std::string wrk, run;  // the claim removed once it is written
  std::string cause;     // why the last try failed, said once
  int tries = 0;
  Clock::duration wait = kFirstRetry;
  Clock::time_point next_try{};
};

struct Spool {
  std::string host;  // the host directory, as real path
  std::string dos;   // its DOS path, as the nodes see it
  SpoolDir dir;      // held open: the spool is this directory, whatever its name becomes
  bool served = true;  // false once it was replaced or another bridge took it
  Watch watch = Watch::kInotify;
  int lock = -1;
  int watch_descriptor = -1;
  bool dirty = true;
  Clock::time_point next_scan{};
  std::map<std::string, Node*> nodes;  // by base name
  std::map<std::string, Pending> pending;  // by base name
  std::map<std::string, std::string> said;  // the last trouble said for each concern
  std::string ExitProgramPath() const {
    return dos.back() == '\\' ? dos + "KVEXIT.COM" : dos + "\\KVEXIT.COM";
  }
};

// Whether changes in dir made by anyone reach inotify: true for the file
// systems of local disks and memory, false for network shares and FUSE,
// whose other writers never show (and for anything not known).
bool FileSystemReportsChanges(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case 0x2011BAB0UL:  // exFAT
    case 0x7366746eUL:  // NTFS (ntfs3)
    case 0x5346544eUL:  // NTFS (the older driver)
    case 0x2fc12fc1UL:  // ZFS
    case 0x3153464aUL:  // JFS
      return true;
    default:
      return false;
  }
}

std::string WatchName(Watch watch) { return watch == Watch::kPoll ? "a poll" : "inotify"; }

// kvorn695's environment: kelvbridge's own, without a reboot command (the
// bridge restarts the node itself), with the node's settings on top; no
// console unless one is named, since runs of several nodes share none. The
// node's number is KELVORN_NODE unless its settings name another, so the
// ledger's rows name the node the bridge served, never a value kelvbridge
// itself was started with (which would be one number for every node).
std::vector<std::string> NodeEnvironment(const NodeSettings& s) {
  std::set<std::string> replaced = {"KELVORN_REBOOT_COMMAND", "KELVORN_NODE"};
  for (const auto& [name, value] : s.env) replaced.insert(name);
  std::vector<std::string> env;
  bool console = false;
  bool node = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (replaced.count(name) != 0) continue;
    if (name == "KELVORN_CONSOLE") console = true;
    env.push_back(entry);
  }
  for (const auto& [name, value] : s.env) {
    if (name == "KELVORN_CONSOLE") console = true;
    if (name == "KELVORN_NODE") node = true;
    env.push_back(name + "=" + value);
  }
  if (!console) env.push_back("KELVORN_CONSOLE=none");
  if (!node) env.push_back("KELVORN_NODE=" + std::to_string(s.node));
  return env;
}

std::string EnvironmentValue(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& entry : env) {
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
  }
  return "";
}

std::string SignalText(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return std::to_string(signal_number) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
}

class Bridge {
 public:
  explicit Bridge(const BridgeOptions& options) : options_(options) {}
  ~Bridge();

  std::string SetUp(const std::vector<NodeSettings>& settings);
  int Serve();

 private:
  std::string SetUpSpool(const std::vector<Node*>& nodes, const std::string& host);
  void ScanDue();
  bool StillServed(Spool& spool);
  bool ServeFiles(Spool& spool, Node* node, const std::string& base, const NodeFiles& files);
  void ProcessRequest(Spool& spool, Node* node, const std::string& base, const std::string& wrk);
  void StartRun(Node& node, const Request& request);
  void StartRestart(Node& node);
  void StartRecovery(Node& node, const std::vector<std::string>& upload);
  void ChildEnded(pid_t pid, int wstatus);
  void Deliver(Node& node);
  void AnswerRequest(Spool& spool, const std::string& label, const std::string& base,
                     const std::string& wrk, const std::string& run, const Answer& answer);
  void TryPending(Spool& spool, const std::string& base);
  void RemoveClaim(Spool& spool, const std::string& wrk, const std::string& run);
  void SayOnce(Spool& spool, const std::string& concern, const std::string& text);
  void Settled(Spool& spool, const std::string& concern);
  int Spawn(Node& node, const std::vector<std::string>& argv, pid_t* pid);
  void ReadOutput(Node& node, bool to_end);
  void HandleSignals();
  void HandleInotify();
  bool ChildrenRunning() const;
  bool Waiting() const;
  bool Busy(const Node& node) const { return node.phase != Phase::kIdle; }
  std::string Label(const Node* node, const Spool& spool, const std::string& base) const;

  BridgeOptions options_;
  std::vector<std::unique_ptr<Spool>> spools_;
  std::vector<std::unique_ptr<Node>> nodes_;
  int signals_ = -1;
  int inotify_ = -1;
  bool stopping_ = false;
  bool stop_now_ = false;
};

Bridge::~Bridge() {
  for (auto& spool : spools_) {
    if (spool->lock >= 0) close(spool->lock);
    CloseSpoolDir(&spool->dir);
  }
  if (inotify_ >= 0) close(inotify_);
  if (signals_ >= 0) close(signals_);
}

std::string Bridge::Label(const Node* node, const Spool& spool, const std::string& base) const {
  if (node != nullptr) return node->label;
  return Upper(base) + " in " + spool.host;
}

void Bridge::SayOnce(Spool& spool, const std::string& concern, const std::string& text) {
  std::string& said = spool.said[concern];
  if (said == text) return;
  said = text;
  Log(text);
}

void Bridge::Settled(Spool& spool, const std::string& concern) { spool.said.erase(concern); }

std::string Bridge::SetUp(const std::vector<NodeSettings>& settings) {
  std::map<std::string, std::vector<Node*>> by_spool;
  for (const NodeSettings& s : settings) {
    auto node = std::make_unique<Node>();
    node->settings = &s;
    node->base = NodeBase(s.node);
    node->label = "node " + std::to_string(s.node);
    node->program = s.program.empty() ? options_.self_dir + "/kvorn695" : s.program;
    node->environment = NodeEnvironment(s);
    if (access(node->program.c_str(), X_OK) != 0) {
      return s.file + ": KVORN695 " + node->program + " is not a program that can be run";
    }
    struct stat st;
    if (stat(s.start_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return s.file + ": START_DIR " + s.start_dir + " is not a directory";
    }
    // A missing spool is made, but never a whole missing tree: a mistyped
    // path should fail here, not grow a directory somewhere.
    if (!options_.check && mkdir(s.spool.c_str(), 0755) != 0 && errno != EEXIST) {
      return s.file + ": SPOOL " + s.spool + " cannot be made: " + std::strerror(errno);
    }
    std::string host = s.spool;
    if (char* real = realpath(s.spool.c_str(), nullptr)) {
      host = real;
      std::free(real);
    } else if (!options_.check) {
      return s.file + ": SPOOL " + s.spool + ": " + std::strerror(errno);
    }
    by_spool[host].push_back(node.get());
    nodes_.push_back(std::move(node));
  }
  for (const auto& [host, nodes] : by_spool) {
    std::string error = SetUpSpool(nodes, host);
    if (!error.empty()) return error;
  }
  if (options_.check) return "";

  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) Log(std::string("inotify cannot be used (") + std::strerror(errno) + "): polling");
  for (auto& spool : spools_) {
    if (spool->watch != Watch::kInotify) continue;
    if (inotify_ >= 0) {
      spool->watch_descriptor = inotify_add_watch(
          inotify_, spool->host.c_str(),
          IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
    if (spool->watch_descriptor < 0) spool->watch = Watch::kPoll;
  }

  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, s);
  if (sigprocmask(SIG_BLOCK, &mask, nullptr) != 0) return std::string("signals: ") + std::strerror(errno);
  signals_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signals_ < 0) return std::string("signalfd: ") + std::strerror(errno);
  // A caller gone away must not end the bridge through a write.
  signal(SIGPIPE, SIG_IGN);

  for (auto& spool : spools_) {
    std::string numbers;
    for (const auto& [base, node] : spool->nodes) {
      numbers += (numbers.empty() ? "" : ", ") + std::to_string(node->settings->node);
    }
    Log("serving node " + numbers + " in " + spool->host + " (" + spool->dos + "), watched by " +
        WatchName(spool->watch));
    if (spool->nodes.size() > 1) {
      Log("the nodes " + numbers + " share the spool " + spool->host +
          ": a program on any of them can make requests as any other (a spool for each node "
          "keeps them apart)");
    }
  }
  return "";
}

std::string Bridge::SetUpSpool(const std::vector<Node*>& nodes, const std::string& host) {
  auto spool = std::make_unique<Spool>();
  spool->host = host;
  bool poll = false, inotify = false;
  for (Node* node : nodes) {
    const NodeSettings& s = *node->settings;
    // The spool's DOS path is the one the node's drives give it, which are
    // the emulator's drives: the batch file names it as the node sees it.
    platform::InitDrives(EnvironmentValue(node->environment, "KELVORN_DRIVES"));
    std::string dos = Upper(platform::DosPathOfHost(host));
    if (dos.empty() || (dos[0] == 'Z' && platform::DriveRoot('Z') == "/")) {
      return s.file + ": SPOOL " + host + " is on none of the node's drives (KELVORN_DRIVES)";
    }
    if (!IsDosSpoolPath(dos)) {
      return s.file + ": SPOOL " + host + " is " + dos +
             " on DOS, whose names DOS cannot use as they stand (at most 8 characters, a dot "
             "and 3)";
    }
    if (!spool->dos.empty() && spool->dos != dos) {
      return s.file + ": SPOOL " + host + " is " + dos + " for this node but " + spool->dos +
             " for another";
    }
    spool->dos = dos;
    if (!spool->nodes.emplace(node->base, node).second) {
      return s.file + ": node " + std::to_string(s.node) + " is set up twice for " + host;
    }
    node->spool = spool.get();
    poll = poll || s.watch == Watch::kPoll;
    inotify = inotify || s.watch == Watch::kInotify;
  }
  spool->watch = poll ? Watch::kPoll
                      : (inotify || FileSystemReportsChanges(host) ? Watch::kInotify : Watch::kPoll);
  if (!options_.check) {
    std::string error = OpenSpoolDir(host, &spool->dir);
    if (!error.empty()) return "the spool cannot be opened: " + error;
    spool->lock = LockSpool(spool->dir, &error);
    if (spool->lock < 0) return error;
    const int only_node = nodes.size() == 1 ? nodes[0]->settings->node : 0;
    error = InstallDosSide(spool->dir, spool->dos, only_node);
    if (!error.empty()) return "the DOS side cannot be written: " + error;
  } else {
    for (const auto& [base, node] : spool->nodes) {
      const NodeSettings& s = *node->settings;
      std::printf("node %d: spool %s (%s, watched by %s%s), kvorn695 %s in %s, line %s, restart %s\n",
                  s.node, host.c_str(), spool->dos.c_str(), WatchName(spool->watch).c_str(),
                  spool->nodes.size() > 1 ? ", shared" : "", node->program.c_str(),
                  s.start_dir.c_str(), s.local_line ? "local" : "wired",
                  s.restart_command.empty() ? "(none)" : s.restart_command.c_str());
    }
  }
  spools_.push_back(std::move(spool));
  return "";
}

bool Bridge::Waiting() const {
  for (const auto& node : nodes_) {
    if (Busy(*node)) return true;
  }
  return false;
}

bool Bridge::ChildrenRunning() const {
  for (const auto& node : nodes_) {
    if (node->phase == Phase::kRunning || node->phase == Phase::kRestarting ||
        node->phase == Phase::kRecovering) {
      return true;
    }
  }
  return false;
}

int Bridge::Serve() {
  // With --once, the bridge ends after a look at every spool that found
  // nothing to do while no run was in progress.
  bool idle_scan = false;
  while (true) {
    if (stop_now_) {
      Log("stopped at once; the next start sees to the requests in work");
      return 0;
    }
    // A stop waits for the bridge's own runs only; a kvorn695 of an earlier
    // bridge, or an answer the spool does not take, is left to the next start.
    if (stopping_ && !ChildrenRunning()) {
      Log("stopped");
      return 0;
    }
    bool any_served = false;
    for (const auto& spool : spools_) any_served = any_served || spool->served;
    if (!any_served && !ChildrenRunning()) {
      Log("no spool is left to serve; ending (a new start serves the spools as they are now)");
      return 1;
    }
    // An answer that the spool does not take does not hold a once run: the
    // next start answers the request (as one whose end is not known).
    if (options_.once && idle_scan && !Waiting()) return 0;

    const Clock::time_point now = Clock::now();
    Clock::time_point wake = now + kRescanInterval;
    for (const auto& spool : spools_) {
      if (!spool->served) continue;
      wake = std::min(wake, spool->dirty ? now : spool->next_scan);
      for (const auto& [base, pending] : spool->pending) wake = std::min(wake, pending.next_try);
    }
    for (const auto& node : nodes_) {
      if (node->phase == Phase::kOrphan) wake = std::min(wake, node->next_check);
    }
    std::vector<pollfd> fds;
    fds.push_back({signals_, POLLIN, 0});
    if (inotify_ >= 0) fds.push_back({inotify_, POLLIN, 0});
    std::vector<Node*> readers;
    for (const auto& node : nodes_) {
      if (node->output >= 0) {
        fds.push_back({node->output, POLLIN, 0});
        readers.push_back(node.get());
      }
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    int ready = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
    if (ready < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    const std::size_t first_reader = inotify_ >= 0 ? 2 : 1;
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (fds[first_reader + i].revents != 0) ReadOutput(*readers[i], false);
    }
    if (inotify_ >= 0 && fds[1].revents != 0) HandleInotify();
    if (fds[0].revents != 0) HandleSignals();

    for (const auto& spool : spools_) {
      std::vector<std::string> due;
      for (const auto& [base, pending] : spool->pending) {
        if (Clock::now() >= pending.next_try) due.push_back(base);
      }
      for (const std::string& base : due) TryPending(*spool, base);
    }
    for (const auto& node : nodes_) {
      if (node->phase != Phase::kOrphan || Clock::now() < node->next_check) continue;
      node->next_check = Clock::now() + kOrphanCheckInterval;
      if (!RunMarkerProcessAlive(node->marker)) {
        Log(node->label + ": the kvorn695 left by the last bridge has ended");
        node->answer = Answer{};
        node->answer.message = "kelvbridge was stopped while kvorn695 ran for this request; its "
                               "exit status is not known (the board's log tells how the upload went)";
        StartRecovery(*node, {});
      }
    }
    bool due = false;
    for (const auto& spool : spools_) {
      due = due || (spool->served && (spool->dirty || Clock::now() >= spool->next_scan));
    }
    if (due) {
      idle_scan = false;
      ScanDue();
      if (options_.once && !Waiting()) {
        // A look that started nothing ends a once run; one that did
        // something looks again.
        bool acted = false;
        for (const auto& spool : spools_) acted = acted || spool->dirty;
        idle_scan = !acted;
      }
    }
  }
}

void Bridge::HandleSignals() {
  signalfd_siginfo info;
  while (read(signals_, &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGCHLD) {
      int wstatus = 0;
      for (pid_t pid; (pid = waitpid(-1, &wstatus, WNOHANG)) > 0;) ChildEnded(pid, wstatus);
    } else if (stopping_) {
      stop_now_ = true;
    } else {
      stopping_ = true;
      int running = 0;
      for (const auto& node : nodes_) {
        running += node->phase == Phase::kRunning || node->phase == Phase::kRestarting ||
                   node->phase == Phase::kRecovering;
      }
      Log("stopping on signal " + SignalText(static_cast<int>(info.ssi_signo)) +
          (running > 0 ? "; waiting for " + std::to_string(running) + " run(s) to end" : ""));
    }
  }
}

void Bridge::HandleInotify() {
  alignas(inotify_event) char buffer[16 * 1024];
  ssize_t n;
  while ((n = read(inotify_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + e->len;
      for (auto& spool : spools_) {
        if (e->mask & IN_Q_OVERFLOW) spool->dirty = true;
        if (spool->watch_descriptor != e->wd) continue;
        // A spool moved or removed is seen as such by the next look.
        spool->dirty = true;
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          spool->watch = Watch::kPoll;
          spool->watch_descriptor = -1;
        }
      }
    }
  }
}

// Whether the spool is still the directory this bridge locked, under its
// name, with its lock file: a spool moved away, or removed and made anew,
// belongs to whoever made the new one, and a second bridge may serve it.
bool Bridge::StillServed(Spool& spool) {
  if (!spool.served) return false;
  std::string why;
  if (SpoolReplaced(spool.dir)) {
    why = spool.host + " is no longer the spool this bridge locked (it was moved or removed)";
  } else if (!LockStillInPlace(spool.dir, spool.lock)) {
    // The lock file alone was removed: taken anew, unless another bridge
    // took it first.
    std::string error;
    const int lock = LockSpool(spool.dir, &error);
    if (lock >= 0) {
      close(spool.lock);
      spool.lock = lock;
      Log(spool.host + ": its lock file KVBRIDGE.LCK was removed; locked anew");
      return true;
    }
    why = error;
  } else {
    return true;
  }
  spool.served = false;
  Log(why + "; it is not served any more: a new start of kelvbridge serves the spool there now");
  return false;
}

void Bridge::ScanDue() {
  for (auto& spool : spools_) {
    const Clock::time_point now = Clock::now();
    if (!spool->served || (!spool->dirty && now < spool->next_scan)) continue;
    spool->dirty = false;
    spool->next_scan = now + (spool->watch == Watch::kPoll ? kPollInterval : kRescanInterval);
    if (stopping_ || !StillServed(*spool)) continue;
    std::map<std::string, NodeFiles> found;
    std::string error = ScanSpool(spool->dir, &found);
    if (!error.empty()) {
      SayOnce(*spool, "scan", "cannot read the spool: " + error);
      continue;
    }
    Settled(*spool, "scan");
    for (const auto& [base, files] : found) {
      auto known = spool->nodes.find(base);
      Node* node = known == spool->nodes.end() ? nullptr : known->second;
      if ((node != nullptr && Busy(*node)) || spool->pending.count(base) != 0) continue;
      if (ServeFiles(*spool, node, base, files)) spool->dirty = true;
    }
  }
}

// Takes the next step that a node's files ask for. node is nullptr for a
// base name that no node of the spool has. Returns whether it did anything.
bool Bridge::ServeFiles(Spool& spool, Node* node, const std::string& base,
                        const NodeFiles& files) {
  const std::string label = Label(node, spool, base);
  const std::string wrk = files.wrk.empty() ? FileName(base, "WRK") : files.wrk;
  const std::string run = files.run.empty() ? FileName(base, "RUN") : files.run;
  switch (NextStep(files)) {
    case Step::kNone:
      return false;
    case Step::kDropRunMarker:
      RemoveClaim(spool, "", run);
      return true;
    case Step::kAnswered:
      Log(label + ": the request answered before the last stop is cleared away");
      RemoveClaim(spool, wrk, run);
      return true;
    case Step::kUnfinished: {
      std::string marker;
      (void)ReadSmallFile(spool.dir, run, 200, &marker);  // unreadable: not alive
      std::string bytes;
      Request request;
      (void)ReadSmallFile(spool.dir, wrk, kMaxRequestBytes, &bytes);
      (void)ParseRequest(bytes, &request);  // what it names is answered, usable or not
      Answer a;
      a.message = "kelvbridge was stopped while kvorn695 ran for this request; its exit status "
                  "is not known (the board's log tells how the upload went)";
      a.request_id = request.id;
      a.return_drive = DriveOf(request.current_dir);
      if (node == nullptr) {
        Log(label + ": " + a.message);
        AnswerRequest(spool, label, base, wrk, run, a);
        return true;
      }
      node->wrk = wrk;
      node->run = run;
      node->answer = a;
      if (RunMarkerProcessAlive(marker)) {
        Log(label + ": the kvorn695 started by the last bridge still runs; waiting for it");
        node->phase = Phase::kOrphan;
        node->marker = marker;
        node->next_check = Clock::now() + kOrphanCheckInterval;
        return true;
      }
      // What the run left unchecked is held before the node hears of it.
      StartRecovery(*node, {});
      return true;
    }
    case Step::kClaim: {
      bool gone = false;
      const std::string error = RenameInSpool(spool.dir, files.req, wrk, &gone);
      if (!error.empty()) {
        // Gone: the node took its request back before it was claimed.
        if (!gone) SayOnce(spool, "claim " + base, label + ": cannot claim: " + error);
        return false;
      }
      Settled(spool, "claim " + base);
      SyncDirectory(spool.dir);
      ProcessRequest(spool, node, base, wrk);
      return true;
    }
    case Step::kProcess:
      ProcessRequest(spool, node, base, wrk);
      return true;
  }
  return false;
}

// A claimed request that kvorn695 never started for: checked, then run, or
// answered with the reason it is not.
void Bridge::ProcessRequest(Spool& spool, Node* node, const std::string& base,
                            const std::string& wrk) {
  const std::string label = Label(node, spool, base);
  std::string bytes;
  Request request;
  Answer a;
  std::string error = ReadSmallFile(spool.dir, wrk, kMaxRequestBytes, &bytes);
  if (!error.empty()) {
    a.message = "the request cannot be read: " + error;
    Log(label + ": " + a.message);
    AnswerRequest(spool, label, base, wrk, "", a);
    return;
  }
  error = ParseRequest(bytes, &request);
  a.request_id = request.id;
  a.return_drive = DriveOf(request.current_dir);
  if (!error.empty()) {
    a.message = "the request cannot be used: " + error;
    Log(label + ": " + a.message);
    AnswerRequest(spool, label, base, wrk, "", a);
    return;
  }
  if (node == nullptr) {
    a.message = "no node " + base.substr(4) + " is set up for the spool " + spool.dos +
                " (KVNODE names the node)";
    Log(label + ": " + a.message);
    AnswerRequest(spool, label, base, wrk, "", a);
    return;
  }
  node->wrk = wrk;
  node->run = FileName(base, "RUN");
  const NodeSettings& s = *node->settings;
  const RequestVerdict verdict = CheckRequest(
      request.params, {EnvironmentValue(node->environment, "KELVORN_DRIVES"), s.start_dir, spool.host});
  if (!verdict.refusal.empty()) {
    node->answer = a;
    if (request.params.size() >= 5) node->answer.upload = request.params[3] + request.params[4];
    node->answer.message = "the request was refused, kvorn695 did not run: " + verdict.refusal;
    Log(label + ": " + node->answer.message);
    if (verdict.hold) {
      // Its upload is the board's and unchecked: kvorn695's own recovery
      // holds it, as for a run that ended before its check.
      StartRecovery(*node, verdict.hold_values);
    } else {
      AnswerRequest(spool, label, base, wrk, "", node->answer);
    }
    return;
  }
  StartRun(*node, request);
}

void Bridge::RemoveClaim(Spool& spool, const std::string& wrk, const std::string& run) {
  // The request goes first: a marker without a request is a finished one,
  // while a request without a marker would be run again.
  if (!wrk.empty()) {
    const std::string error = RemoveFromSpool(spool.dir, wrk);
    if (!error.empty()) {
      Log("cannot remove " + error);
      return;
    }
  }
  SyncDirectory(spool.dir);
  if (!run.empty()) {
    const std::string error = RemoveFromSpool(spool.dir, run);
    if (!error.empty()) Log("cannot remove " + error);
  }
}

// Writes the answer, or keeps it to be written as soon as the spool takes
// it: the node waits for it, whatever the disk does meanwhile.
void Bridge::AnswerRequest(Spool& spool, const std::string& label, const std::string& base,
                           const std::string& wrk, const std::string& run, const Answer& answer) {
  Pending& pending = spool.pending[base];
  pending = Pending{};
  pending.label = label;
  pending.answer = answer;
  pending.wrk = wrk;
  pending.run = run;
  TryPending(spool, base);
}

void Bridge::TryPending(Spool& spool, const std::string& base) {
  auto it = spool.pending.find(base);
  if (it == spool.pending.end()) return;
  Pending& p = it->second;
  ++p.tries;
  const std::string error =
      WriteFileAtomically(spool.dir, FileName(base, "BAT"), FileName(base, "NEW"),
                          AnswerText(p.answer, spool.ExitProgramPath()));
  if (!error.empty()) {
    if (error != p.cause) {
      Log(p.label + ": the answer cannot be written: " + error +
          "; trying again, less often the longer it fails");
      p.cause = error;
    }
    p.next_try = Clock::now() + p.wait;
    p.wait = std::min<Clock::duration>(p.wait * 2, kLongestRetry);
    return;
  }
  if (p.tries > 1) {
    Log(p.label + ": the answer was written after " + std::to_string(p.tries) + " tries");
  }
  const std::string wrk = p.wrk, run = p.run;
  spool.pending.erase(it);
  RemoveClaim(spool, wrk, run);
  spool.dirty = true;
}

int Bridge::Spawn(Node& node, const std::vector<std::string>& argv, pid_t* pid) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return platform::ExecErrorToDos(errno);
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  platform::SpawnRequest request;
  request.path = argv[0];
  request.argv = argv;
  request.env = &node.environment;
  request.cwd = node.settings->start_dir;
  request.in = null;
  request.out = request.err = output[1];
  // A process group of its own: a Ctrl-C at the bridge's terminal stops
  // the bridge (which then lets this run finish), never the run.
  request.group = platform::ChildGroup::kOwnGroup;
  const int error = platform::Spawn(request, pid);
  if (null >= 0) close(null);
  close(output[1]);
  if (error != 0) {
    close(output[0]);
    return error;
  }
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  node.output = output[0];
  node.partial_line.clear();
  return 0;
}

// Why program could not be started in dir, from the DOS error of the start.
std::string StartFailure(int dos_error, const std::string& program, const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "the start directory " + dir + " is not there";
  }
  switch (dos_error) {
    case platform::kFileNotFound:
    case platform::kPathNotFound:
      return program + " is not there";
    case platform::kNotEnoughMemory:
      return "there is not enough memory for " + program;
    case platform::kInvalidFormat:
      return program + " is not a program";
    default:
      return program + " may not be run";
  }
}

void Bridge::StartRun(Node& node, const Request& request) {
  const NodeSettings& s = *node.settings;
  std::vector<std::string> params = request.params;
  // Local mode: the caller's line belongs to the emulator, so kvorn695 runs
  // as for the SysOp at the console and sends nothing.
  if (s.local_line && params.size() >= 2) params[0] = params[1] = "0";
  node.answer = Answer{};
  node.answer.return_drive = DriveOf(request.current_dir);
  node.answer.request_id = request.id;
  if (request.params.size() >= 5) node.answer.upload = request.params[3] + request.params[4];
  Answer failed = node.answer;

  // The marker is on the disk before kvorn695 can start, so whatever
  // happens from here on, this request is never run twice.
  const std::string temp = node.base + ".RU$";
  std::string error = WriteFileAtomically(node.spool->dir, node.run, temp, "0 0\n");
  if (!error.empty()) {
    failed.message = "the run marker cannot be written, so kvorn695 was not started: " + error;
    Log(node.label + ": " + failed.message);
    AnswerRequest(*node.spool, node.label, node.base, node.wrk, "", failed);
    return;
  }
  std::vector<std::string> argv = {node.program};
  argv.insert(argv.end(), params.begin(), params.end());
  pid_t pid = -1;
  const int start_error = Spawn(node, argv, &pid);
  if (start_error != 0) {
    failed.message = "kvorn695 cannot be started: " + StartFailure(start_error, node.program, s.start_dir);
    Log(node.label + ": " + failed.message);
    // Nothing ran: the marker goes with the request.
    AnswerRequest(*node.spool, node.label, node.base, node.wrk, node.run, failed);
    return;
  }
  error = WriteFileAtomically(node.spool->dir, node.run, temp, RunMarkerText(pid));
  if (!error.empty()) {
    Log(node.label + ": the run marker cannot be given the process id, so a bridge started "
        "while this run goes on would not wait for it: " + error);
  }
  node.pid = pid;
  node.phase = Phase::kRunning;
  Log(node.label + ": kvorn695 started for " +
      (node.answer.upload.empty() ? std::string("a request") : node.answer.upload));
}

void Bridge::StartRestart(Node& node) {
  pid_t pid = -1;
  const int error = Spawn(node, {"/bin/sh", "-c", node.settings->restart_command}, &pid);
  if (error != 0) {
    node.answer.message += "; the node's restart command could not be started: " +
                           StartFailure(error, "/bin/sh", node.settings->start_dir);
    Deliver(node);
    return;
  }
  node.pid = pid;
  node.phase = Phase::kRestarting;
  Log(node.label + ": running the restart command: " + node.settings->restart_command);
}

// kvorn695 --recover, in the node's start directory with its settings:
// kvorn695 itself takes over what ended runs left (an upload never checked
// is held in BadCrcDir), and with upload (UPLOAD-DIR FILE DIR-FILE) holds
// that upload too. The answer prepared in node.answer follows it.
void Bridge::StartRecovery(Node& node, const std::vector<std::string>& upload) {
  std::vector<std::string> argv = {node.program, "--recover"};
  argv.insert(argv.end(), upload.begin(), upload.end());
  pid_t pid = -1;
  const int error = Spawn(node, argv, &pid);
  if (error != 0) {
    node.answer.message += "; kvorn695 --recover could not be started: " +
                           StartFailure(error, node.program, node.settings->start_dir);
    Deliver(node);
    return;
  }
  node.pid = pid;
  node.phase = Phase::kRecovering;
  Log(node.label + ": running kvorn695 --recover" +
      (upload.empty() ? std::string() : " for " + upload[0] + upload[1]));
}

void Bridge::ChildEnded(pid_t pid, int wstatus) {
  for (const auto& owner : nodes_) {
    Node& node = *owner;
    if (node.pid != pid) continue;
    node.pid = -1;
    ReadOutput(node, true);
    const bool exited = WIFEXITED(wstatus);
    const int code = exited ? WEXITSTATUS(wstatus) : -1;
    const std::string how = exited ? "status " + std::to_string(code)
                                   : "signal " + SignalText(WTERMSIG(wstatus));
    if (node.phase == Phase::kRunning) {
      if (exited && code == kRestartStatus) {
        node.answer.outcome = Outcome::kRestart;
        node.answer.status = code;
        node.answer.message = "kvorn695 found a virus and ended with status 24";
        if (!node.settings->restart_command.empty()) {
          StartRestart(node);
          return;
        }
        node.answer.message += "; no restart command is set for this node";
      } else if (exited) {
        node.answer.outcome = Outcome::kDone;
        node.answer.status = code;
        node.answer.message = "kvorn695 ended with status " + std::to_string(code);
      } else {
        node.answer.outcome = Outcome::kError;
        node.answer.status = kBridgeErrorStatus;
        node.answer.message = "kvorn695 was ended by " + how;
        // The run died: what it left unchecked is held before the node
        // hears of it, as the next run would do.
        StartRecovery(node, {});
        return;
      }
    } else if (node.phase == Phase::kRestarting) {
      node.answer.message += exited && code == 0 ? "; the node's restart command ran"
                                                 : "; the node's restart command failed (" + how + ")";
    } else if (node.phase == Phase::kRecovering) {
      node.answer.message += exited && code == 0 ? "; kvorn695 --recover ran"
                                                 : "; kvorn695 --recover failed (" + how + ")";
    }
    Deliver(node);
    return;
  }
}

void Bridge::Deliver(Node& node) {
  Log(node.label + ": " +
      (node.answer.upload.empty() ? std::string() : node.answer.upload + ": ") +
      node.answer.message + " (" + std::string(OutcomeWord(node.answer.outcome)) + ")");
  node.phase = Phase::kIdle;
  AnswerRequest(*node.spool, node.label, node.base, node.wrk, node.run, node.answer);
  node.spool->dirty = true;
}

void Bridge::ReadOutput(Node& node, bool to_end) {
  if (node.output < 0) return;
  char buffer[4096];
  while (true) {
    ssize_t n = read(node.output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      node.partial_line.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = node.partial_line.find('\n')) != std::string::npos;) {
        std::string line = node.partial_line.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Log(node.label + ": " + line);
        node.partial_line.erase(0, end + 1);
      }
      if (node.partial_line.size() > 4096) {
        Log(node.label + ": " + node.partial_line);
        node.partial_line.clear();
      }
      continue;
    }
    // End of the output, or nothing more now. A child that has ended may
    // have left a program holding the pipe: its output is not waited for.
    if (n == 0 || to_end) {
      if (!node.partial_line.empty()) Log(node.label + ": " + node.partial_line);
      node.partial_line.clear();
      close(node.output);
      node.output = -1;
    }
    return;
  }
}

}  // namespace

int RunBridge(const std::vector<NodeSettings>& nodes, const BridgeOptions& options) {
  Bridge bridge(options);
  std::string error = bridge.SetUp(nodes);
  if (!error.empty()) {
    Log(error);
    return 1;
  }
  if (options.check) return 0;
  return bridge.Serve();
}

}  // namespace bridge
