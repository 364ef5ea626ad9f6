// Taking an upload off offer: the one way a damaged, infected or unchecked
// upload leaves the upload directory, into VirusDir or BadCrcDir.
#pragma once

#include <string>
#include <string_view>

namespace screening {

// Where the upload went.
struct Removal {
  enum class Kind {
    Moved,         // into the directory asked for, under its name (or path)
    Held,          // that failed; into BadCrcDir instead
    Renamed,       // both failed; renamed in the upload directory
    StillOnOffer,  // nothing worked; it stands where it was
  };
  Kind kind = Kind::StillOnOffer;
  std::string path;  // the upload's path now
};

// Takes UploadPath + UploadName out of the upload directory into dir (made
// when missing, kept with its contents when there), over a file of the same
// name there. It goes in under a temporary name first: by rename where dir is
// on the upload's file system (no space needed), else by copy; only then is
// an older file of its name replaced and the temporary name renamed, and
// only after that is a copied upload deleted. So no partial copy ever stands
// under the upload's name, and an older quarantined upload goes only for a
// whole new one. Logs nothing when that worked: the caller then says "moved
// to" and path.
//
// When it fails, the partial copy is removed and the upload is still taken
// off offer: into BadCrcDir when dir is another directory, or else renamed
// inside the upload directory to UploadName + ".HELD" (no DOS name, so T.A.G.
// can never list or send it). Each failure and the outcome are logged, and
// one error report (KELVORN.ERR and two short messages) says what happened.
Removal TakeUploadOffOffer(std::string_view dir);

// A move goes in under the first free name of UploadName's base with ".$Q",
// ".$Q1" ... ".$Q9"; when those are all taken, under a longer free one
// (".$Q10" ...), which the log says. None is ever a name that anything has:
// one that another run takes between the look and the move (the rename, or
// the create-new of a copy's file) is passed over for the next.
// The record of the run is told the temporary name before the upload goes
// there, and "" once the move is over (services/run_record.h).

// The outcome in words, for the texts that follow: "held in C:\BAD-CRC\X".
std::string RemovalText(const Removal& removal);

}  // namespace screening
