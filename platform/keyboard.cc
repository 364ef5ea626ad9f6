#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/renderer.h"
#include "platform/screen.h"

namespace platform {

namespace {

// Scan codes of the main keys by the ASCII character they give (shifted or
// not); 0 for none.
uint8_t ScanOf(uint8_t c) {
  static constexpr uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x02 + (c - '1'));
  switch (c) {
    case '0': case ')': return 0x0B;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case ' ': return 0x39;
    default: return 0;
  }
}

constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kBackspace = 0x0E08;

// A control byte (00h-1Fh, 7Fh) as the key that gives it. Backspace comes
// as DEL or BS from terminals, Enter as CR (LF from a file).
uint16_t ControlKey(uint8_t c) {
  switch (c) {
    case 0x00: return 0x0300;
    case 0x08: case 0x7F: return kBackspace;
    case 0x09: return 0x0F09;
    case 0x0A: case 0x0D: return kEnter;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: return static_cast<uint16_t>(ScanOf(static_cast<uint8_t>('a' + c - 1)) << 8 | c);
  }
}

// Alt with a main key (ESC and the character, as terminals send it); 0 for
// the combinations the 84-key BIOS has no code for.
uint16_t AltKey(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<uint16_t>(ScanOf(c) << 8);
  if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + (c - '1')) << 8);
  switch (c) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    default: return 0;
  }
}

// The codes of a cursor or function key alone and with Shift, Ctrl, Alt;
// 0 where the 84-key BIOS gives none.
struct SpecialKey {
  uint16_t plain, shift, ctrl, alt;
};

constexpr SpecialKey kUp{0x4800, 0x4800, 0, 0};
constexpr SpecialKey kDown{0x5000, 0x5000, 0, 0};
constexpr SpecialKey kRight{0x4D00, 0x4D00, 0x7400, 0};
constexpr SpecialKey kLeft{0x4B00, 0x4B00, 0x7300, 0};
constexpr SpecialKey kHome{0x4700, 0x4700, 0x7700, 0};
constexpr SpecialKey kEnd{0x4F00, 0x4F00, 0x7500, 0};
constexpr SpecialKey kPgUp{0x4900, 0x4900, 0x8400, 0};
constexpr SpecialKey kPgDn{0x5100, 0x5100, 0x7600, 0};
constexpr SpecialKey kIns{0x5200, 0x5200, 0, 0};
constexpr SpecialKey kDel{0x5300, 0x5300, 0, 0};
constexpr SpecialKey kNone{0, 0, 0, 0};

SpecialKey FunctionKey(int n) {  // F1..F10
  if (n < 1 || n > 10) return kNone;
  const uint16_t i = static_cast<uint16_t>(n - 1);
  return {static_cast<uint16_t>((0x3B + i) << 8), static_cast<uint16_t>((0x54 + i) << 8),
          static_cast<uint16_t>((0x5E + i) << 8), static_cast<uint16_t>((0x68 + i) << 8)};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
uint16_t WithModifier(const SpecialKey& key, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 2) return key.alt;
  if (bits & 4) return key.ctrl;
  if (bits & 1) return key.shift;
  return key.plain;
}

SpecialKey LetterFinal(uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return kNone;
  }
}

SpecialKey TildeKey(int number) {
  switch (number) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(number - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(number - 11);
    default: return kNone;  // F11, F12 and beyond
  }
}

// The key of a complete control sequence ESC [ params final; 0 for none.
uint16_t CsiKey(std::string_view params, uint8_t final) {
  int values[2] = {0, 0};
  int count = 0;
  bool digits = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (count < 2 && values[count] < 1000) values[count] = values[count] * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      ++count;
      digits = false;
    } else {
      return 0;  // private or unknown parameters: no key
    }
  }
  if (digits || count > 0) ++count;
  if (final == '~') return count >= 1 ? WithModifier(TildeKey(values[0]), values[1]) : 0;
  if (final == 'Z') return 0x0F00;  // Shift+Tab
  // A modified key is "1;m"; any other first number is a report, not a key.
  if (count >= 2 && values[0] != 1) return 0;
  const int modifier = count >= 2 ? values[1] : (count == 1 ? values[0] : 1);
  return WithModifier(LetterFinal(final), modifier);
}

// The key of ESC O final (the application cursor and keypad mode).
uint16_t Ss3Key(uint8_t final, int modifier) {
  static constexpr char kKeypad[] = "*+,-./0123456789";
  static constexpr uint16_t kKeypadCodes[] = {0x372A, 0x4E2B, 0x332C, 0x4A2D, 0x532E, 0x352F,
                                              0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35,
                                              0x4D36, 0x4737, 0x4838, 0x4939};
  if (final == 'M') return kEnter;
  if (final >= 'j' && final <= 'y') {
    const char ch = static_cast<char>(final - 'j' + '*');
    for (size_t i = 0; kKeypad[i] != '\0'; ++i) {
      if (kKeypad[i] == ch) return kKeypadCodes[i];
    }
    return 0;
  }
  return WithModifier(LetterFinal(final), modifier);
}

// Decodes what follows an ESC at the front of b. Returns the bytes used, or 0
// when the sequence is cut off and more may follow.
size_t DecodeEscape(std::string_view b, bool complete, std::vector<uint16_t>* keys) {
  // Cut off with nothing more to come: the ESC was the Esc key by itself.
  auto lone_esc = [&]() -> size_t {
    if (!complete) return 0;
    keys->push_back(kEsc);
    return 1;
  };
  if (b.size() < 2) return lone_esc();
  const uint8_t c1 = static_cast<uint8_t>(b[1]);
  if (c1 == '[') {
    if (b.size() < 3) return lone_esc();
    if (b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
      if (b.size() < 4) return lone_esc();
      const uint8_t f = static_cast<uint8_t>(b[3]);
      if (f >= 'A' && f <= 'E') keys->push_back(FunctionKey(f - 'A' + 1).plain);
      return 4;
    }
    size_t i = 2;
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    const size_t params_end = i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i == b.size()) return lone_esc();
    const uint8_t final = static_cast<uint8_t>(b[i]);
    if (final < 0x40 || final > 0x7E) {  // not a control sequence after all
      keys->push_back(kEsc);
      return 1;
    }
    const uint16_t key =
        params_end == i ? CsiKey(b.substr(2, params_end - 2), final) : 0;
    if (key != 0) keys->push_back(key);
    return i + 1;
  }
  if (c1 == 'O') {
    size_t i = 2;
    int modifier = 1;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') modifier = b[i++] - '0';
    if (i == b.size()) {
      if (!complete) return 0;
      keys->push_back(AltKey('O'));
      return 2;
    }
    const uint16_t key = Ss3Key(static_cast<uint8_t>(b[i]), modifier);
    if (key != 0) keys->push_back(key);
    return i + 1;
  }
  if (c1 >= 0x20 && c1 < 0x7F) {  // Alt and a main key
    const uint16_t key = AltKey(c1);
    if (key != 0) keys->push_back(key);
    return 2;
  }
  if (c1 == 0x7F || c1 == 0x08 || c1 == 0x0D || c1 == 0x09) return 2;  // enhanced-only Alt keys
  keys->push_back(kEsc);  // Esc, and the next byte is a key of its own
  return 1;
}

size_t DecodeUtf8(std::string_view b, bool complete, std::vector<uint16_t>* keys) {
  const uint8_t lead = static_cast<uint8_t>(b[0]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) return 1;  // a stray continuation byte: no key
  char32_t ch = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if (i >= b.size()) return complete ? b.size() : 0;
    const uint8_t next = static_cast<uint8_t>(b[i]);
    if ((next & 0xC0) != 0x80) return i;  // broken: drop what came so far
    ch = ch << 6 | (next & 0x3F);
  }
  // A character code page 437 lacks is a key without a character, which
  // the field refuses with its beep, as it refuses other such keys.
  const int cp = UnicodeToCp437(ch);
  keys->push_back(cp > 0 ? static_cast<uint16_t>(cp) : uint16_t{0});
  return length;
}

size_t DecodeOne(KeyDecoder& d, std::string_view b, bool complete, std::vector<uint16_t>* keys) {
  const uint8_t c = static_cast<uint8_t>(b[0]);
  const bool after_cr = d.after_cr;
  d.after_cr = c == '\r';
  if (c == 0x1B) return DecodeEscape(b, complete, keys);
  if (c == '\n') {
    if (!after_cr) keys->push_back(kEnter);
    return 1;
  }
  if (c < 0x20 || c == 0x7F) {
    keys->push_back(ControlKey(c));
    return 1;
  }
  if (c < 0x80) {
    keys->push_back(static_cast<uint16_t>(ScanOf(c) << 8 | c));
    return 1;
  }
  if (!d.utf8) {  // a code page 437 character typed as it stands (Alt+digits)
    keys->push_back(c);
    return 1;
  }
  return DecodeUtf8(b, complete, keys);
}

struct Keyboard {
  bool test_input = false;
  int test_fd = -1;
  bool test_utf8 = false;
  KeyDecoder decoder;
  std::string pending;  // bytes read, not yet decoded
  std::deque<uint16_t> keys;
  bool ended = false;
  int beeps = 0;
};

Keyboard& TheKeyboard() {
  static Keyboard* keyboard = new Keyboard;
  return *keyboard;
}

int InputFd(Keyboard& k) {
  if (k.test_input) {
    k.decoder.utf8 = k.test_utf8;
    return k.test_fd;
  }
  bool utf8 = false;
  const int fd = KeyboardInputFd(&utf8);
  EnsureKeyboardRaw();
  k.decoder.utf8 = utf8;
  return fd;
}

// Waits up to timeout_ms (-1: for ever) for input and reads what came.
// Returns true when bytes came; end of input sets ended.
bool ReadMore(Keyboard& k, int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return false;
  if (ready == 0) return false;
  char buf[512];
  ssize_t n = ready < 0 ? -1 : read(fd, buf, sizeof buf);
  if (n > 0) {
    k.pending.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  k.ended = true;
  return false;
}

void DecodePending(Keyboard& k, bool complete) {
  std::vector<uint16_t> keys;
  const size_t used = DecodeKeyBytes(k.decoder, k.pending, complete, &keys);
  k.pending.erase(0, used);
  k.keys.insert(k.keys.end(), keys.begin(), keys.end());
}

// The next key, or false when the input has ended without one.
bool NextKey(uint16_t* key) {
  FlushScreen();
  Keyboard& k = TheKeyboard();
  const int fd = InputFd(k);
  for (;;) {
    DecodePending(k, false);
    if (!k.keys.empty()) {
      // Keys wait while the terminal is too small to show what they do.
      WaitForRoomyConsole();
      *key = k.keys.front();
      k.keys.pop_front();
      return true;
    }
    if (!k.pending.empty()) {
      // An unfinished sequence: the rest of it has kEscapeWaitMs to come.
      if (!k.ended && ReadMore(k, fd, kEscapeWaitMs)) continue;
      DecodePending(k, true);
      continue;
    }
    if (k.ended) return false;
    FlushScreen();  // a resize that woke the wait is drawn at once
    ReadMore(k, fd, -1);
  }
}

[[noreturn]] void InputEnded() {
  std::fputs("Keyboard input ended\n", stderr);
  Halt(255);
}

}  // namespace

size_t DecodeKeyBytes(KeyDecoder& decoder, std::string_view bytes, bool complete,
                      std::vector<uint16_t>* keys) {
  size_t used = 0;
  while (used < bytes.size()) {
    const size_t n = DecodeOne(decoder, bytes.substr(used), complete, keys);
    if (n == 0) break;
    used += n;
  }
  return used;
}

std::vector<uint16_t> DecodeKeys(std::string_view bytes, bool utf8) {
  KeyDecoder decoder;
  decoder.utf8 = utf8;
  std::vector<uint16_t> keys;
  DecodeKeyBytes(decoder, bytes, true, &keys);
  return keys;
}

uint16_t ReadKey() {
  uint16_t key = 0;
  if (!NextKey(&key)) InputEnded();
  return key;
}

bool KeyPressed() {
  FlushScreen();
  Keyboard& k = TheKeyboard();
  const int fd = InputFd(k);
  if (!k.ended) ReadMore(k, fd, 0);
  DecodePending(k, false);
  if (!k.keys.empty()) return true;
  if (k.pending.empty()) return false;
  // An unfinished sequence: a key when it ends here.
  KeyDecoder probe = k.decoder;
  std::vector<uint16_t> keys;
  DecodeKeyBytes(probe, k.pending, true, &keys);
  return !keys.empty();
}

std::string ReadLineEcho(std::size_t max_length) {
  if (max_length > 255) max_length = 255;
  std::string line;
  for (;;) {
    uint16_t key = 0;
    if (!NextKey(&key)) {
      if (line.empty()) InputEnded();
      ConsoleWrite("\r\n");
      return line;
    }
    const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    if (ch == '\r') {
      ConsoleWrite("\r\n");
      return line;
    }
    if (ch == '\b') {
      if (!line.empty()) {
        line.pop_back();
        ConsoleWrite("\b \b");
      }
    } else if (ch >= 0x20 && line.size() < max_length) {
      line += static_cast<char>(ch);
      ConsoleWrite(std::string_view(&line.back(), 1));
    } else if (ch >= 0x20 && max_length < 255) {
      Beep();
    }
  }
}

void Beep() {
  ++TheKeyboard().beeps;
  RingConsoleBell();
}

void SpeakerTone(int /*hz*/, int ms) {
  Beep();
  Delay(ms);
}

int BeepCount() { return TheKeyboard().beeps; }

void KeyboardLeftRawMode() { TheKeyboard().decoder.after_cr = false; }

void SetKeyboardInputForTest(int fd, bool utf8) {
  Keyboard& k = TheKeyboard();
  k.test_input = fd >= 0;
  k.test_fd = fd;
  k.test_utf8 = utf8;
  k.decoder = KeyDecoder{};
  k.pending.clear();
  k.keys.clear();
  k.ended = false;
}

}  // namespace platform
