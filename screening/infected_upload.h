// What an infected upload costs, and the texts a caller is shown about a
// screened upload: the SysOp's caller text files, the bulletin of virus uploaders and the uploader's
// lowered security levels in T.A.G.'s USER.LST.
#pragma once

#include <string_view>

namespace screening {

// Sends the caller StartDir\<base_name>.CLR when the terminal answers the
// ANSI probe, else .MSG, byte for byte up to its end or its first 1A hex
// mark, then two empty lines. Nothing at all without carrier or file.
void SendCallerFile(std::string_view base_name);

// The consequences for the caller and the uploader: the YESVIRI text, then
// AddToVirusBulletin when UseVirusBulletin is on, then LowerUploaderSecurity
// when ChangeSecurity is on.
void InfectedUploadConsequences();

// Appends the uploader's 21-line entry to VirusBulletinFile (made with its
// three header lines when missing) when the uploader's record is below
// ExemptSl. The record is the uploader's only when it is record UserNumber
// and its number field says so; otherwise no entry is written and the log
// says why. A USER.LST that cannot be opened is reported and sets
// RunExitCode. Leaves the current directory in StartDir after an entry.
void AddToVirusBulletin();

// Sets SL and DSL of the uploader's USER.LST record to VirusSl and VirusDsl
// (low bytes) when it is below ExemptSl, writing back all 585 bytes with
// every other byte as read. Only the record read at position UserNumber is
// ever written, and only when its number field is UserNumber, so no other
// user's record can be overwritten. A USER.LST that cannot be opened is
// reported and sets RunExitCode.
void LowerUploaderSecurity();

}  // namespace screening
