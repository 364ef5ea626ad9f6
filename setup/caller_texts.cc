/*
 * Gives StartDir the caller texts it lacks. The source directory is looked up once; when there is
 * none, a single message stands for all six texts and nothing is copied. After that each text is
 * handled alone, so a failure with one is reported and the loop goes on to the next.
 */
#include "setup/caller_texts.h"

#include <iostream>
#include <string>

#include "common/text.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/installed_texts.h"
#include "setup/setup_state.h"

namespace setup {

void CopyCallerTexts() {
  static constexpr const char* kTexts[] = {"YESVIRI.CLR", "YESVIRI.MSG", "NOVIRI.CLR",
                                           "NOVIRI.MSG",  "BAD-CRC.CLR", "BAD-CRC.MSG"};
  const std::string from = platform::InstalledTextsDir();
  if (from.empty()) {
    std::cerr << "kelvcfg: the caller texts (YESVIRI, NOVIRI, BAD-CRC) are not installed "
                 "(set KELVORN_TEXTS to their directory): callers get no text until they are in "
              << State.StartDir << "\n";
    return;
  }
  for (const char* name : kTexts) {
    const std::string to = common::JoinPath(State.StartDir, name);
    uint8_t attr = 0;
    // Only the status counts, not the attributes, so a directory of this name also blocks the
    // copy.
    if (platform::GetFileAttr(to, &attr) == platform::kOk) continue;  // the SysOp's own
    const int status = platform::CopyHostFileToNew(from + "/" + name, to);
    if (status == platform::kFileNotFound) {
      std::cerr << "kelvcfg: caller text " << name << " is not installed in " << from << "\n";
    } else if (status != platform::kOk) {
      std::cerr << "kelvcfg: caller text " << name << " could not be copied to " << to
                << ": DOS error " << status << "\n";
    }
  }
}

}  // namespace setup
