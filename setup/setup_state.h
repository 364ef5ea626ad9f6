// The run-wide state of kelvcfg: where it started, the data file and its last
// record image, the settings the screens change, and what the line editor
// keeps from one field to the next.
#pragma once

#include <cstdint>
#include <string>

#include "common/config_record.h"
#include "platform/files.h"
#include "setup/settings.h"

namespace setup {

struct SetupState {
  // The current directory when kelvcfg started, with its drive. The data
  // file and the directory lists are there, and every step that changes
  // the current directory changes back to it.
  std::string StartDir;
  // The text attribute of every input field: magenta on black.
  uint8_t InputColor = 5;
  // The text attribute in force when kelvcfg started.
  uint8_t StartTextAttr = 0x07;
  // Set when OpenDataFile had to create KVORN695.DAT.
  bool FirstRun = false;
  // The line editor's mode, kept across fields for the whole run.
  bool InsertMode = false;

  // KVORN695.DAT, open from OpenDataFile until the menus are left.
  platform::RecordFile DataFile;
  // Record 0 as last read from or written to the data file: the bytes no
  // setting covers, and the fallback of the MAGIC number screen.
  common::ConfigRecord RecordImage;
  // The settings, changed by the screens and written only by SaveSettings.
  Settings Config;
  // From STATUS.DAT, shown by the menus and never saved.
  StatusValues Status;
};

extern SetupState State;

}  // namespace setup
