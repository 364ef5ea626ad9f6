// The run values of kvorn695: everything one run knows, in one place, under
// the names the rest of the program uses. The settings of KVORN695.DAT are run
// values too, so the run state extends the decoded configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/config_record.h"

namespace services {

// What CheckUpload finds the upload to be.
enum class FileKind { Archive, GifPicture, Other };

// Who may change what. The parameters are fixed once start-up has stored
// them; the settings (the common::Config base) are fixed once
// LoadConfiguration has normalised them, except that two steps complete a
// setting for their own use: GifStep adds " -o" to GifUtilitySwitches and
// ArjCommentStep puts the upload directory before a drive-less
// ArjCommentFile. Everything else is the run's progress, each member with the
// steps that write it.
//
// State kept outside RunState, each in the module that owns it: the log
// opened by OpenLogForAppend (services/log.cc), the fast-output switch saved
// by MuteFastOutput (services/programs.cc), the installed message display
// (services/display.cc), the carrier-lost notice (console/status_screen.cc),
// the serial driver and its rings (console/serial_port.cc), and the machine's
// own state in platform/ (drives and current directories, file mode, screen,
// keyboard, serial hardware, exit handlers).
struct RunState : common::Config {
  RunState();

  // Parameters: the command line, each kept to 255 characters, and what
  // start-up derives from it. Written by StartUp only.
  std::string TransferSpeed;      // 1: "0" for a SysOp logged on locally
  std::string PortText;           // 2: the serial port, as given
  std::string UserNumber;         // 3: the uploader's number, as given
  std::string UploadPath;         // 4: ends in a backslash
  std::string DirFileText;        // 6: the DIR file, with its prefix character
  std::string StartDir;           // the directory the run started in, 128
  std::string UploadNameAtStart;  // parameter 5 before upper-casing, 12
  std::string DirFilePath;        // 255
  int16_t PortNumber = 0;
  bool GifToJpg = false;          // LoadConfiguration: the GIF utility makes JPEGs
  uint8_t StartTextAttr = 0x07;   // the console's attribute, put back at the end

  // From T.A.G.'s files and the machine, at start-up (ReadBbsFiles,
  // DetectShare, DetectMultitasker).
  std::string SecondDataPath;
  std::string UserFilePath;
  std::string UploaderHandle = "UnKnown User";
  uint8_t UploaderSl = 0;
  uint8_t UploaderDsl = 0;
  bool ShareInstalled = false;
  std::string MultitaskerText;

  // Progress.
  // Parameter 5, upper-cased by StartUp; renamed by ConvertStep and by
  // GifStep's JPEG conversion.
  std::string UploadName;
  // Cleared by every step that fails (RunProgram for a program not found,
  // the CRC test, the scans, the nested search, the DIR steps, conversion).
  bool KeepGoing = true;
  // The last status recorded: every log write (0 when it worked), the error
  // reports, the steps' failures and kvorn695's own codes (exit_codes.h).
  int16_t RunExitCode = 0;
  // Set by VirusScanStep and NestedSearchStep; the finish then restarts.
  bool VirusFound = false;
  // What the scanner named the virus it found ("" when it named none); the
  // upload ledger keeps it.
  std::string VirusName;
  // The last outside program run: RunProgram, and the steps that exec
  // themselves (scanner, ZIP comment program, GIF utility).
  int16_t ProgramDosError = 0;
  int16_t ProgramExitKind = 0;
  int16_t ProgramExitCode = 0;
  std::string ProgramNote;  // its last word on its work, "" when none
  // Why the upload was not checked completely, and the status that tells it
  // ("" and 0 while nothing stopped its checks short); the first cause is
  // kept. Set by NoteNotScanned (the CRC test, the extraction into WorkDir1,
  // the scans, the nested search); the finish then holds the upload.
  std::string NotScanned;
  int16_t NotScannedCode = 0;
  // The name the upload's DIR entry carries now, "" until UpdateDirEntry
  // first rewrites it (the conversion and the JPEG conversion do at once),
  // so that a later update finds it under its new name.
  std::string DirEntryName;
  // The work directories CreateDir could not empty (they hold what no run of
  // this upload put there), which RemoveDir then leaves as they are.
  std::vector<std::string> WorkDirsLeftAlone;
  // Set by CheckUpload.
  FileKind UploadKind = FileKind::Other;
  // Set by ReadDirEntry.
  std::string UploadDescription;
  // The status screen's next label row (4, 6, ... 18): StartUp, StepLabel.
  int16_t ActivityRow = 4;
  // The caller's colour sequences: all empty unless the caller's terminal
  // answered the ANSI probe (DetectAnsi).
  std::array<std::string, 19> AnsiColours;
  // The log's colour codes ^C0 to ^C9: 03 hex and the digit, or all empty
  // (ApplyColorCodeSwitch, at start-up).
  std::array<std::string, 10> LogColorCodes;
};

// The run's state. Start-up fills it; every step reads and changes it.
extern RunState State;

}  // namespace services
