// A node's answer: a small DOS batch file that KVBRIDGE.BAT passes control
// to once it appears and names the request the node waits for (called with
// ID, it only sets KVANSWER to its request's id and returns). It records the outcome in REM lines, sets KVRESULT,
// makes the node's drive current again and ends by running KVEXIT.COM with
// the status, so that the errorlevel the board's batch file sees is
// kvorn695's exit status (docs/bridge.md).
#pragma once

#include <string>
#include <string_view>

namespace bridge {

enum class Outcome {
  kDone,     // kvorn695 ran and ended with status (anything but 24)
  kRestart,  // kvorn695 ended with 24 (a virus): the node's restart came next
  kError,    // kvorn695 could not be run, or its end is not known: status 255
};

// The errorlevel of an answer that has no status of kvorn695 to pass on.
inline constexpr int kBridgeErrorStatus = 255;

struct Answer {
  Outcome outcome = Outcome::kError;
  int status = kBridgeErrorStatus;  // the errorlevel, 0 to 255
  std::string message;              // one line for the SysOp
  std::string upload;               // the upload's DOS path, "" when not known
  std::string return_drive;         // "C:": made current again; "" for none
  std::string request_id;           // the id of the request it answers
};

// The word an outcome has in KVRESULT and in the RESULT line.
std::string_view OutcomeWord(Outcome outcome);

// The batch file of answer, CR LF lines. exit_program is the DOS path of
// KVEXIT.COM. Texts from the request or from kvorn695 are written with every
// character that DOS would take as a redirection, a pipe or a variable (and
// any byte outside printable ASCII) replaced by '?', so no answer line can
// do more than it says.
std::string AnswerText(const Answer& answer, std::string_view exit_program);

// "C:" when current_dir (as DOS's CD prints it) begins with a drive, else "".
std::string DriveOf(std::string_view current_dir);

}  // namespace bridge
