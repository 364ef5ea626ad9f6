// For end-to-end tests that run kvorn695 with the real stand-ins: where the
// stand-ins are (as a DOS directory for DOS_PATH), the signatures that
// detect the EICAR test file, and that file.
#pragma once

#include <string>
#include <string_view>

#include "tests/kvorn_child.h"

namespace kelvorn_test {

inline bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

inline const std::string kDosbin = OnStandInDrive(KELVORN_BUILD_DIR "/dosbin");
inline const std::string kSignatures = KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb";

// The EICAR anti-virus test file, which the test signatures detect.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

}  // namespace kelvorn_test
