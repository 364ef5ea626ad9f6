// KVORN695.DAT from kelvcfg's side: finding it (or the file of an older
// version, renamed), creating it with the new-file defaults, loading the
// settings from it and saving them into it, and refreshing the values that
// come from T.A.G.'s STATUS.DAT.
//
// Every operation works on State (setup_state.h). A failed close, rename,
// create, write or reopen of the data file ends the program through the I/O
// check: "Runtime error N" and exit code N.
#pragma once

#include <string>

#include "platform/files.h"

namespace setup {

// Opens StartDir's KVORN695.DAT for reading and writing; else the first of
// KVORN694.DAT down to KVORN690.DAT that opens, closed, renamed to
// KVORN695.DAT and opened again (a KVORN691.DAT or KVORN690.DAT holding no
// whole record is deleted instead, and the program ends with exit code 101);
// else creates KVORN695.DAT holding the new-file defaults and sets FirstRun.
void OpenDataFile();

// Record 0 into RecordImage and the settings (VersionText as kelvcfg's own),
// then ReadStatusDat. A file that holds no whole record goes through
// TakeShortDataFile, told on the screen.
void LoadSettings();

// For a KVORN695.DAT that holds no whole record, so that it is never written
// over unseen: its bytes are copied to KVORN695.BAK in StartDir (or the
// first free KVORN695.B01 to .B99; nothing for an empty file), the record
// image becomes the new-file defaults with every area the file holds whole
// taken over them, and the settings are taken from it. Said on standard
// error and, with tell_on_screen, on the screen with a pause for ENTER. No
// free backup name ends the program with exit code 1, a failed copy with
// its I/O error, in both cases before anything is written.
void TakeShortDataFile(bool tell_on_screen);

// The settings into RecordImage by the save rules, written as record 0; the
// records after it are left as they are.
void SaveSettings();

// Closes the data file.
void CloseDataFile();

// The DOS path of STATUS.DAT for the BbsPath held: BbsPath and
// "\Status.Dat", so an empty BbsPath names the root of the current drive.
std::string StatusDatPath();

// Opens STATUS.DAT for reading. Returns kOk or the DOS error of the open.
int OpenStatusDat(platform::RecordFile& f);

// Takes the values of STATUS.DAT's record 0 from f into the settings and
// Status, and closes f. A record that cannot be read changes nothing.
void TakeStatusDat(platform::RecordFile& f);

// Refreshes the values from STATUS.DAT; when it cannot be opened, asks for
// the BBS directory (AskBbsPath) until it opens or the SysOp gives up.
void ReadStatusDat();

}  // namespace setup
