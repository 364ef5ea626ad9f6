// The local status screen while a run works: the step labels of the activity
// list, the live facts about the upload and the caller, the message line at
// the bottom, the text cursor shape, and the banner sent to the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

// Redraws every live field (the mode field, the upload's name and size in
// bytes, the BBS name, upload directory, speed, uploader, SL/DSL, multitasker
// text and the free space of the upload's drive; an upload directory that
// cannot be entered gives the free space of the drive its path names, and
// the current directory is as before) and clears the message line,
// leaving the cursor at column 4 of row 22 in white on black, so the next
// message lands there. ActivityRow above 18 starts again at 4. The first
// refresh that finds a caller's carrier gone empties the serial rings and
// leaves the modem off hook (speaker off); later refreshes only show it.
void RefreshStatus();

// Writes text at the cursor in the message line, as more of the current
// message; MessageLineLn also ends the line. Call RefreshStatus first to
// start a new message.
void MessageLine(std::string_view text);

// Makes RefreshStatus and MessageLine the message display of the services
// (services/display.h), for the messages they show themselves.
void InstallMessageDisplay();
void MessageLineLn(std::string_view text);

// How a step's label is drawn: blinking while the step runs; as done or as
// failed when it ends, which also moves ActivityRow on to the next row.
enum class StepState { Running, Done, Failed };

// Draws a step's label (its first 25 characters) at column 4 of ActivityRow,
// on blue: blinking yellow while running, light grey when done, red when
// failed. The label is written over what was there, never cleared first.
// ActivityRow above 18 starts again at 4 first, so no label lands below the
// list. The cursor and the text colours stay as they were.
void StepLabel(std::string_view label, StepState state);

// The cursor shapes: hidden (start line 14, end line 0) while the run works,
// the usual underline (6, 7) when it ends.
void HideCursor();
void NormalCursor();

// Sends the program's banner to the caller, one SendLine a line.
void SendBanner();

// Test hook: a new run's screen state (carrier not yet found lost).
void ResetStatusScreenForTest();

// Test hook: while record is set, every RefreshStatus first appends the
// message line's text to it (trailing blanks dropped; a blank line adds
// nothing), so a test sees each message a step showed. nullptr stops it.
void RecordMessagesForTest(std::vector<std::string>* record);

}  // namespace console
