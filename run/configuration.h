// Loading KVORN695.DAT at start-up and the normalisation of its settings:
// the colour-code switch, the upper-cased paths and names, the default work
// directories and the GIF-to-JPEG converter.
#pragma once

#include <string_view>

namespace run {

// The value of WorkDir1 or WorkDir2 (after upper-casing) that asks for the
// default work directory below the upload directory.
inline constexpr std::string_view kDefaultWorkDir = "KELVORN_DEFAULT_WORK_DIRECTORY";

// Reads record 0 of KVORN695.DAT in StartDir into the run state's settings.
// Ends the program on failure with an error report: a missing file (the
// missing-configuration notice, exit code the DOS error of the search), a
// file that cannot be opened, or one that holds no whole record (exit code
// the I/O error).
void LoadConfiguration();

// After the command line is stored: ApplyColorCodeSwitch; upper-cases
// WorkDir1, BbsPath, WorkDir2, UploadName, UploadPath, LogFileName,
// ConvertFormat, ZipCommentProgram, GifUtilityPath, ArjCommentFile and the
// DIR file text; replaces a work directory holding kDefaultWorkDir by
// UploadPath + "$VSCAN$" (WorkDir1) or + "$CVT$" (WorkDir2), 128 characters
// at most; sets GifToJpg when GifUtilityPath names 2JPG.EXE.
void NormaliseConfiguration();

}  // namespace run
