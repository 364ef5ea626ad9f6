// The desk's reports: what is held, the history of the runs, and the
// figures of the board's uploads, as text, JSON lines or a picture.
#include <algorithm>
#include <cstdio>
#include <map>

#include "desk/desk.h"
#include "platform/dos_error.h"
#include "platform/host_exec.h"
#include "platform/host_fs.h"
#include "services/ledger_run.h"
#include "services/run_state.h"

namespace desk {

using services::LedgerRow;

namespace {

struct Ledger {
  services::LedgerDb db;
  std::string path;
  std::string error;  // "" when open
  bool off = false;
};

Ledger OpenToRead() {
  Ledger l;
  bool in_start_dir = false;
  if (!services::LedgerLocation(&l.path, &in_start_dir)) {
    l.off = true;
    l.error = "the upload ledger is off (KELVORN_LEDGER=off)";
    return l;
  }
  if (platform::HostLstatKind(l.path) == platform::HostKind::kMissing) {
    l.error = "there is no upload ledger at " + l.path + " yet";
    return l;
  }
  const std::string error = services::OpenLedgerToRead(l.path, &l.db);
  if (!error.empty()) l.error = "the upload ledger " + l.path + ": " + error;
  return l;
}

std::string Number(int64_t n) { return std::to_string(n); }

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

std::string JsonRow(const LedgerRow& r) {
  std::string j = "{";
  auto text = [&j](const char* key, std::string_view value) {
    j += (j.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + JsonString(value);
  };
  auto raw = [&j](const char* key, const std::string& value) {
    j += (j.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + value;
  };
  auto maybe = [&](const char* key, const std::string& value) {
    if (value.empty()) {
      raw(key, "null");
    } else {
      text(key, value);
    }
  };
  text("time", r.time);
  text("kind", r.kind);
  text("node", r.node);
  raw("user", Number(r.user));
  text("user_name", r.user_name);
  text("area", r.area);
  text("dir_file", r.dir_file);
  text("file", r.file);
  maybe("offered_as", r.offered_as);
  raw("size", r.size >= 0 ? Number(r.size) : "null");
  maybe("sha256", r.sha256);
  maybe("offered_sha256", r.offered_sha256);
  maybe("members_sha256", r.members_sha256);
  text("outcome", r.outcome);
  text("cause", r.cause);
  maybe("now_at", r.now_at);
  raw("seconds", Seconds(r.seconds));
  raw("on_offer", r.on_offer ? "true" : "false");
  return j + "}";
}

}  // namespace

int Held(bool json) {
  Ledger ledger = OpenToRead();
  if (!ledger.error.empty()) std::fprintf(stderr, "kelvorn: %s: causes are unknown\n", ledger.error.c_str());
  const std::vector<HeldFile> held = HeldFiles(ledger.db.get());
  for (const HeldFile& f : held) {
    const LedgerRow& r = f.row;
    const std::string cause = !f.known ? "unknown: no ledger row names this file"
                              : r.cause.empty() ? r.outcome
                                                : r.outcome + ": " + r.cause;
    if (json) {
      std::string j = "{\"name\":" + JsonString(f.name) + ",\"in\":" + JsonString(f.where) +
                      ",\"path\":" + JsonString(f.path) + ",\"size\":" + Number(f.size) +
                      ",\"sha256\":" + JsonString(f.sha256) + ",\"known\":" + (f.known ? "true" : "false");
      if (f.known) {
        j += ",\"outcome\":" + JsonString(r.outcome) + ",\"cause\":" + JsonString(r.cause) +
             ",\"time\":" + JsonString(r.time) + ",\"user\":" + Number(r.user) +
             ",\"user_name\":" + JsonString(r.user_name) + ",\"area\":" + JsonString(r.area) +
             ",\"dir_file\":" + JsonString(r.dir_file);
      }
      std::printf("%s}\n", j.c_str());
    } else {
      std::printf("%s  %s  %s bytes\n", Shown(f.path).c_str(), f.where.c_str(), Number(f.size).c_str());
      if (f.known) {
        std::printf("    %s, by %s (#%s), for %s\n", r.time.c_str(), Shown(r.user_name).c_str(),
                    Number(r.user).c_str(), Shown(r.area).c_str());
      }
      std::printf("    %s\n", Shown(cause).c_str());
    }
  }
  if (!json && held.empty()) std::printf("Nothing is held.\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int History(std::string_view since, int64_t user, bool json) {
  Ledger ledger = OpenToRead();
  if (!ledger.error.empty()) {
    std::fprintf(stderr, "kelvorn: %s\n", ledger.error.c_str());
    return 1;
  }
  std::vector<LedgerRow> rows;
  const std::string error = services::LedgerHistory(ledger.db.get(), since, user, &rows);
  if (!error.empty()) {
    std::fprintf(stderr, "kelvorn: the upload ledger %s: %s\n", ledger.path.c_str(), error.c_str());
    return 1;
  }
  for (const LedgerRow& r : rows) {
    if (json) {
      std::printf("%s\n", JsonRow(r).c_str());
      continue;
    }
    std::string what = r.outcome + (r.cause.empty() ? "" : " (" + r.cause + ")");
    std::printf("%s  %-8s %-12s %-10s #%-4s %s%s\n", r.time.c_str(), r.kind.c_str(),
                Shown(r.file).c_str(), r.outcome.c_str(), Number(r.user).c_str(), Shown(r.area).c_str(),
                r.cause.empty() ? "" : ("  " + Shown(r.cause)).c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

namespace {

constexpr const char* kOutcomes[] = {"clean", "infected", "damaged", "held"};

std::string OutcomeGroup(const std::string& outcome) {
  for (const char* o : kOutcomes) {
    if (outcome == o) return o;
  }
  return "other";
}

template <typename Map>
std::vector<std::pair<std::string, int>> Busiest(const Map& counts, std::size_t most) {
  std::vector<std::pair<std::string, int>> list(counts.begin(), counts.end());
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (list.size() > most) list.resize(most);
  return list;
}

int Picture(const std::map<std::string, std::map<std::string, int>>& weeks, std::string_view png) {
  std::string dir;
  if (platform::HostMakePrivateDir(platform::HostTempDir(), "kvdesk", &dir) != platform::kOk) {
    std::fprintf(stderr, "kelvorn: no temporary directory for the picture\n");
    return 1;
  }
  std::string data;
  for (const auto& [week, counts] : weeks) {
    data += week;
    for (const char* o : kOutcomes) data += " " + std::to_string(counts.count(o) ? counts.at(o) : 0);
    data += " " + std::to_string(counts.count("other") ? counts.at("other") : 0) + "\n";
  }
  const std::string data_path = dir + "/weeks.dat";
  if (platform::HostWriteNewFile(data_path, data) != platform::kOk) {
    (void)platform::HostRemoveTree(dir);
    std::fprintf(stderr, "kelvorn: cannot write the picture's data\n");
    return 1;
  }
  // The picture's path goes in as a gnuplot string: quotes and backslashes
  // escaped, so a name can never become a command.
  std::string quoted;
  for (char c : png) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::string script =
      "set terminal pngcairo size 900,500\n"
      "set output \"" + quoted + "\"\n"
      "set title \"Uploads per week\"\n"
      "set style data histograms\nset style histogram rowstacked\nset style fill solid 0.8 border -1\n"
      "set boxwidth 0.75\nset key outside right\nset xtics rotate by -45\nset ylabel \"uploads\"\n"
      "plot \"" + data_path + "\" using 2:xtic(1) title \"clean\", '' using 3 title \"infected\", "
      "'' using 4 title \"damaged\", '' using 5 title \"held\", '' using 6 title \"other\"\n";
  platform::HostCommand plot;
  plot.argv = {"gnuplot"};
  plot.input = platform::HostInput::kText;
  plot.input_text = script;
  plot.output = platform::HostOutput::kNull;
  const platform::HostResult r = platform::RunHost(plot);
  (void)platform::HostRemoveTree(dir);
  if (r.dos_error == platform::kFileNotFound) {
    std::fprintf(stderr, "kelvorn: gnuplot is not installed (Debian package gnuplot-nox): no picture\n");
    return 1;
  }
  if (!platform::Succeeded(r)) {
    std::fprintf(stderr, "kelvorn: gnuplot could not draw %s\n", std::string(png).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int Stats(std::string_view png) {
  Ledger ledger = OpenToRead();
  if (!ledger.error.empty()) {
    std::fprintf(stderr, "kelvorn: %s\n", ledger.error.c_str());
    return 1;
  }
  std::vector<LedgerRow> rows;
  const std::string error = services::LedgerHistory(ledger.db.get(), "", -1, &rows);
  if (!error.empty()) {
    std::fprintf(stderr, "kelvorn: the upload ledger %s: %s\n", ledger.path.c_str(), error.c_str());
    return 1;
  }
  std::map<std::string, std::map<std::string, int>> weeks;
  std::map<std::string, int> uploaders;
  std::map<std::string, int> areas;
  for (const LedgerRow& r : rows) {
    if (r.kind != "run") continue;  // recoveries and the desk's acts are no uploads
    ++weeks[WeekOf(r.time)][OutcomeGroup(r.outcome)];
    ++uploaders[Shown(r.user_name) + " (#" + std::to_string(r.user) + ")"];
    ++areas[Shown(r.area)];
  }
  std::printf("%-10s %6s %6s %8s %7s %6s %6s\n", "week of", "total", "clean", "infected", "damaged",
              "held", "other");
  for (const auto& [week, counts] : weeks) {
    int total = 0;
    for (const auto& [outcome, n] : counts) total += n;
    auto n = [&counts](const char* o) { return counts.count(o) ? counts.at(o) : 0; };
    std::printf("%-10s %6d %6d %8d %7d %6d %6d\n", week.c_str(), total, n("clean"), n("infected"),
                n("damaged"), n("held"), n("other"));
  }
  std::printf("\nBusiest uploaders:\n");
  for (const auto& [who, n] : Busiest(uploaders, 10)) std::printf("  %6d  %s\n", n, who.c_str());
  std::printf("\nBusiest areas:\n");
  for (const auto& [area, n] : Busiest(areas, 10)) std::printf("  %6d  %s\n", n, area.c_str());
  if (std::fflush(stdout) != 0) return 1;
  return png.empty() ? 0 : Picture(weeks, png);
}

}  // namespace desk
