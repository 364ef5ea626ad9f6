// For tests only: watching a process the test did not start itself, by the
// number it wrote into a file.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

// Lets the machine's exec run the host program at path, as a SysOp names one
// in KELVORN_HOST_PROGRAMS: tests run small scripts on their DOS drives.
inline void AllowHostProgram(const std::string& path) {
  const char* list = std::getenv("KELVORN_HOST_PROGRAMS");
  std::string value = list != nullptr && *list != '\0' ? std::string(list) + ":" + path : path;
  setenv("KELVORN_HOST_PROGRAMS", value.c_str(), 1);
}

// The process number written into the file at path, waiting up to five
// seconds for it to be there; 0 when none came.
inline pid_t PidFromFile(const std::string& path) {
  pid_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream in(path);
    if (!(in >> pid)) usleep(10000);
  }
  return pid;
}

// True when process pid ends within two seconds (gone, or a zombie that
// nobody has reaped yet).
inline bool EndsSoon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && line.compare(paren + 2, 1, "Z") == 0) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace platform
