// The SysOp's log (normally T.A.G.'s SYSOP.LOG) with its colour codes, and
// the copy of every log line in a user's message file.
#pragma once

#include <string>
#include <string_view>

namespace services {

// Log colour code n (0 to 9): the byte 03 hex and the digit, or empty when
// colour codes are switched off.
const std::string& ColorCode(int n);

// Empties all ten colour codes for the rest of the run when UseColorCodes is
// "N" (capital only); any other value keeps them.
void ApplyColorCodeSwitch();

// Appends text (cut to 255 characters) as one line to LogFileName, whole or
// not at all. RunExitCode becomes the status of the write: 0 when it worked.
// A log that cannot be opened loses the line silently and RunExitCode stays;
// one that cannot be written is reported in two short messages and an error
// report. With LogToUserMsg the line is also copied by MirrorToUserMsg.
void LogLine(std::string_view text);

// Appends text as one line to GfilesPath + LogUserMsgFile, made when
// missing. A file that can be neither opened nor made loses the copy
// silently; a failed write sets RunExitCode and is reported.
void MirrorToUserMsg(std::string_view text);

// Opens the log for a line written piece by piece with LogWrite and ended by
// CloseLog; such a line is not mirrored and leaves RunExitCode alone. A log
// that cannot be opened is reported (code 2) and the pieces are dropped.
// REQUIRES: no LogLine until CloseLog.
void OpenLogForAppend();
void LogWrite(std::string_view text);
void LogWriteLn(std::string_view text);
// Closes the log opened by OpenLogForAppend; the status is not examined.
void CloseLog();

// True when a file of the name LogFileName is there, hidden and system ones
// included: making it anew would empty the SysOp's log.
bool LogExists();

}  // namespace services
