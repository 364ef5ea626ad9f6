// kelvorn: the SysOp's desk over the upload ledger, run in kvorn695's start
// directory with the same machine settings (KELVORN_DRIVES, KELVORN_LEDGER).
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "desk/desk.h"
#include "platform/process.h"

namespace {

// Goes to standard output for --help and to standard error after a wrong command line. The tests
// look for its first words, "Usage: kelvorn held", so a change there must be made in both places.
constexpr const char* kUsage =
    "Usage: kelvorn held [--json]\n"
    "       kelvorn recheck NAME | release NAME | discard NAME\n"
    "       kelvorn history [--since DATE] [--user N] [--json]\n"
    "       kelvorn stats [--png FILE]\n"
    "       kelvorn --help | --version\n"
    "\n"
    "The SysOp's desk of a Kelvorn board, over its upload ledger. Run it in\n"
    "kvorn695's start directory, with the same KELVORN_DRIVES and KELVORN_LEDGER.\n"
    "\n"
    "  held       what waits in BadCrcDir and VirusDir, with cause, time, uploader\n"
    "             and area (--json: one object per file)\n"
    "  recheck    check a held upload again with today's settings and tools; clean,\n"
    "             it is back on offer in its area (exit status 0), else it stays held\n"
    "             or goes to VirusDir (1)\n"
    "  release    put a held upload of BadCrcDir back on offer without checks\n"
    "  discard    delete a held upload (BadCrcDir or VirusDir) and its DIR entry\n"
    "  history    the runs, oldest first; --since 1992-03-01, --user 17; --json:\n"
    "             one object per run\n"
    "  stats      uploads per week by outcome, the busiest uploaders and areas;\n"
    "             --png FILE also draws the weeks with gnuplot\n"
    "\n"
    "An act touches only a file whose size and SHA-256 are the ones its ledger\n"
    "row names, and never overwrites a file (see kelvorn(1)).\n";

// Returns 2, the status for a wrong command line, so that main can report the problem and leave in
// one statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "kelvorn: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Takes a date alone (10 characters) or a date with a time (19). A 0 in the form stands for a
// digit, and any other character must match exactly. So "1992-3-05", with 9 characters, is refused
// by its length, and "1992/03/05" by its fifth character.
bool IsDate(std::string_view text) {
  if (text.size() != 10 && text.size() != 19) return false;
  const std::string_view form = std::string_view("0000-00-00T00:00:00").substr(0, text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (form[i] == '0' ? !digit : text[i] != form[i]) return false;
  }
  // The form alone would accept month 13 or day 00; WeekOf returns an empty text for these.
  return !desk::WeekOf(text).empty();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  const std::string& command = args[0];
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    // Output is buffered, so a full disk or closed pipe may show only at the flush; it then
    // becomes exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (command == "--version") {
    std::printf("kelvorn (Kelvorn) %s\n", KELVORN_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  bool json = false;
  std::string since;
  std::string png;
  // A negative number is refused below, so -1 cannot come from the command line and remains the
  // mark that no user was given.
  int64_t user = -1;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last matches none of the branches for it and ends as
    // an unknown option. The ++i in those branches takes the value, so the loop does not see it as
    // a file name.
    const bool has_value = i + 1 < args.size();
    if (a == "--json" && (command == "held" || command == "history")) {
      json = true;
    } else if (a == "--since" && command == "history" && has_value) {
      since = args[++i];
      if (!IsDate(since)) return Usage("--since takes a date, 1992-03-05, or 1992-03-05T09:05:07");
    } else if (a == "--user" && command == "history" && has_value) {
      const std::string& n = args[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), user);
      // The number must use up the whole word: for "17x" the parse stops at x, short of the end,
      // and is refused. A number too large for int64_t comes back as an error.
      if (error != std::errc() || end != n.data() + n.size() || user < 0) {
        return Usage("--user takes a user number");
      }
    } else if (a == "--png" && command == "stats" && has_value) {
      png = args[++i];
    } else if (!a.empty() && a[0] != '-') {
      // Names are only collected here; how many the command allows is checked after the loop.
      names.push_back(a);
    } else {
      return Usage("unknown option " + a + " for " + command);
    }
  }
  const bool acts = command == "recheck" || command == "release" || command == "discard";
  if (acts && names.size() != 1) return Usage(command + " takes one file name");
  if (!acts && !names.empty()) return Usage(command + " takes no file name");
  // From here on the command is one of the six, which the last line of main relies on.
  if (!acts && command != "held" && command != "history" && command != "stats") {
    return Usage("unknown command " + command);
  }

  // Done only after the command line has been accepted, so a usage error needs neither the drives
  // nor a board.
  platform::InitMachine(argc, argv);
  // The commands work from the run state that this fills, so it has to succeed before any of them
  // is called.
  const std::string problem = desk::LoadBoard();
  if (!problem.empty()) {
    std::fprintf(stderr, "kelvorn: %s\n", problem.c_str());
    return 1;
  }
  if (command == "held") return desk::Held(json);
  if (command == "recheck") return desk::Recheck(names[0]);
  if (command == "release") return desk::Release(names[0]);
  if (command == "discard") return desk::Discard(names[0]);
  if (command == "history") return desk::History(since, user, json);
  // No test is needed for stats: the other five commands have returned, and unknown ones were
  // refused above.
  return desk::Stats(png);
}
