#include "platform/machine_checks.h"

#include <stdlib.h>

#include "gtest/gtest.h"

namespace platform {
namespace {

void Set(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

TEST(MachineChecksTest, AnswersFromTheSettings) {
  struct Case {
    const char* share;
    const char* multitasker;
    uint8_t share_al, windows_al, desqview_al;
  } cases[] = {
      {nullptr, nullptr, 0xFF, 0x00, 0xFF},
      {"1", "none", 0xFF, 0x00, 0xFF},
      {"0", "none", 0x00, 0x00, 0xFF},
      {"0", "windows", 0x00, 0x03, 0xFF},
      {"1", "Windows", 0xFF, 0x03, 0xFF},
      {"1", "desqview", 0xFF, 0x00, 0x00},
      {nullptr, "DESQVIEW", 0xFF, 0x00, 0x00},
      {"0", "os/2", 0x00, 0x00, 0xFF},
  };
  for (const Case& k : cases) {
    Set("KELVORN_SHARE", k.share);
    Set("KELVORN_MULTITASKER", k.multitasker);
    std::string what = std::string(k.share ? k.share : "unset") + "/" +
                       (k.multitasker ? k.multitasker : "unset");
    EXPECT_EQ(Int2fAl(0x1000), k.share_al) << what;
    EXPECT_EQ(Int2fAl(0x1600), k.windows_al) << what;
    EXPECT_EQ(SetDateAl(0x4445, 0x5351), k.desqview_al) << what;
  }
}

TEST(MachineChecksTest, OtherCallsGetTheMachinesOwnAnswers) {
  setenv("KELVORN_MULTITASKER", "desqview", 1);
  EXPECT_EQ(SetDateAl(1992, 0x0305), 0xFF);  // the date is never set
  EXPECT_EQ(SetDateAl(0x4445, 0x0000), 0xFF);
  EXPECT_EQ(Int2fAl(0x4300), 0x00);
}

}  // namespace
}  // namespace platform
