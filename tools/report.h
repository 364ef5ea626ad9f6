// What a stand-in says about its work, on standard error, prefixed with the
// DOS name it runs as (kvorn695 drops it or collects it in KELVORN_CHILD_LOG);
// the last thing said is also left as the stand-in's note to kvorn695.
#pragma once

#include <string_view>

namespace tools {

void SetReportName(std::string_view dos_name);
void Report(std::string_view message);

// Leaves message as the stand-in's note to kvorn695 without saying it (what
// a scan found: the signature's name, which is no failure).
void LeaveNoteOf(std::string_view message);

}  // namespace tools
