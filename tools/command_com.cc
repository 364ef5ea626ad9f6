// COMMAND.COM: a small command interpreter of its own. "/C command" runs one
// command line, no tail reads command lines from standard input until
// "EXIT" or its end. A line is an internal command (ECHO, REM, CD, CHDIR,
// CLS, VER, TYPE, DEL, ERASE, MD, MKDIR, RD, RMDIR, EXIT) or a program found
// along the DOS PATH (NAME.COM, then NAME.EXE) or by its DOS path, run
// through the machine's exec with the rest of the line as its tail, so only
// what the SysOp installed can run. ">" and ">>" send the output to a file.
// No text ever reaches a host shell: a setting on a DOS drive may name this
// program, and what it asks for stays among the installed programs.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/standins.h"
#include "tools/tail.h"

namespace tools {
namespace {

struct CommandLine {
  std::string name;       // the command or program, as typed
  std::string tail;       // everything after it, blanks and all
  std::string output;     // the redirection's DOS path; "" none
  bool append = false;    // ">>"
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits a line into its command, its tail and a trailing redirection. The
// name ends at a blank, a switch or "." and "\" after an internal command
// (ECHO. CD\). false with *error set when the line cannot be run.
bool ParseLine(std::string_view line, CommandLine* c, std::string* error) {
  std::size_t redirect = line.find('>');
  if (line.find('|') != std::string_view::npos || line.find('<') != std::string_view::npos) {
    *error = "Pipes and input redirection are not available";
    return false;
  }
  if (redirect != std::string_view::npos) {
    c->append = redirect + 1 < line.size() && line[redirect + 1] == '>';
    c->output = std::string(TrimBlanks(line.substr(redirect + (c->append ? 2 : 1))));
    if (c->output.empty() || c->output.find('>') != std::string::npos) {
      *error = "File creation error";
      return false;
    }
    // The blanks before ">" belong to the redirection, not to the text.
    line = line.substr(0, redirect);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  }
  while (!line.empty() && (IsBlank(line.front()) || line.front() == '@')) line.remove_prefix(1);
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '/') ++end;
  c->name = std::string(line.substr(0, end));
  for (std::string_view internal : {"ECHO", "CD", "CHDIR", "MD", "RD"}) {
    const std::size_t n = internal.size();
    if (c->name.size() > n && SameIgnoringCase(c->name.substr(0, n), internal) &&
        (c->name[n] == '.' || c->name[n] == '\\')) {
      end = n;
      c->name.resize(n);
      break;
    }
  }
  c->tail = std::string(line.substr(end));
  return true;
}

// Where an internal command's output goes: standard output, or the
// redirection's file.
class Output {
 public:
  explicit Output(const CommandLine& c) : c_(c) {}
  void Line(std::string_view text) { text_ += std::string(text) + "\n"; }
  // Writes what was collected; false when the file cannot be written.
  bool Flush() {
    if (c_.output.empty()) {
      std::fwrite(text_.data(), 1, text_.size(), stdout);
      std::fflush(stdout);
      return true;
    }
    platform::TextFile f;
    bool created = false;
    int error = c_.append ? platform::AppendOrCreateText(f, c_.output, &created)
                          : platform::CreateText(f, c_.output);
    if (error == platform::kOk) error = platform::WriteText(f, text_);
    const int closed = f.fd >= 0 ? platform::CloseText(f) : platform::kOk;
    return error == platform::kOk && closed == platform::kOk;
  }

 private:
  const CommandLine& c_;
  std::string text_;
};

std::string FirstWord(std::string_view tail) {
  tail = TrimBlanks(tail);
  std::size_t end = 0;
  while (end < tail.size() && !IsBlank(tail[end])) ++end;
  return std::string(tail.substr(0, end));
}

// The DOS path of the program a command names, or "" when none is found:
// a name with a drive or a backslash as it stands (with .COM or .EXE added
// when it has no extension), else NAME.COM or NAME.EXE (or the name as
// given, with its extension) in the directories of the DOS PATH.
std::string FindProgram(const std::string& name) {
  const std::size_t last = name.find_last_of("\\:");
  const bool has_extension = name.find('.', last == std::string::npos ? 0 : last) != std::string::npos;
  std::vector<std::string> candidates;
  for (const char* ext : {"", ".COM", ".EXE"}) {
    if ((*ext == '\0') != has_extension) continue;
    candidates.push_back(name + ext);
  }
  auto is_file = [](const std::string& dos_path) {
    uint8_t attr = 0;
    return platform::GetFileAttr(dos_path, &attr) == platform::kOk &&
           (attr & platform::kAttrDirectory) == 0;
  };
  if (last != std::string::npos) {
    for (const std::string& c : candidates) {
      if (is_file(c)) return c;
    }
    return "";
  }
  const std::string path = platform::GetEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
    for (const std::string& c : candidates) {
      if (is_file(dir + c)) return dir + c;
    }
  }
  return "";
}

int RunProgram(const CommandLine& c) {
  const std::string found = FindProgram(c.name);
  if (found.empty()) {
    std::puts("Bad command or file name");
    return kBadCommand;
  }
  std::fflush(stdout);
  const platform::ExecResult r =
      c.output.empty() ? platform::Exec(found, c.tail)
                       : platform::ExecRedirected(found, c.tail, c.output, c.append);
  if (r.dos_error != platform::kOk) {
    std::puts(r.dos_error == platform::kFileNotFound ? "Bad command or file name"
                                                      : "File creation error");
    return kBadCommand;
  }
  return r.exit_kind != 0 ? kFailed : r.exit_code;
}

// Runs one command line; its exit code. *leave is set by EXIT.
int RunLine(std::string_view line, bool* leave) {
  CommandLine c;
  std::string error;
  if (!ParseLine(line, &c, &error)) {
    std::puts(error.c_str());
    return kBadCommand;
  }
  if (c.name.empty()) return kDone;
  const std::string command = UpperAscii(c.name);
  const std::string argument = FirstWord(c.tail);
  Output out(c);
  int code = kDone;
  if (command == "REM") {
    return kDone;
  } else if (command == "EXIT") {
    // "EXIT n" ends with n, so a caller can tell a command's failure.
    *leave = true;
    return argument.empty() ? kDone : std::atoi(argument.c_str()) & 0xFF;
  } else if (command == "ECHO") {
    // As DOS: the one delimiter after ECHO is dropped, the rest kept as typed.
    std::string_view text = c.tail;
    if (!text.empty()) text.remove_prefix(1);
    if (TrimBlanks(text).empty() && (c.tail.empty() || c.tail[0] != '.')) {
      out.Line("ECHO is on");
    } else {
      out.Line(text);
    }
  } else if (command == "CD" || command == "CHDIR") {
    if (argument.empty()) {
      out.Line(platform::CurrentDir());
    } else if (platform::ChangeDir(argument) != platform::kOk) {
      out.Line("Invalid directory");
      code = kBadCommand;
    }
  } else if (command == "MD" || command == "MKDIR" || command == "RD" || command == "RMDIR") {
    const bool make = command == "MD" || command == "MKDIR";
    const int failed = argument.empty() ? platform::kPathNotFound
                      : make          ? platform::MakeDir(argument)
                                      : platform::RemoveDirectory(argument);
    if (failed != platform::kOk) {
      out.Line(make ? "Unable to create directory" : "Invalid path, not directory,\nor directory not empty");
      code = kBadCommand;
    }
  } else if (command == "DEL" || command == "ERASE") {
    if (argument.empty() || platform::DeleteFile(argument) != platform::kOk) {
      out.Line("File not found");
      code = kBadCommand;
    }
  } else if (command == "TYPE") {
    platform::TextFile f;
    if (argument.empty() || platform::OpenTextRead(f, argument) != platform::kOk) {
      out.Line("File not found - " + argument);
      code = kBadCommand;
    } else {
      std::string text;
      while (!platform::TextEof(f) && platform::ReadLine(f, &text) == platform::kOk) out.Line(text);
      (void)platform::CloseText(f);  // opened for reading: nothing to lose
    }
  } else if (command == "VER") {
    out.Line("Kelvorn COMMAND.COM");
  } else if (command == "CLS") {
    // The screen is the host terminal's, which this program leaves alone.
  } else {
    return RunProgram(c);
  }
  if (!out.Flush()) {
    std::puts("File creation error");
    return kBadCommand;
  }
  return code;
}

}  // namespace

int CommandComMain(const Words& words) {
  bool leave = false;
  if (!words.empty()) {
    std::string_view tail = words[0];
    while (!tail.empty() && IsBlank(tail.front())) tail.remove_prefix(1);
    if (tail.size() < 2 || tail[0] != '/' || UpperAscii(tail[1]) != 'C') {
      Report("usage: COMMAND [/C command]");
      return kBadCommand;
    }
    tail.remove_prefix(2);
    return RunLine(tail, &leave);
  }
  int code = kDone;
  std::string line;
  while (!leave) {
    std::printf("%s>", platform::CurrentDir().c_str());
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    code = RunLine(line, &leave);  // each command says its own failure
  }
  std::puts("");
  return leave ? code : kDone;  // "EXIT n" gives n, the end of input 0
}

}  // namespace tools
