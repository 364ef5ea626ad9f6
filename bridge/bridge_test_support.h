// For the bridge's end-to-end tests: a board made as the demo makes its
// sample board, the settings of its nodes, uploads made with the real
// archivers, requests written as KVBRIDGE.BAT writes them, and kelvbridge
// run once or in the background.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/request.h"
#include "demo/sample_bbs.h"
#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"

namespace bridge_test {

inline const std::string kKelvbridge = KELVBRIDGE_PATH;
inline const std::string kKvorn695 = KVORN695_PATH;
inline const std::string kDosbin = KELVORN_BUILD_DIR "/dosbin";
inline const std::string kSignatures = KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb";

// The EICAR anti-virus test file, which the test signatures detect.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// Writes text to the host file path, making or replacing it.
inline void WriteHostFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Polls until done() holds, for at most seconds; returns whether it did.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 40) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The demo's sample board on drive C: (root()/C), with the stand-ins on D:
// and the spool in C:\KELVORN\SPOOL.
class Board {
 public:
  Board() {
    std::string error = demo::MakeSampleBbs(c());
    EXPECT_EQ(error, "");
    // A second upload area, so that two nodes never share a work directory.
    std::filesystem::create_directories(Host("BBS/DL2"));
    dir_.Write("C/BBS/DL2/UPLOADS.DIR", kelvorn_test::DirFileBytes({{"", "", 0, 0, 0}}));
  }

  std::string root() const { return dir_.path(); }
  std::string c() const { return dir_ / "C"; }
  std::string Host(const std::string& below_c) const { return c() + "/" + below_c; }
  std::string spool() const { return Host("KELVORN/SPOOL"); }
  std::string SpoolFile(const std::string& name) const { return spool() + "/" + name; }

  // Writes the settings of node n, running program, with the stand-ins
  // on D: unless drives names the drives, plus extra lines; returns the
  // file's path.
  // spool_below_c names the node's spool, below C: (its own, or shared), or
  // as an absolute host path.
  std::string WriteNode(int n, const std::string& extra = "",
                        const std::string& program = kKvorn695,
                        const std::string& drives = "",
                        const std::string& spool_below_c = "KELVORN/SPOOL") const {
    std::string text = "NODE=" + std::to_string(n) + "\n" +
                       "SPOOL=" + (spool_below_c[0] == '/' ? spool_below_c : Host(spool_below_c)) +
                       "\n" +
                       "START_DIR=" + Host("KELVORN") + "\n" +
                       "KVORN695=" + program + "\n" +
                       "KELVORN_DRIVES=" + (drives.empty() ? "C=" + c() + ";D=" + kDosbin : drives) +
                       "\n" +
                       "DOS_PATH=D:\\\n"
                       "KELVORN_TIME_SCALE=0\n"
                       "KELVORN_CLOCK=" + kelvorn_test::kFixedClock + "\n" +
                       "KELVORN_CLAMAV_DB=" + kSignatures + "\n" +
                       "KELVORN_ZIP_COMMENT=C:\\KELVORN\\BBS_AD.TXT\n" +
                       "KELVORN_CHILD_LOG=" + root() + "/programs" + std::to_string(n) + ".log\n" +
                       extra;
    const std::string path = root() + "/node" + std::to_string(n) + ".conf";
    dir_.Write("node" + std::to_string(n) + ".conf", text);
    return path;
  }

  // A shell script standing in for kvorn695 where a test needs to decide
  // how the run goes; returns its path.
  std::string WriteScript(const std::string& name, const std::string& body) const {
    const std::string path = dir_.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

  // An upload in area ("BBS/DL") packed by the real archiver from members
  // (name, content), with the DIR entry T.A.G. gives it.
  void Upload(const std::string& area, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& members) const {
    const std::string src = root() + "/src-" + name;
    std::filesystem::create_directories(src);
    std::string list;
    for (const auto& [member, content] : members) {
      dir_.Write("src-" + name + "/" + member, content);
      list += " '" + member + "'";
    }
    const std::string archive = Host(area + "/" + name);
    const bool arj = name.size() > 4 && name.substr(name.size() - 4) == ".ARJ";
    kelvorn_test::HostOutput("cd '" + src + "' && " + (arj ? "arj a -y -i '" : "zip -q '") +
                             archive + "'" + list + " >/dev/null 2>&1");
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
    ASSERT_EQ(demo::AddDirEntry(Host(area + "/UPLOADS.DIR"), name, "An upload of a test",
                                static_cast<int64_t>(std::filesystem::file_size(archive))),
              "");
  }

  // Hands node n's request over as KVBRIDGE.BAT does: written as .TMP,
  // then renamed.
  void Request(int n, const std::vector<std::string>& params,
               const std::string& current_dir = "C:\\BBS") const {
    RawRequest(n, bridge::RequestText(params, current_dir));
  }
  void RawRequest(int n, const std::string& text,
                  const std::string& spool_below_c = "KELVORN/SPOOL") const {
    const std::string base = "NODE" + std::to_string(n);
    std::filesystem::create_directories(Host(spool_below_c));
    dir_.Write("C/" + spool_below_c + "/" + base + ".TMP", text);
    std::filesystem::rename(Host(spool_below_c + "/" + base + ".TMP"),
                            Host(spool_below_c + "/" + base + ".REQ"));
  }
  // T.A.G.'s six values for an upload in area by user 3 on COM1 at 2400.
  static std::vector<std::string> Values(const std::string& area, const std::string& name) {
    std::string dos_area = area;
    for (char& ch : dos_area) {
      if (ch == '/') ch = '\\';
    }
    return {"2400", "1", "3", "C:\\" + dos_area + "\\", name, "UPLOADS.DIR"};
  }

  // Node n's answer, "" while there is none.
  std::string Answer(int n) const {
    return kelvorn_test::ReadHostFile(SpoolFile("NODE" + std::to_string(n) + ".BAT"));
  }
  bool Exists(const std::string& below_c) const { return std::filesystem::exists(Host(below_c)); }
  // The spool's request files of every node: none once all is done.
  std::vector<std::string> RequestFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(spool())) {
      std::string ext = e.path().extension().string();
      if (ext == ".REQ" || ext == ".WRK" || ext == ".RUN" || ext == ".NEW" || ext == ".TMP") {
        names.push_back(e.path().filename().string());
      }
    }
    return names;
  }

  // The names in DIR entries of area's UPLOADS.DIR, in the DIR form.
  std::vector<std::string> Listed(const std::string& area) const {
    std::vector<std::string> names;
    std::string bytes = kelvorn_test::ReadHostFile(Host(area + "/UPLOADS.DIR"));
    for (std::size_t at = 0; at + finishing::kDirRecordSize <= bytes.size();
         at += finishing::kDirRecordSize) {
      const std::size_t length = static_cast<unsigned char>(bytes[at]);
      names.push_back(bytes.substr(at + 1, length));
    }
    return names;
  }

 private:
  platform::TempDir dir_;
};

// Runs kelvbridge --once with args; returns how it ended and what it said.
inline kelvorn_test::ChildResult RunOnce(const Board& board, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--once"};
  all.insert(all.end(), args.begin(), args.end());
  return kelvorn_test::RunChild(kKelvbridge, all, board.c(), board.root());
}

// kelvbridge running in the background, its output collected in a file.
class BackgroundBridge {
 public:
  BackgroundBridge(const Board& board, const std::vector<std::string>& args)
      : log_(board.root() + "/bridge.log") {
    std::vector<std::string> words = {kKelvbridge};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      dup2(out, 2);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~BackgroundBridge() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // Waits until the bridge has said it serves its spools.
  bool Ready() const {
    return WaitFor([&] { return Log().find("serving node") != std::string::npos || Ended(); });
  }
  std::string Log() const { return kelvorn_test::ReadHostFile(log_); }
  bool Ended() const {
    if (ended_) return true;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  }
  void Signal(int signal_number) const { kill(pid_, signal_number); }
  // Stops it with SIGTERM; returns its exit status (-1 after a signal).
  int Stop() {
    Signal(SIGTERM);
    return Wait();
  }
  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

 private:
  std::string log_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace bridge_test
