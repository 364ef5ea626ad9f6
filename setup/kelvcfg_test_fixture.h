// For kelvcfg's tests: a BBS on a temporary directory mapped as drive C:
// (C:\KELVORN the start directory, C:\BBS with STATUS.DAT), the bytes of the
// files kelvcfg reads, keys typed to a program that reads them the way a
// SysOp types them, kelvcfg run as a child, and the frames of its screen.
//
// Keys are typed only while the program waits for one (blocked in poll
// without a timeout, so every key before has been used), so a lone Esc is
// never joined with the next bytes into an escape sequence and no test
// depends on timing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/config_record.h"
#include "common/pstring.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/test_temp_dir.h"
#include "tests/kvorn_child.h"
#include "tests/status_file.h"

namespace setup_test {

using kelvorn_test::ChildResult;
using kelvorn_test::EnvList;

// A lone Esc key in a list of typed chunks.
inline constexpr std::string_view kEsc = "\x1b";

using kelvorn_test::PutRawPString;
using kelvorn_test::StatusFields;
using kelvorn_test::StatusFileBytes;

// The 1984 bytes of a new KVORN695.DAT, every field at its literal offset:
// the new-file values, the names and directories given, the word 5 at 437
// and every reserved area else zero.
struct NewFileValues {
  std::string sysop_name = "SysOp Name";
  std::string bbs_name = "BBS Name";
  std::string bbs_path;
  std::string gfiles_path;
  std::string altfile_path;
  // GfilesPath and "SYSOP.LOG" when not given.
  std::optional<std::string> log_file_name{};
};
inline std::string NewFileRecord(const NewFileValues& v = {}) {
  std::string r(1984, '\0');
  auto text = [&r](std::size_t offset, std::string_view t) {
    r[offset] = static_cast<char>(t.size());
    r.replace(offset + 1, t.size(), t);
  };
  auto byte = [&r](std::size_t offset, int value) { r[offset] = static_cast<char>(value); };
  text(0, "Kelvorn Version 6.95");
  text(26, v.sysop_name);
  text(63, v.bbs_name);
  text(143, v.bbs_path);
  text(224, v.gfiles_path);
  text(265, v.altfile_path);
  text(306, v.log_file_name.value_or(v.gfiles_path + "SYSOP.LOG"));
  byte(435, 1);  // CheckCrc
  byte(436, 1);  // NestingSearch
  byte(437, 5);  // the reserved word
  text(440, "ARJ");
  text(445, "c:\\utils\\archives\\giflite.exe ");
  text(574, "/o /t -9 -b");
  text(610, "c:\\utils\\archives\\zn.exe ");
  text(739, "/O ");
  text(775, "c:\\utils\\archives\\bbs_ad.txt");
  text(904, "c:\\bbs\\kelvorn\\viriuser.bul ");
  byte(1033, 1);  // AddToTrashCanFil
  text(1034, "c:\\bbs\\gfiles\\trashcan.fil");
  text(1163, "~^3Sorry but file already exists here^9!");
  text(1294, "USER1.MSG");
  byte(1554, 7);    // ConsoleBeeps
  byte(1555, 'Y');  // UseColorCodes
  byte(1556, 1);    // ChangeSecurity
  byte(1557, 255);  // ExemptSl
  byte(1559, 1);    // VirusSl
  byte(1561, 1);    // VirusDsl
  text(1563, "Kelvorn_Default_Work_Directory");
  text(1692, "Kelvorn_Default_Work_Directory");
  byte(1821, 1);  // UseNoScan
  text(1824, "C:\\VIRUS");
  text(1904, "C:\\BAD-CRC");
  return r;
}

// The values of the test BBS that a SetupBbs holds in STATUS.DAT, as a data
// file holds them once kelvcfg has read it.
inline NewFileValues TestBbsValues() {
  return {.sysop_name = "Test SysOp",
          .bbs_name = "Kelvorn Test BBS",
          .bbs_path = "C:\\BBS",
          .gfiles_path = "C:\\BBS\\GFILES\\",
          .altfile_path = "C:\\BBS\\ALT\\"};
}

// KVORN695.DAT of an installation of the test BBS with the new-file values,
// version as its VersionText and sysop as its SysOp name.
inline std::string InstalledDataFile(std::string_view version = "Kelvorn Version 6.95",
                                     std::string_view sysop = "Test SysOp") {
  NewFileValues values = TestBbsValues();
  values.sysop_name = sysop;
  std::string bytes = NewFileRecord(values);
  bytes[0] = static_cast<char>(version.size());
  bytes.replace(1, version.size(), version);
  return bytes;
}

// The keys of a first run on the test BBS that takes what each screen
// offers: the BBS directory asked for (a new file names none, and STATUS.DAT
// is not at the root), ENTER on every field and its confirmation and on the
// levels, the yes/no answers a new file holds but no NOSCAN (so no list is
// made) and TRASHCAN.FIL on with its text kept; then ENTER at the title and
// Esc in the main menu.
inline std::vector<std::string> FirstRunKeys() {
  const std::string field = "\r", confirm = "\r";
  return {"C:\\BBS\r",                                  // the BBS directory prompt
          field,      confirm,                           // 2 BBS directory
          field,      confirm,                           // 3 log file
          "n",                                           // 4 user message file
          "y",        "y",                               // 11 CRC test, 12 nesting
          "n",        "n",        "n",        "n",       // 13 conversion, 15 GIF, 18 ZIP, 21 ARJ
          "y",        "\r",       "\r",       confirm,   // 23 SL/DSL change, 24 the levels
          "\r",       confirm,                           // 25 exempt level
          "n",                                           // 26 bulletin
          field,      confirm,    field,      confirm,   // 5, 6 work directories
          field,      confirm,    field,      confirm,   // 7 virus, 8 bad-CRC directory
          "n",        "n",        "n",                   // 28 NOSCAN, 29 KV-TRASH.DEL, 30 KV-TRASH.CAN
          "y",        field,                             // 31 TRASHCAN.FIL and its text
          "y",        "y",        field,                 // 9 colour codes, 10 beeps, 32 MAGIC
          "\r",       std::string(kEsc)};                // the title, the main menu
}

// The data file FirstRunKeys leaves: the new-file values of the test BBS,
// the work directories' sentinel in capitals (as the screens store it), no
// NOSCAN, and TRASHCAN.FIL in the ALTFILE directory (written over the
// default's text, whose last bytes stay after the shorter path).
inline std::string FirstRunRecord() {
  std::string r = NewFileRecord(TestBbsValues());
  auto bytes = std::span(reinterpret_cast<uint8_t*>(r.data()), r.size());
  common::WritePString(bytes, common::config_field::kWorkDir1, "KELVORN_DEFAULT_WORK_DIRECTORY");
  common::WritePString(bytes, common::config_field::kWorkDir2, "KELVORN_DEFAULT_WORK_DIRECTORY");
  common::WritePString(bytes, common::config_field::kTrashCanFilPath, "C:\\BBS\\ALT\\TRASHCAN.FIL");
  r[common::config_field::kUseNoScan] = 0;
  return r;
}

// The text of field in the first record of a data file's bytes.
inline std::string FieldText(const std::string& file, common::TextField field) {
  if (file.size() < common::kConfigRecordSize) return "<no whole record>";
  return common::ReadPString(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()),
                             field);
}

// Row y of this process's screen without its trailing blanks.
inline std::string ScreenLine(int y) {
  std::string row = platform::RowText(y);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// One frame of video memory: 80 x 25 cells of character and attribute.
struct Frame {
  std::string cells;  // 4000 bytes
  std::string Row(int y) const {
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(Char(x, y));
    return row;
  }
  // The row without its trailing blanks.
  std::string Line(int y) const {
    std::string row = Row(y);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  uint8_t Char(int x, int y) const { return static_cast<uint8_t>(cells[((y - 1) * 80 + x - 1) * 2]); }
  uint8_t Attr(int x, int y) const {
    return static_cast<uint8_t>(cells[((y - 1) * 80 + x - 1) * 2 + 1]);
  }
};

inline std::string ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<Frame> ReadFrames(const std::string& host_path) {
  const std::string bytes = ReadHostFile(host_path);
  std::vector<Frame> frames;
  for (std::size_t at = 0; at + 4000 <= bytes.size(); at += 4000) {
    frames.push_back({bytes.substr(at, 4000)});
  }
  return frames;
}

// The first frame from index from on whose row y shows text (trailing
// blanks aside), or -1.
inline int FindFrame(const std::vector<Frame>& frames, int y, std::string_view text, int from = 0) {
  std::string wanted(text);
  wanted.erase(wanted.find_last_not_of(' ') + 1);
  for (int i = from; i < static_cast<int>(frames.size()); ++i) {
    if (frames[i].Line(y) == wanted) return i;
  }
  return -1;
}

// The first frame from index from on that has a row showing text (trailing
// blanks aside), or -1.
inline int FindFrameWithRow(const std::vector<Frame>& frames, std::string_view text, int from = 0) {
  std::string wanted(text);
  wanted.erase(wanted.find_last_not_of(' ') + 1);
  for (int i = from; i < static_cast<int>(frames.size()); ++i) {
    for (int y = 1; y <= 25; ++y) {
      if (frames[i].Line(y) == wanted) return i;
    }
  }
  return -1;
}

// The first frame from index from on whose row y begins with prefix, or -1.
inline int FindFrameStarting(const std::vector<Frame>& frames, int y, std::string_view prefix,
                             int from = 0) {
  for (int i = from; i < static_cast<int>(frames.size()); ++i) {
    if (frames[i].Row(y).starts_with(prefix)) return i;
  }
  return -1;
}

// A T.A.G. BBS on a fresh temporary directory, mapped as drive C: by Run.
class SetupBbs {
 public:
  SetupBbs() {
    dir_.MakeDir("KELVORN");
    dir_.MakeDir("BBS/GFILES");
    WriteStatus({});
  }
  const std::string& root() const { return dir_.path(); }
  // The host path of name below C:\ ("KELVORN/KVORN695.DAT").
  std::string Host(std::string_view name) const { return dir_ / name; }
  std::string StartDirHost() const { return Host("KELVORN"); }
  void Write(std::string_view name, std::string_view content) const { dir_.Write(name, content); }
  void MakeDir(std::string_view name) const { dir_.MakeDir(name); }
  std::string Read(std::string_view name) const { return dir_.Read(name); }
  bool Exists(std::string_view name) const { return std::filesystem::exists(Host(name)); }
  void WriteStatus(const StatusFields& status) const {
    dir_.Write("BBS/STATUS.DAT", StatusFileBytes(status));
  }
  std::string DataFile() const { return Read("KELVORN/KVORN695.DAT"); }
  std::vector<Frame> Frames() const { return ReadFrames(Host("frames.dump")); }

 private:
  platform::TempDir dir_;
};

// Whether thread tid (of this process or a child) is waiting for a key:
// blocked in poll or ppoll with no timeout, which the keyboard layer does
// only when it holds no key and no unfinished sequence.
inline bool WaitingForKey(const std::string& proc_task) {
  std::ifstream in(proc_task + "/syscall");
  std::string number;
  uint64_t args[4] = {};
  if (!(in >> number)) return false;
  for (uint64_t& a : args) {
    std::string hex;
    if (!(in >> hex)) return false;
    a = std::stoull(hex, nullptr, 16);
  }
  const long nr = std::atol(number.c_str());
#ifdef SYS_poll
  if (nr == SYS_poll) return static_cast<int32_t>(args[2]) < 0;
#endif
  return nr == SYS_ppoll && args[2] == 0;
}

// Whether the thread is waiting for a child process to end.
inline bool WaitingForChild(const std::string& proc_task) {
  std::ifstream in(proc_task + "/syscall");
  long nr = -1;
  if (!(in >> nr)) return false;
  return nr == SYS_wait4 || nr == SYS_waitid;
}

inline std::size_t Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Types chunks into fd for the reader thread at proc_task: each chunk once
// the reader waits for a key, and the next only when taken() says the reader
// has read all that was written. alive says whether the reader still runs;
// a reader that ended or did not come back for keys within the time limit
// stops the typing (false).
template <class Alive, class Taken>
bool TypeChunks(int fd, const std::string& proc_task, const std::vector<std::string>& chunks,
                Alive alive, Taken taken) {
  using Clock = std::chrono::steady_clock;
  auto wait_for = [&](auto condition) {
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (!alive() || Clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  for (const std::string& chunk : chunks) {
    if (!wait_for([&] { return WaitingForKey(proc_task); })) return false;
    for (std::size_t done = 0; done < chunk.size();) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    // Read before the next wait looks at the reader, so the wait it was in
    // when the chunk came is never taken for the next one.
    if (!wait_for(taken)) return false;
  }
  return true;
}

// Types chunks into a pipe (its write end fd).
template <class Alive>
bool TypeIntoPipe(int fd, const std::string& proc_task, const std::vector<std::string>& chunks,
                  Alive alive) {
  return TypeChunks(fd, proc_task, chunks, alive, [fd] { return Unread(fd) == 0; });
}

// Keys for code under test in this process: the keyboard reads a pipe that
// a thread types the chunks into, as TypeChunks does, while the test's own
// thread runs the code. The input ends after the last chunk, so a routine
// that asks for more keys than typed ends the test program (exit code 255).
class TypedKeys {
 public:
  explicit TypedKeys(std::vector<std::string> chunks) {
    if (pipe(fds_) != 0) return;
    platform::SetKeyboardInputForTest(fds_[0], false);
    const std::string task = "/proc/self/task/" + std::to_string(gettid());
    typist_ = std::thread([this, task, chunks = std::move(chunks)] {
      TypeIntoPipe(fds_[1], task, chunks, [this] { return !stop_.load(); });
      close(fds_[1]);
    });
  }
  ~TypedKeys() {
    stop_ = true;
    if (typist_.joinable()) typist_.join();
    platform::SetKeyboardInputForTest(-1, false);
    close(fds_[0]);
  }
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread typist_;
};

// kelvcfg started in the BBS's start directory with its standard input a
// pipe the test types into, its output collected in a file, its frames in
// bbs.Host("frames.dump"). Any BBS of this layout will do: root is the host
// directory of its drive C:, C:\\KELVORN the start directory.
class Kelvcfg {
 public:
  explicit Kelvcfg(const SetupBbs& bbs, const EnvList& env = {}) : Kelvcfg(bbs.root(), env) {}
  explicit Kelvcfg(const std::string& root, const EnvList& env = {}) : root_(root) {
    signal(SIGPIPE, SIG_IGN);
    EnvList settings = {{"KELVORN_SCREEN_DUMP", root + "/frames.dump"}};
    settings.insert(settings.end(), env.begin(), env.end());
    std::vector<std::string> environment = kelvorn_test::ChildEnvironment(root, settings);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = KELVCFG_PATH;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const std::string output = root + "/output.txt";
    const std::string cwd = root + "/KELVORN";

    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
        close(out);
      }
      if (chdir(cwd.c_str()) != 0) _exit(127);
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    keys_ = in[1];
    fcntl(keys_, F_SETFD, FD_CLOEXEC);
  }
  ~Kelvcfg() {
    if (keys_ >= 0) close(keys_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Kelvcfg(const Kelvcfg&) = delete;
  Kelvcfg& operator=(const Kelvcfg&) = delete;

  pid_t pid() const { return pid_; }

  // Types the chunks; false when kelvcfg ended or stopped asking for keys.
  bool Type(const std::vector<std::string>& chunks) {
    return TypeIntoPipe(keys_, ProcTask(), chunks, [this] { return Alive(); });
  }

  // Waits until kelvcfg waits for a child program (the DOS shell's).
  bool WaitForChildRun() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WaitingForChild(ProcTask())) {
      if (!Alive() || std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Writes bytes as they are, for a child program to read.
  void WriteRaw(std::string_view bytes) {
    if (write(keys_, bytes.data(), bytes.size()) < 0) return;
  }

  // Ends the input and waits for kelvcfg to end (killed after 30 s); its
  // exit status and output.
  ChildResult Finish() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (Alive()) {
      kill(pid_, SIGKILL);
      Alive();
    }
    ChildResult result;
    result.exited = exited_;
    result.status = status_;
    result.output = ReadHostFile(root_ + "/output.txt");
    return result;
  }

 private:
  std::string ProcTask() const {
    return "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
  }
  bool Alive() {
    if (reaped_ || pid_ <= 0) return false;
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      reaped_ = true;
      exited_ = WIFEXITED(wstatus);
      status_ = exited_ ? WEXITSTATUS(wstatus) : -1;
      return false;
    }
    return true;
  }

  std::string root_;
  pid_t pid_ = -1;
  int keys_ = -1;
  bool reaped_ = false;
  bool exited_ = false;
  int status_ = -1;
};

// Runs kelvcfg on bbs, types chunks, ends the input and returns how it ended.
inline ChildResult RunKelvcfg(const SetupBbs& bbs, const std::vector<std::string>& chunks,
                              const EnvList& env = {}) {
  Kelvcfg k(bbs, env);
  k.Type(chunks);
  return k.Finish();
}

}  // namespace setup_test
