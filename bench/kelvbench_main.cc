// kelvbench: the benchmark's helper program (bench/run-bench runs it). It
// makes the board the workloads run on, fills a DIR file, and runs kvorn695
// to learn its own peak memory, which the host's time programs cannot tell
// apart from the memory of the tools it starts.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "demo/sample_bbs.h"
#include "finishing/dir_record.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvbench COMMAND ...\n"
    "  make-bbs C_DIR              the demo's board, converting uploads to ARJ with a comment\n"
    "  convert-to C_DIR FORMAT     that board's settings, converting uploads to FORMAT instead\n"
    "  hdb FILE N                  a ClamAV database of N MD5 signatures that match nothing\n"
    "  dir-fill DIR_FILE N NAME    a DIR file of N records, the last one NAME's entry\n"
    "  peak-memory OUT -- PROGRAM ARGS...\n"
    "                              runs PROGRAM, writes its own peak memory (KiB) to OUT\n";

int Failed(const std::string& what) {
  std::fprintf(stderr, "kelvbench: %s\n", what.c_str());
  return 1;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out.flush());
}

// The demo's settings with uploads converted to format (ARJ, ZIP, ...).
int WriteConfig(const std::string& c_root, const std::string& format) {
  common::Config config = demo::SampleConfig();
  config.ConvertFormat = format;
  common::ConfigRecord r;
  r.bytes[common::config_field::kReserved437] = 5;
  common::EncodeConfig(config, &r);
  if (!WriteFile(c_root + "/KELVORN/KVORN695.DAT", std::string(r.bytes.begin(), r.bytes.end()))) {
    return Failed("cannot write KVORN695.DAT");
  }
  return 0;
}

int MakeBbs(const std::string& c_root) {
  std::string error = demo::MakeSampleBbs(c_root);
  if (!error.empty()) return Failed(error);
  return WriteConfig(c_root, "ARJ");
}

int DirFill(const std::string& path, long count, const std::string& name) {
  std::string bytes;
  for (long i = 0; i < count; ++i) {
    finishing::DirRecord r;
    if (i > 0) {
      std::string file = i + 1 == count ? name : "OLD" + std::to_string(i) + ".ZIP";
      finishing::SetDirFileName(r, demo::DirFormOf(file));
      finishing::SetDirBlocks(r, 10);
    }
    bytes.append(r.bytes.begin(), r.bytes.end());
  }
  return WriteFile(path, bytes) ? 0 : Failed("cannot write " + path);
}

// N signatures of ClamAV's MD5 form (hash:size:name), of sizes and hashes
// no file of the benchmark has: a database as large as a real one, to load.
int Hdb(const std::string& path, long count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  uint64_t seed = 0x9E3779B97F4A7C15u;
  char line[96];
  for (long i = 0; i < count && out; ++i) {
    uint64_t a = 0, b = 0;
    for (uint64_t* v : {&a, &b}) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      *v = seed;
    }
    std::snprintf(line, sizeof line, "%016llx%016llx:%ld:Kelvorn.Bench.%ld\n",
                  static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                  1000003 + i % 100000, i);
    out << line;
  }
  return out.flush() ? 0 : Failed("cannot write " + path);
}

// The peak memory of the program itself (VmHWM), read when it exits and
// before the kernel frees its memory; the tools it starts are not followed.
int PeakMemory(const std::string& out, char** argv) {
  pid_t pid = fork();
  if (pid < 0) return Failed("cannot fork");
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  long peak = -1;
  bool options_set = false;
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) break;
    if (WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal = WSTOPSIG(status);
    int forward = 0;
    if (!options_set && signal == SIGTRAP) {
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
      options_set = true;
    } else if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) peak = std::strtol(line.c_str() + 6, nullptr, 10);
      }
    } else if (signal != SIGTRAP) {
      forward = signal;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long(forward)));
  }
  WriteFile(out, std::to_string(peak) + "\n");
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "make-bbs") return MakeBbs(args[1]);
  if (args.size() == 3 && args[0] == "convert-to") return WriteConfig(args[1], args[2]);
  if (args.size() == 3 && args[0] == "hdb") return Hdb(args[1], std::strtol(args[2].c_str(), nullptr, 10));
  if (args.size() == 4 && args[0] == "dir-fill") {
    return DirFill(args[1], std::strtol(args[2].c_str(), nullptr, 10), args[3]);
  }
  if (args.size() >= 4 && args[0] == "peak-memory" && args[2] == "--") {
    return PeakMemory(args[1], argv + 4);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
