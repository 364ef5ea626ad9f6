#include "platform/keyboard.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/screen.h"

namespace platform {
namespace {

using Keys = std::vector<uint16_t>;

struct KeyCase {
  const char* bytes;
  Keys keys;
};

void ExpectKeys(const KeyCase* cases, size_t count, bool utf8) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(DecodeKeys(cases[i].bytes, utf8), cases[i].keys) << "bytes: " << ::testing::PrintToString(std::string(cases[i].bytes));
  }
}

TEST(DecodeKeys, MainKeysWithTheirScanCodes) {
  const KeyCase cases[] = {
      {"a", {0x1E61}}, {"A", {0x1E41}}, {"z", {0x2C7A}}, {"q", {0x1071}}, {"m", {0x326D}},
      {"1", {0x0231}}, {"0", {0x0B30}}, {"!", {0x0221}}, {"@", {0x0340}}, {")", {0x0B29}},
      {"-", {0x0C2D}}, {"_", {0x0C5F}}, {"=", {0x0D3D}}, {"+", {0x0D2B}}, {"[", {0x1A5B}},
      {"}", {0x1B7D}}, {";", {0x273B}}, {"\"", {0x2822}}, {"`", {0x2960}}, {"\\", {0x2B5C}},
      {",", {0x332C}}, {">", {0x343E}}, {"/", {0x352F}}, {"?", {0x353F}}, {" ", {0x3920}},
      {"Hi", {0x2348, 0x1769}},
  };
  ExpectKeys(cases, std::size(cases), false);
}

TEST(DecodeKeys, EditingAndControlKeys) {
  const KeyCase cases[] = {
      {"\r", {0x1C0D}},          // Enter
      {"\n", {0x1C0D}},          // Enter from a file
      {"\r\n", {0x1C0D}},        // one line end, one Enter
      {"\r\r", {0x1C0D, 0x1C0D}},
      {"\n\n", {0x1C0D, 0x1C0D}},
      {"\x7f", {0x0E08}},        // Backspace as terminals send it
      {"\b", {0x0E08}},
      {"\t", {0x0F09}},
      {"\x01", {0x1E01}},        // Ctrl+A
      {"\x03", {0x2E03}},        // Ctrl+C
      {"\x1a", {0x2C1A}},        // Ctrl+Z
      {"\x1c", {0x2B1C}},        // Ctrl+Backslash
  };
  ExpectKeys(cases, std::size(cases), false);
  EXPECT_EQ(DecodeKeys(std::string("\0", 1)), Keys{0x0300});  // Ctrl+@
}

TEST(DecodeKeys, EscapeSequences) {
  const KeyCase cases[] = {
      {"\x1b", {0x011B}},  // Esc alone
      {"\x1b\x1b", {0x011B, 0x011B}},
      {"\x1b[A", {0x4800}},  {"\x1b[B", {0x5000}},  {"\x1b[D", {0x4B00}},
      {"\x1b[C", {0x4D00}},  {"\x1bOA", {0x4800}},  {"\x1bOD", {0x4B00}},
      {"\x1b[H", {0x4700}},  {"\x1b[F", {0x4F00}},  {"\x1bOH", {0x4700}},
      {"\x1bOF", {0x4F00}},  {"\x1b[1~", {0x4700}}, {"\x1b[7~", {0x4700}},
      {"\x1b[4~", {0x4F00}}, {"\x1b[8~", {0x4F00}}, {"\x1b[5~", {0x4900}},
      {"\x1b[6~", {0x5100}}, {"\x1b[2~", {0x5200}}, {"\x1b[3~", {0x5300}},
      {"\x1bOP", {0x3B00}},  {"\x1bOQ", {0x3C00}},  {"\x1bOR", {0x3D00}},
      {"\x1bOS", {0x3E00}},  {"\x1b[11~", {0x3B00}}, {"\x1b[15~", {0x3F00}},
      {"\x1b[17~", {0x4000}}, {"\x1b[21~", {0x4400}}, {"\x1b[[A", {0x3B00}},
      {"\x1b[[E", {0x3F00}},
      {"\x1b[Z", {0x0F00}},  // Shift+Tab
      // With modifiers (1 + Shift 1, Alt 2, Ctrl 4).
      {"\x1b[1;5D", {0x7300}},  // Ctrl+Left
      {"\x1b[1;5C", {0x7400}},  // Ctrl+Right
      {"\x1b[1;5H", {0x7700}},  // Ctrl+Home
      {"\x1b[1;5F", {0x7500}},  // Ctrl+End
      {"\x1b[5;5~", {0x8400}},  // Ctrl+PgUp
      {"\x1b[6;5~", {0x7600}},  // Ctrl+PgDn
      {"\x1b[1;2A", {0x4800}},  // Shift+Up is Up
      {"\x1b[1;2P", {0x5400}},  // Shift+F1
      {"\x1b[15;5~", {0x6200}},  // Ctrl+F5
      {"\x1b[21;3~", {0x7100}},  // Alt+F10
      {"\x1b[17;2~", {0x5900}},  // Shift+F6
      // Keys the 84-key BIOS read gives no code for.
      {"\x1b[23~", {}}, {"\x1b[24~", {}},      // F11, F12
      {"\x1b[1;5A", {}}, {"\x1b[1;3B", {}},    // Ctrl+Up, Alt+Down
      {"\x1b[3;5~", {}},                       // Ctrl+Del
      // Reports and private sequences are no keys.
      {"\x1b[24;80R", {}}, {"\x1b[?1;2c", {}}, {"\x1b[200~", {}},
      // Keypad in application mode.
      {"\x1bOM", {0x1C0D}}, {"\x1bOk", {0x4E2B}}, {"\x1bOm", {0x4A2D}}, {"\x1bOw", {0x4737}},
      // What follows a sequence is a key of its own.
      {"\x1b[Ax", {0x4800, 0x2D78}},
  };
  ExpectKeys(cases, std::size(cases), false);
}

TEST(DecodeKeys, AltCombinations) {
  const KeyCase cases[] = {
      {"\x1b" "a", {0x1E00}}, {"\x1b" "X", {0x2D00}}, {"\x1b" "1", {0x7800}},
      {"\x1b" "9", {0x8000}}, {"\x1b" "0", {0x8100}}, {"\x1b-", {0x8200}},
      {"\x1b=", {0x8300}},    {"\x1b ", {0x3920}},
      {"\x1bO", {0x1800}},    // Alt+O, cut off from any sequence
      {"\x1b.", {}},          // no 84-key code
      {"\x1b\x7f", {}},       // Alt+Backspace: enhanced keyboards only
      {"\x1b\x01", {0x011B, 0x1E01}},  // Esc, then Ctrl+A
      {"\x1b[", {0x011B, 0x1A5B}},     // cut off: Esc and the bracket
  };
  ExpectKeys(cases, std::size(cases), false);
}

TEST(DecodeKeys, CodePage437Characters) {
  // Bytes from a file or pipe are code page 437 as they stand.
  EXPECT_EQ(DecodeKeys("\x82\xb1"), (Keys{0x0082, 0x00B1}));
  // A terminal sends UTF-8.
  const KeyCase cases[] = {
      {"\xC3\xA9", {0x0082}},          // é
      {"\xE2\x96\x91", {0x00B0}},      // light shade
      {"\xCE\xB1x", {0x00E0, 0x2D78}},  // alpha
      {"\xE2\x82\xAC", {0x0000}},      // the euro: not in the code page, a key without a character
      {"\xA9", {}},                    // a stray continuation byte
      {"\xC3", {}},                    // cut off at the end
      {"\xC3" "a", {0x1E61}},          // broken: the lead byte is dropped
  };
  ExpectKeys(cases, std::size(cases), true);
}

TEST(DecodeKeyBytes, LeavesACutOffSequenceForLater) {
  KeyDecoder decoder;
  Keys keys;
  EXPECT_EQ(DecodeKeyBytes(decoder, "a\x1b[1;", false, &keys), 1u);
  EXPECT_EQ(keys, Keys{0x1E61});
  EXPECT_EQ(DecodeKeyBytes(decoder, "\x1b[1;5C", false, &keys), 6u);
  EXPECT_EQ(keys, (Keys{0x1E61, 0x7400}));
  EXPECT_EQ(DecodeKeyBytes(decoder, "\x1b", false, &keys), 0u);
  EXPECT_EQ(DecodeKeyBytes(decoder, "\x1bO", false, &keys), 0u);
  EXPECT_EQ(DecodeKeyBytes(decoder, "\x1b", true, &keys), 1u);
  EXPECT_EQ(keys.back(), 0x011B);

  // The CR of a CR LF pair can end one piece and its LF start the next.
  keys.clear();
  EXPECT_EQ(DecodeKeyBytes(decoder, "x\r", false, &keys), 2u);
  EXPECT_EQ(DecodeKeyBytes(decoder, "\ny", false, &keys), 2u);
  EXPECT_EQ(keys, (Keys{0x2D78, 0x1C0D, 0x1579}));

  decoder.utf8 = true;
  keys.clear();
  EXPECT_EQ(DecodeKeyBytes(decoder, "\xE2\x96", false, &keys), 0u);
  EXPECT_TRUE(keys.empty());
}

// Keys typed into a pipe, as a test or a script types them.
class PipeKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    SetKeyboardInputForTest(fds_[0], false);
    ResetScreenForTest();
  }
  void TearDown() override {
    SetKeyboardInputForTest(-1, false);
    CloseWriter();
    close(fds_[0]);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipeKeyboard, ReadKeyGivesTheTypedKeysInOrder) {
  EXPECT_FALSE(KeyPressed());
  Type("y\x1b[A\r");
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x1579);
  EXPECT_EQ(ReadKey(), 0x4800);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x1C0D);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(PipeKeyboard, LoneEscapeAfterTheWait) {
  Type("\x1b");
  EXPECT_TRUE(KeyPressed());  // a key is on its way, whatever it turns out to be
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kEscapeWaitMs / 2));
}

TEST_F(PipeKeyboard, SequenceArrivingInPiecesIsOneKey) {
  Type("\x1b[");
  std::thread rest([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Type("6~");
  });
  EXPECT_EQ(ReadKey(), 0x5100);
  rest.join();
}

TEST_F(PipeKeyboard, EscapeAtTheEndOfInputIsEsc) {
  Type("\x1b");
  CloseWriter();
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(PipeKeyboard, ReadKeyHaltsWhenInputHasEnded) {
  CloseWriter();
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(255), "Keyboard input ended");
}

TEST_F(PipeKeyboard, ReadLineEchoesAndTakesBackspace) {
  GotoXY(5, 3);
  Type("ab\x7f" "c\x1b[D\x01\xe9!\r" "next\n");
  EXPECT_EQ(ReadLineEcho(), "ac\xe9!");
  EXPECT_EQ(RowText(3).substr(4, 6), "ac\xe9!  ");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(ReadLineEcho(), "next");
  EXPECT_EQ(WhereY(), 5);
}

TEST_F(PipeKeyboard, ReadLineKeeps255Characters) {
  Type(std::string(300, 'x') + "\r");
  EXPECT_EQ(ReadLineEcho(), std::string(255, 'x'));
}

TEST_F(PipeKeyboard, ReadLineAtTheEndOfInput) {
  Type("part");
  CloseWriter();
  EXPECT_EQ(ReadLineEcho(), "part");
  EXPECT_EXIT(ReadLineEcho(), ::testing::ExitedWithCode(255), "Keyboard input ended");
}

TEST_F(PipeKeyboard, BackspaceOnAnEmptyLineDoesNothing) {
  GotoXY(10, 2);
  ConsoleWrite("> ");
  Type("\x7f\x7fok\r");
  EXPECT_EQ(ReadLineEcho(), "ok");
  EXPECT_EQ(RowText(2).substr(9, 4), "> ok");
}

TEST(Speaker, BeepsAreCounted) {
  const int before = BeepCount();
  Beep();
  SpeakerTone(450, 15);
  EXPECT_EQ(BeepCount(), before + 2);
}

}  // namespace
}  // namespace platform
