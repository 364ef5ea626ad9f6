// Start-up's reading of T.A.G.'s files: the directories from STATUS.DAT and
// the uploader's record in USER.LST.
#pragma once

#include <string>

namespace run {

// Reads STATUS.DAT in BbsPath (GfilesPath, UserFilePath, SecondDataPath) and
// the uploader's USER.LST record (UploaderHandle, UploaderSl, UploaderDsl).
// A STATUS.DAT that is missing, cannot be opened or holds no record, and a
// user file that cannot be opened, end the program with an error report and
// the error as exit code. A user number that is no number, lies outside the
// file or names a record of another number leaves the uploader unknown.
void ReadBbsFiles();

}  // namespace run
