/*
 * Passes message text to one installed function pointer, and drops it while that is null.
 */
#include "services/display.h"

namespace services {

namespace {
MessageDisplay installed = nullptr;
}  // namespace

void SetMessageDisplay(MessageDisplay display) { installed = display; }

void ShowMessage(std::string_view text) {
  if (installed != nullptr) installed(text);
}

}  // namespace services
