// The search for archives inside the upload, level by level.
#pragma once

namespace screening {

// When NestingSearch is set, extracts and scans the archives found in the
// work directory, pass by pass, as VirusScanStep does for the upload.
void NestedSearchStep();

}  // namespace screening
