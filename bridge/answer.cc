#include "bridge/answer.h"

#include <cctype>

namespace bridge {

namespace {

std::string Safe(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool special = c == '%' || c == '<' || c == '>' || c == '|';
    out += (u < 0x20 || u > 0x7e || special) ? '?' : c;
  }
  return out;
}

}  // namespace

std::string_view OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return "DONE";
    case Outcome::kRestart:
      return "RESTART";
    case Outcome::kError:
      return "ERROR";
  }
  return "ERROR";
}

std::string DriveOf(std::string_view current_dir) {
  if (current_dir.size() < 2 || current_dir[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(current_dir[0]))) {
    return "";
  }
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(current_dir[0])))) +
         ":";
}

std::string AnswerText(const Answer& answer, std::string_view exit_program) {
  const std::string word(OutcomeWord(answer.outcome));
  std::string text = "@ECHO OFF\r\n";
  text += "IF \"%1\"==\"ID\" GOTO ID\r\n";
  text += "REM KELVBRIDGE ANSWER\r\n";
  text += "REM RESULT=" + word + "\r\n";
  text += "REM STATUS=" + std::to_string(answer.status & 0xff) + "\r\n";
  if (!answer.upload.empty()) text += "REM UPLOAD=" + Safe(answer.upload) + "\r\n";
  text += "REM " + Safe(answer.message) + "\r\n";
  // Only trouble is shown on the node's screen; a run's own story is in the
  // log, as it always was.
  if (answer.outcome == Outcome::kError) text += "ECHO KVBRIDGE: " + Safe(answer.message) + "\r\n";
  text += "SET KVRESULT=" + word + "\r\n";
  if (!answer.return_drive.empty()) text += Safe(answer.return_drive) + "\r\n";
  text += std::string(exit_program) + " " + std::to_string(answer.status & 0xff) + "\r\n";
  // Reached only when called with ID: KVEXIT.COM above is the last word of
  // the answer itself, and SET leaves the errorlevel alone.
  text += ":ID\r\n";
  text += "SET KVANSWER=" + Safe(answer.request_id) + "\r\n";
  return text;
}

}  // namespace bridge
