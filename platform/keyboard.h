// The keyboard and the speaker. Keys come as the keyboard BIOS read
// (INT 16h function 00h) gives them: a 16-bit code, scan code in the high
// byte and character in the low byte (Enter 1C0Dh, Esc 011Bh, Up 4800h).
//
// They are decoded from the terminal in raw mode (its escape sequences,
// UTF-8 text turned into code page 437, a character it lacks as the code
// 0000h, a key without a character): the console's terminal, or standard
// input's. When standard input is no terminal, its bytes are the keys
// (code page 437), so that a script or test can type. Keys the 84-key BIOS does
// not know (F11, F12, Ctrl+Up, Alt+arrows and the like) give no code, as the
// BIOS read skips them. The speaker is the terminal's bell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Waits for a key and returns its code. The screen is drawn first. When the
// keyboard's input has ended (standard input at its end), no key can come:
// the program halts with exit code 255 rather than wait forever.
uint16_t ReadKey();

// True when a key is waiting (ReadKey would return at once). Never waits.
bool KeyPressed();

// The console's plain line read: typed characters (20h and above) are echoed
// at the cursor, Backspace takes back the last one, Enter ends the line with
// CR LF on the screen; other keys are ignored, and the line holds at most
// max_length characters (at most 255). Past a max_length below 255 a typed
// character beeps and is not taken, so the line is what stands on the
// screen. Returns the line without its end. Input that ends after part of a
// line returns that part; input that has ended halts as ReadKey.
std::string ReadLineEcho(std::size_t max_length = 255);

// The speaker's beep: the terminal bell (nothing without a console).
void Beep();
// A tone of hz for ms milliseconds: the bell, then the wait (clock.h Delay).
void SpeakerTone(int hz, int ms);
// How often the speaker sounded since the program started.
int BeepCount();

// How long the rest of an escape sequence may take to arrive before ESC
// counts as the Esc key by itself.
inline constexpr int kEscapeWaitMs = 100;

// Decoding state that carries over from one piece of input to the next.
struct KeyDecoder {
  bool utf8 = false;     // text is UTF-8 (a terminal), else code page 437
  bool after_cr = false;  // the last byte was CR: a following LF is its pair
};

// Decodes whole keys from the front of bytes, appending their codes to keys,
// and returns how many bytes it used. With complete false an escape sequence
// or UTF-8 character cut off at the end is left unused (more may follow);
// with complete true it is decoded as it stands (ESC alone is the Esc key).
// Sequences that give no key are used up without a code.
size_t DecodeKeyBytes(KeyDecoder& decoder, std::string_view bytes, bool complete,
                      std::vector<uint16_t>* keys);

// All the keys in bytes, taken as complete input.
std::vector<uint16_t> DecodeKeys(std::string_view bytes, bool utf8 = false);

// Says that the terminal left raw mode (a child program was handed it): an
// LF that comes next is the Enter of the terminal's line mode, a key of its
// own, not the pair of a CR that was typed before.
void KeyboardLeftRawMode();

// Test hook: read keys from fd (not owned) instead of the console or
// standard input, decoding as a terminal when utf8; -1 goes back to the
// normal input. Forgets keys and bytes not yet read.
void SetKeyboardInputForTest(int fd, bool utf8);

}  // namespace platform
