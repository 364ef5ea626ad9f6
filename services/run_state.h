// The run values of kvorn695: everything one run knows, in one place, under
// the names the rest of the program uses. The settings of KVORN695.DAT are run
// values too, so the run state extends the decoded configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/config_record.h"

namespace services {

// What CheckUpload finds the upload to be.
enum class FileKind { Archive, GifPicture, Other };

struct RunState : common::Config {
  RunState();

  // The command line, each parameter kept to 255 characters.
  std::string TransferSpeed;  // 1: "0" for a SysOp logged on locally
  std::string PortText;       // 2: the serial port, as given
  std::string UserNumber;     // 3: the uploader's number, as given
  std::string UploadPath;     // 4: ends in a backslash
  std::string UploadName;     // 5
  std::string DirFileText;    // 6: the DIR file, with its prefix character

  // Set at start-up.
  std::string StartDir;           // the directory the run started in, 128
  std::string UploadNameAtStart;  // parameter 5 before upper-casing, 12
  std::string DirFilePath;        // 255
  int16_t PortNumber = 0;
  bool GifToJpg = false;
  bool KeepGoing = true;
  int16_t RunExitCode = 0;
  bool VirusFound = false;

  // From T.A.G.'s files.
  std::string SecondDataPath;
  std::string UserFilePath;
  std::string UploaderHandle = "UnKnown User";
  uint8_t UploaderSl = 0;
  uint8_t UploaderDsl = 0;

  // The last outside program run.
  int16_t ProgramDosError = 0;
  int16_t ProgramExitKind = 0;
  int16_t ProgramExitCode = 0;
  std::string ProgramNote;  // its last word on its work, "" when none

  // Why the upload was not checked completely ("" while it is being, or
  // was, checked whole), and the status that tells it; the first cause is
  // kept. FinishRun then holds the upload for the SysOp.
  std::string NotScanned;
  int16_t NotScannedCode = 0;

  // The name the upload's DIR entry carries now ("" until the entry is
  // first rewritten), so that a later update finds it after a rename.
  std::string DirEntryName;

  // What the machine answered at start-up.
  bool ShareInstalled = false;
  std::string MultitaskerText;

  FileKind UploadKind = FileKind::Other;
  std::string UploadDescription;

  // The status screen's next label row (4, 6, ... 18).
  int16_t ActivityRow = 4;
  // The console's text attribute when the run began, put back at the end.
  uint8_t StartTextAttr = 0x07;

  // The caller's colour sequences: all empty unless the caller's terminal
  // answered the ANSI probe.
  std::array<std::string, 19> AnsiColours;

  // The log's colour codes ^C0 to ^C9: 03 hex and the digit, or all empty.
  std::array<std::string, 10> LogColorCodes;
};

// The run's state. Start-up fills it; every step reads and changes it.
extern RunState State;

}  // namespace services
