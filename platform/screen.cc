#include "platform/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/renderer.h"

namespace platform {

namespace {

constexpr uint8_t kStartAttr = 0x07;

struct Screen {
  bool ready = false;
  bool torn_down = false;
  uint8_t video[kVideoBytes];
  int x = 1, y = 1;
  uint8_t attr = kStartAttr;
  bool direct_video = true;
  int cursor_start = 6, cursor_end = 7;
  std::string dump_path;
};

Screen& TheScreen() {
  static Screen* screen = new Screen;  // outlives every exit path
  return *screen;
}

void BlankCells(uint8_t* from, int cells, uint8_t attr) {
  for (int i = 0; i < cells; ++i) {
    from[i * 2] = ' ';
    from[i * 2 + 1] = attr;
  }
}

void StartState(Screen& s) {
  BlankCells(s.video, kScreenColumns * kScreenRows, kStartAttr);
  s.x = s.y = 1;
  s.attr = kStartAttr;
  s.direct_video = true;
  s.cursor_start = 6;
  s.cursor_end = 7;
  s.torn_down = false;
  const char* dump = std::getenv("KELVORN_SCREEN_DUMP");
  s.dump_path = dump != nullptr ? dump : "";
}

// A debugging and test aid: a frame that cannot be written is skipped.
void AppendDumpFrame(const Screen& s) {
  if (s.dump_path.empty()) return;
  int fd = open(s.dump_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < sizeof s.video) {
    ssize_t n = write(fd, s.video + done, sizeof s.video - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

ScreenSnapshot Snapshot(const Screen& s) {
  ScreenSnapshot snap;
  snap.columns = kScreenColumns;
  snap.rows = kScreenRows;
  snap.cells = s.video;
  snap.cursor_x = s.x;
  snap.cursor_y = s.y;
  snap.cursor_start = s.cursor_start;
  snap.cursor_end = s.cursor_end;
  return snap;
}

void Teardown() {
  Screen& s = TheScreen();
  if (!s.ready || s.torn_down) return;
  s.torn_down = true;
  AppendDumpFrame(s);
  DrawOnConsole(Snapshot(s));
  CloseConsole(s.x, s.y);
}

// The screen starts at its first use: that is when the console is opened and
// the teardown (last frame, terminal back) is put in place. The teardown also
// runs at a normal return from main, which passes no halt.
Screen& Ready() {
  Screen& s = TheScreen();
  if (!s.ready) {
    s.ready = true;
    StartState(s);
    OpenConsole();
    AddMachineTeardown(Teardown);
    std::atexit(Teardown);
  }
  return s;
}

void Show(const Screen& s) {
  if (!s.torn_down && ConsoleActive()) DrawOnConsole(Snapshot(s));
}

void ScrollUp(Screen& s) {
  const int row_bytes = kScreenColumns * 2;
  std::memmove(s.video, s.video + row_bytes, kVideoBytes - row_bytes);
  BlankCells(s.video + kVideoBytes - row_bytes, kScreenColumns, s.attr);
}

void LineFeed(Screen& s) {
  if (s.y < kScreenRows) {
    ++s.y;
  } else {
    ScrollUp(s);
  }
}

bool OnScreen(int x, int y) {
  return x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows;
}

uint8_t* Cell(Screen& s, int x, int y) {
  return s.video + ((y - 1) * kScreenColumns + (x - 1)) * 2;
}

}  // namespace

uint8_t* VideoMemory() { return Ready().video; }

void FlushScreen() { Show(Ready()); }

void ClrScr() {
  Screen& s = Ready();
  AppendDumpFrame(s);
  BlankCells(s.video, kScreenColumns * kScreenRows, s.attr);
  s.x = s.y = 1;
  Show(s);
}

void GotoXY(int x, int y) {
  Screen& s = Ready();
  if (!OnScreen(x, y)) return;
  s.x = x;
  s.y = y;
  Show(s);
}

int WhereX() { return Ready().x; }
int WhereY() { return Ready().y; }

void TextColor(int color) {
  Screen& s = Ready();
  s.attr = static_cast<uint8_t>((s.attr & 0x70) | (color & 0x8F));
}

void TextBackground(int color) {
  Screen& s = Ready();
  s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((color & 0x07) << 4));
}

uint8_t TextAttr() { return Ready().attr; }
void SetTextAttr(uint8_t attr) { Ready().attr = attr; }

void ConsoleWrite(std::string_view text) {
  Screen& s = Ready();
  for (char c : text) {
    const uint8_t ch = static_cast<uint8_t>(c);
    switch (ch) {
      case '\r':
        s.x = 1;
        break;
      case '\n':
        LineFeed(s);
        break;
      case '\b':
        if (s.x > 1) --s.x;
        break;
      case '\a':
        Beep();
        break;
      default: {
        uint8_t* cell = Cell(s, s.x, s.y);
        cell[0] = ch;
        cell[1] = s.attr;
        if (++s.x > kScreenColumns) {
          s.x = 1;
          LineFeed(s);
        }
      }
    }
  }
  Show(s);
}

void ConsoleWriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(line);
}

void SetDirectVideo(bool on) { Ready().direct_video = on; }
bool DirectVideo() { return Ready().direct_video; }

void SetCursorShape(int start, int end) {
  Screen& s = Ready();
  s.cursor_start = start;
  s.cursor_end = end;
  Show(s);
}

void GetCursorShape(int* start, int* end) {
  const Screen& s = Ready();
  *start = s.cursor_start;
  *end = s.cursor_end;
}

int VideoMode() { return 3; }

void WriteAt(int x, int y, std::string_view text, uint8_t attr) {
  Screen& s = Ready();
  if (!OnScreen(x, y)) return;
  size_t cell = static_cast<size_t>((y - 1) * kScreenColumns + (x - 1));
  for (char c : text) {
    if (cell >= static_cast<size_t>(kScreenColumns * kScreenRows)) break;
    s.video[cell * 2] = static_cast<uint8_t>(c);
    s.video[cell * 2 + 1] = attr;
    ++cell;
  }
  Show(s);
}

VideoImage SaveVideo() {
  VideoImage image;
  std::memcpy(image.data(), Ready().video, kVideoBytes);
  return image;
}

void RestoreVideo(const VideoImage& image) {
  Screen& s = Ready();
  std::memcpy(s.video, image.data(), kVideoBytes);
  Show(s);
}

std::string RowText(int y) {
  Screen& s = Ready();
  if (!OnScreen(1, y)) return "";
  std::string row(kScreenColumns, ' ');
  for (int x = 1; x <= kScreenColumns; ++x) row[x - 1] = static_cast<char>(Cell(s, x, y)[0]);
  return row;
}

uint8_t CellChar(int x, int y) {
  Screen& s = Ready();
  return OnScreen(x, y) ? Cell(s, x, y)[0] : 0;
}

uint8_t CellAttr(int x, int y) {
  Screen& s = Ready();
  return OnScreen(x, y) ? Cell(s, x, y)[1] : 0;
}

void ResetScreenForTest() {
  Screen& s = Ready();
  SetConsoleForTest(-1);
  StartState(s);
}

void ScreenTeardownForTest() {
  Ready();
  Teardown();
}

}  // namespace platform
