// For end-to-end tests: runs the built kvorn695 as a child process on a
// temporary DOS drive, with the clock fixed, no waits and no console, and
// hands back how it ended and what it printed; also runs host commands and
// names host paths as the child sees them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kelvorn_test {

struct ChildResult {
  bool exited = false;  // ended by exit, not by a signal
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it, when not exited
  std::string output;   // standard output and error together
  int64_t peak_kib = 0;  // the most memory it, or any program it ran, took at once
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// This process's environment with KELVORN_DRIVES=C=<drive_c>, KELVORN_CLOCK
// at the fixed clock, KELVORN_TIME_SCALE=0 and KELVORN_CONSOLE=none, then env
// on top (an empty value removes the variable), as NAME=value entries.
inline std::vector<std::string> ChildEnvironment(const std::string& drive_c,
                                                 const EnvList& env = {}) {
  EnvList settings = {{"KELVORN_DRIVES", "C=" + drive_c},
                      {"KELVORN_CLOCK", "1992-03-05T09:05:07"},
                      {"KELVORN_TIME_SCALE", "0"},
                      {"KELVORN_CONSOLE", "none"}};
  settings.insert(settings.end(), env.begin(), env.end());
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : settings) {
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [name, value] : settings) {
    // A later setting of the same name wins; an empty one removes it.
    std::erase_if(environment, [&](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  return environment;
}

// Runs program with args in host_cwd, in ChildEnvironment(drive_c, env).
// With kill_after_ms >= 0 the child runs in a process group of its own,
// which is killed with SIGKILL after that many milliseconds if the child has
// not ended: a node that dies with the programs it started. started_pid,
// when given, receives the child's process id as soon as it runs (the
// group's, with kill_after_ms).
inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const std::string& drive_c, const std::string& host_cwd,
                            const EnvList& env = {}, int kill_after_ms = -1,
                            std::atomic<int>* started_pid = nullptr) {
  std::vector<std::string> environment = ChildEnvironment(drive_c, env);

  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  ChildResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    if (kill_after_ms >= 0) setpgid(0, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (chdir(host_cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (pid > 0 && kill_after_ms >= 0) setpgid(pid, pid);  // whichever of the two runs first
  if (started_pid != nullptr) *started_pid = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_after_ms);
  bool killed = kill_after_ms < 0;
  char buffer[4096];
  for (;;) {
    int wait_ms = -1;
    if (!killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd p{out[0], POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      kill(-pid, SIGKILL);
      killed = true;
      continue;
    }
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, n);
  }
  close(out[0]);
  int wstatus = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &wstatus, 0, &usage) == pid) {
    if (WIFEXITED(wstatus)) {
      result.exited = true;
      result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
      result.signal = WTERMSIG(wstatus);
    }
  }
  result.peak_kib = usage.ru_maxrss;
  return result;
}

// The DOS form of a host path in the built stand-ins' directory, which the
// built programs find beside themselves and see as drive Z: (no drive is
// the host root). REQUIRES: host lies in KELVORN_BUILD_DIR/dosbin.
inline std::string OnStandInDrive(std::string host) {
  const std::string dosbin = KELVORN_BUILD_DIR "/dosbin";
  if (host.compare(0, dosbin.size(), dosbin) != 0) return "";
  host.erase(0, dosbin.size());
  std::replace(host.begin(), host.end(), '/', '\\');
  return "Z:\\" + host.substr(host.empty() || host[0] != '\\' ? 0 : 1);
}

// True when the process pid is stopped (SIGSTOP, or a stop rule of the
// fault hook).
inline bool ProcessStopped(int pid) {
  std::string stat;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    std::array<char, 1024> buffer;
    stat.assign(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
  }
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'T';
}

// What a host command prints on its standard output.
inline std::string HostOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;) out.append(buffer.data(), n);
  pclose(p);
  return out;
}

}  // namespace kelvorn_test
