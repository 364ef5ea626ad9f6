#include "bridge/settings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace bridge {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The names that reach kvorn695's environment. KELVORN_REBOOT_COMMAND is not
// one: the bridge runs the restart itself, after kvorn695 has ended.
bool IsEnvironmentName(std::string_view name) {
  return (StartsWith(name, "KELVORN_") && name.size() > 8 && name != "KELVORN_REBOOT_COMMAND") ||
         name == "DOS_PATH" || name == "DOS_COMSPEC";
}

}  // namespace

std::string ParseNodeSettings(std::string_view text, const std::string& file, NodeSettings* out) {
  NodeSettings s;
  s.file = file;
  std::set<std::string, std::less<>> seen;
  int line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;

    const std::string where = file + ":" + std::to_string(line_number) + ": ";
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "not NAME=VALUE: " + std::string(line);
    std::string name(Trimmed(line.substr(0, equals)));
    std::string value(Trimmed(line.substr(equals + 1)));
    if (!seen.insert(name).second) return where + name + " is set twice";

    if (name == "NODE") {
      int number = 0;
      auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // NODE and up to four digits make the 8-character DOS base name.
      if (error != std::errc() || rest != value.data() + value.size() || number < 1 ||
          number > 9999) {
        return where + "NODE must be a number from 1 to 9999: " + value;
      }
      s.node = number;
    } else if (name == "SPOOL" || name == "START_DIR") {
      if (value.empty() || value.front() != '/') {
        return where + name + " must be an absolute host directory: " + value;
      }
      (name == "SPOOL" ? s.spool : s.start_dir) = value;
    } else if (name == "KVORN695") {
      if (value.empty() || value.front() != '/') {
        return where + "KVORN695 must be the program's absolute host path: " + value;
      }
      s.program = value;
    } else if (name == "LINE") {
      if (value != "local" && value != "wired") {
        return where + "LINE must be local or wired: " + value;
      }
      s.local_line = value == "local";
    } else if (name == "RESTART_COMMAND") {
      s.restart_command = value;
    } else if (name == "WATCH") {
      if (value == "auto") {
        s.watch = Watch::kAuto;
      } else if (value == "inotify") {
        s.watch = Watch::kInotify;
      } else if (value == "poll") {
        s.watch = Watch::kPoll;
      } else {
        return where + "WATCH must be auto, inotify or poll: " + value;
      }
    } else if (name == "KELVORN_REBOOT_COMMAND") {
      return where +
             "KELVORN_REBOOT_COMMAND is not used here: name the node's restart in "
             "RESTART_COMMAND, which kelvbridge runs when kvorn695 ends with 24";
    } else if (IsEnvironmentName(name)) {
      s.env.emplace_back(name, value);
    } else {
      return where + "unknown setting " + name;
    }
  }
  for (const char* required : {"NODE", "SPOOL", "START_DIR"}) {
    if (seen.find(required) == seen.end()) return file + ": " + required + " is not set";
  }
  *out = std::move(s);
  return "";
}

std::string LoadNodeSettings(const std::vector<std::string>& paths,
                             std::vector<NodeSettings>* nodes) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<std::string> in_dir;
      for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
        if (e.path().extension() == ".conf" && e.is_regular_file(ec)) {
          in_dir.push_back(e.path().string());
        }
      }
      if (ec) return path + ": " + ec.message();
      if (in_dir.empty()) return path + ": no *.conf node settings in it";
      std::sort(in_dir.begin(), in_dir.end());
      files.insert(files.end(), in_dir.begin(), in_dir.end());
    } else {
      files.push_back(path);
    }
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file + ": cannot be read";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return file + ": cannot be read";
    NodeSettings node;
    std::string error = ParseNodeSettings(text, file, &node);
    if (!error.empty()) return error;
    nodes->push_back(std::move(node));
  }
  return "";
}

}  // namespace bridge
