// Loading KVORN695.DAT at start-up and the normalisation of its settings:
// the colour-code switch, the upper-cased paths and names, the default work
// directories and the GIF-to-JPEG converter.
#pragma once

#include <string>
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
// at most; sets GifToJpg when GifUtilityPath names 2JPG.EXE; resolves a
// relative ZipCommentProgram or GifUtilityPath against StartDir (FromStartDir).
// REQUIRES: the current directory is still the start directory.
void NormaliseConfiguration();

// path as a full DOS path when it is relative ("ZN.EXE", "UTILS\ZN.EXE",
// "\UTILS\ZN.EXE" on the start drive, "C:ZN.EXE"), taken from start_dir,
// so a program setting never depends on the directory a step left current.
// A full path ("C:\..."), a blank one, or one on an unmapped drive comes back
// as it is.
std::string FromStartDir(std::string_view path, std::string_view start_dir);

}  // namespace run
