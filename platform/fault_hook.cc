// The fault hook's rules: parsed once from KELVORN_FAULTS, counted per
// process, acted on at the guarded operations and the named points.

#include "platform/fault_hook.h"

#include <errno.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace platform {

namespace fault_detail {
// 0 means the rules have not been loaded yet; LoadRules stores 1 when no rule applies to this
// process and 2 when at least one does.
std::atomic<int> g_hook_state{0};
}  // namespace fault_detail

namespace {

// The first four values mirror FaultOp and are checked at guarded operations; kKill and kStop
// apply at named points.
enum class RuleOp { kWrite, kCreate, kRename, kSpace, kKill, kStop };

// One parsed rule together with its running count. Which of error and free_bytes is meaningful
// depends on op, and kill and stop rules use neither.
struct Rule {
  RuleOp op = RuleOp::kWrite;
  std::string target;
  int64_t first = 1;      // the first matching operation that fails
  bool onwards = false;   // and every later one
  int error = 0;          // write, create, rename
  int64_t free_bytes = 0; // space
  int64_t seen = 0;       // matching operations so far
};

// lock guards the list and the seen counters inside it, so even a lookup that injects nothing has
// to hold it.
struct Hook {
  std::mutex lock;
  std::vector<Rule> rules;
};

Hook& TheHook() {
  static Hook* hook = new Hook;  // used up to the last exit handler
  return *hook;
}

// Names are matched exactly, case included. No entry may have the value 0, which ParseRule takes
// as "name not found" and InjectedFaultSlow returns for "no fault".
constexpr struct {
  std::string_view name;
  int error;
} kErrors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},   {"EACCES", EACCES},
               {"EROFS", EROFS},   {"EXDEV", EXDEV}, {"EMFILE", EMFILE}};

constexpr struct {
  std::string_view name;
  RuleOp op;
} kOps[] = {{"write", RuleOp::kWrite}, {"create", RuleOp::kCreate}, {"rename", RuleOp::kRename},
            {"space", RuleOp::kSpace}, {"kill", RuleOp::kKill},     {"stop", RuleOp::kStop}};

// Lengths are compared first because the views need not end in a null, and strncasecmp alone would
// accept a mere prefix.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and empty text gives one empty part.
// ParseRule relies on this to count fields. The parts point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = text.find(at, i);
    parts.push_back(text.substr(i, j == std::string_view::npos ? j : j - i));
    if (j == std::string_view::npos) return parts;
    i = j + 1;
  }
}

// The whole text must be a non-negative decimal number: "12x", empty text and values beyond
// int64_t are refused.
bool ParseNumber(std::string_view text, int64_t* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && *value >= 0;
}

// Parses one rule; false when it cannot be understood. *mine tells whether
// it is for this program (any_program: every rule is).
bool ParseRule(std::string_view text, bool any_program, Rule* rule, bool* mine) {
  // "write:*.dat:2+:ENOSPC" splits into four fields: operation, target, count and result. It lets
  // the first matching write pass and fails the second and later ones. A target cannot contain
  // ':', which would add a field.
  std::vector<std::string_view> fields = Split(text, ':');
  if (fields.size() < 3 || fields.size() > 4) return false;
  std::string_view op = fields[0];
  std::string_view program = "kvorn695";
  // Only the first field is searched, so slashes in the target pattern do not count as a program
  // prefix.
  if (std::size_t slash = op.find('/'); slash != std::string_view::npos) {
    program = op.substr(0, slash);
    op = op.substr(slash + 1);
  }
  *mine = any_program ||
          (program_invocation_short_name != nullptr &&
           SameIgnoringCase(program, program_invocation_short_name));
  bool known = false;
  for (const auto& o : kOps) {
    if (op == o.name) {
      rule->op = o.op;
      known = true;
    }
  }
  if (!known || fields[1].empty()) return false;
  rule->target = std::string(fields[1]);
  std::string_view count = fields[2];
  rule->onwards = !count.empty() && count.back() == '+';
  if (rule->onwards) count.remove_suffix(1);
  if (!ParseNumber(count, &rule->first) || rule->first < 1) return false;
  const bool point = rule->op == RuleOp::kKill || rule->op == RuleOp::kStop;
  // A kill or stop has no result to choose, so a fourth field makes the rule invalid; the other
  // operations require one.
  if (point) return fields.size() == 3;
  if (fields.size() != 4) return false;
  std::string_view result = fields[3];
  if (rule->op == RuleOp::kSpace) {
    if (result == "EIO") {
      // -1 is handed on as the free space figure; ParseNumber refuses negatives, so a rule cannot
      // spell it as a number.
      rule->free_bytes = -1;
      return true;
    }
    return ParseNumber(result, &rule->free_bytes);
  }
  for (const auto& e : kErrors) {
    if (result == e.name) rule->error = e.error;
  }
  return rule->error != 0;
}

// REQUIRES: hook.lock held.
int LoadRules(Hook& hook, std::string_view text, bool any_program) {
  // Replacing the rules also discards their counts, so each load starts counting from zero.
  hook.rules.clear();
  int bad = 0;
  for (std::string_view part : Split(text, ';')) {
    if (part.empty()) continue;
    Rule rule;
    bool mine = false;
    // Syntax is checked before ownership matters, so a malformed rule is reported and counted even
    // when it names another program.
    if (!ParseRule(part, any_program, &rule, &mine)) {
      HostDiagnostic("KELVORN_FAULTS: \"" + std::string(part) + "\" is no fault rule");
      ++bad;
      continue;
    }
    if (mine) hook.rules.push_back(std::move(rule));
  }
  fault_detail::g_hook_state.store(hook.rules.empty() ? 1 : 2);
  return bad;
}

// REQUIRES: hook.lock held. Reads KELVORN_FAULTS on the first call.
void EnsureLoaded(Hook& hook) {
  if (fault_detail::g_hook_state.load() != 0) return;
  const char* text = getenv("KELVORN_FAULTS");
  LoadRules(hook, text != nullptr ? text : "", false);
}

// Without FNM_PATHNAME a '*' also matches slashes, so "*.dat" covers files in any directory. The
// empty check keeps an absent second path from matching "*".
bool Matches(const std::string& pattern, std::string_view path) {
  if (path.empty()) return false;
  return fnmatch(pattern.c_str(), std::string(path).c_str(), 0) == 0;
}

// Counts one matching operation; true when this one is to fail.
bool CountsOut(Rule& rule) {
  // With first = 3, "3" picks the third match alone, while "3+" picks the third and those after
  // it.
  ++rule.seen;
  return rule.seen == rule.first || (rule.onwards && rule.seen > rule.first);
}

RuleOp RuleOpOf(FaultOp op) {
  switch (op) {
    case FaultOp::kWrite: return RuleOp::kWrite;
    case FaultOp::kCreate: return RuleOp::kCreate;
    case FaultOp::kRename: return RuleOp::kRename;
    case FaultOp::kSpace: return RuleOp::kSpace;
  }
  return RuleOp::kWrite;
}

}  // namespace

namespace fault_detail {

int InjectedFaultSlow(FaultOp op, std::string_view host_path, std::string_view other_path) {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> guard(hook.lock);
  EnsureLoaded(hook);
  int error = 0;
  const RuleOp wanted = RuleOpOf(op);
  for (Rule& rule : hook.rules) {
    if (rule.op != wanted) continue;
    if (!Matches(rule.target, host_path) && !Matches(rule.target, other_path)) continue;
    // CountsOut stands first so that the rule counts this operation even when an earlier rule has
    // already supplied the error. A rename matching on both paths still counts once.
    if (CountsOut(rule) && error == 0) error = rule.error;
  }
  return error;
}

bool InjectedFreeSpaceSlow(std::string_view host_root, int64_t* free_bytes) {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> guard(hook.lock);
  EnsureLoaded(hook);
  bool injected = false;
  for (Rule& rule : hook.rules) {
    if (rule.op != RuleOp::kSpace || !Matches(rule.target, host_root)) continue;
    // The first rule that is due sets the figure, while later ones still count. *free_bytes is
    // left alone when the result is false.
    if (CountsOut(rule) && !injected) {
      *free_bytes = rule.free_bytes;
      injected = true;
    }
  }
  return injected;
}

void FaultPointSlow(std::string_view point) {
  Hook& hook = TheHook();
  int signal_number = 0;
  {
    std::lock_guard<std::mutex> guard(hook.lock);
    EnsureLoaded(hook);
    for (Rule& rule : hook.rules) {
      if (rule.op != RuleOp::kKill && rule.op != RuleOp::kStop) continue;
      if (!Matches(rule.target, point)) continue;
      if (CountsOut(rule) && signal_number == 0) {
        signal_number = rule.op == RuleOp::kKill ? SIGKILL : SIGSTOP;
      }
    }
  }
  // Sent after the inner scope has released the lock. Neither signal can be caught, so no handler
  // or exit code runs first.
  if (signal_number != 0) kill(getpid(), signal_number);
}

}  // namespace fault_detail

// Takes rules for any program name and returns how many were malformed. Loading makes the state
// non-zero, so KELVORN_FAULTS is not read afterwards, even when rules is empty.
int SetFaultRulesForTest(std::string_view rules) {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> guard(hook.lock);
  return LoadRules(hook, rules, true);
}

}  // namespace platform
