// The last step of start-up: the log made when missing, and the run's
// opening lines in it.
#pragma once

namespace run {

// Makes the log with its four header lines when LogFileName is missing, then
// logs the run's opening lines (the dashed separator, the date and time, the
// uploader, the upload). A log that cannot be made is reported once and the
// run goes on with its lines lost.
void WriteOpeningLines();

}  // namespace run
