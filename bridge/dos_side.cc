#include "bridge/dos_side.h"

#include <cctype>
#include <cstddef>

#include "bridge/spool.h"

namespace bridge {

// bridge/dos/KVBRIDGE.BAT, carried in the program by the build.
extern const unsigned char kBridgeBatchTemplate[];
extern const std::size_t kBridgeBatchTemplate_size;

namespace {

// KVEXIT.COM: the decimal number at the start of the command tail (blanks
// and tabs before it skipped), taken modulo 256, as the exit code; 255 when
// the tail holds no digit.
//
//   100 BE 81 00     mov  si,81h        ; the command tail, ended by CR
//   103 31 DB        xor  bx,bx         ; bl = value, bh = digits seen
//   105 AC        skip: lodsb
//   106 3C 20        cmp  al,' '
//   108 74 FB        je   skip
//   10A 3C 09        cmp  al,9
//   10C 74 F7        je   skip
//   10E 2C 30   digit: sub  al,'0'
//   110 3C 09        cmp  al,9
//   112 77 0F        ja   done          ; not a digit (the CR too)
//   114 B7 01        mov  bh,1
//   116 88 C1        mov  cl,al
//   118 B0 0A        mov  al,10
//   11A F6 E3        mul  bl            ; al = value * 10 (low byte)
//   11C 00 C8        add  al,cl
//   11E 88 C3        mov  bl,al
//   120 AC           lodsb
//   121 EB EB        jmp  digit
//   123 88 D8   done: mov  al,bl
//   125 84 FF        test bh,bh
//   127 75 02        jnz  leave
//   129 B0 FF        mov  al,255
//   12B B4 4C  leave: mov  ah,4Ch       ; end the program with code al
//   12D CD 21        int  21h
constexpr unsigned char kExitProgram[] = {
    0xBE, 0x81, 0x00, 0x31, 0xDB, 0xAC, 0x3C, 0x20, 0x74, 0xFB, 0x3C, 0x09, 0x74, 0xF7, 0x2C, 0x30,
    0x3C, 0x09, 0x77, 0x0F, 0xB7, 0x01, 0x88, 0xC1, 0xB0, 0x0A, 0xF6, 0xE3, 0x00, 0xC8, 0x88, 0xC3,
    0xAC, 0xEB, 0xEB, 0x88, 0xD8, 0x84, 0xFF, 0x75, 0x02, 0xB0, 0xFF, 0xB4, 0x4C, 0xCD, 0x21,
};

// KVPAUSE.COM: waits until the BIOS tick count at 0040:006C has moved on by
// five (18.2 ticks a second), halting the processor until each interrupt;
// exit code 0. The count's wrap at midnight ends a wait early, which is
// harmless in a wait loop.
//
//   100 B8 40 00     mov  ax,40h
//   103 8E C0        mov  es,ax
//   105 26 8B 1E 6C 00 mov bx,es:[6Ch] ; the count at the start
//   10A FB     wait: sti
//   10B F4           hlt                ; until the next interrupt
//   10C 26 A1 6C 00  mov  ax,es:[6Ch]
//   110 29 D8        sub  ax,bx
//   112 3D 05 00     cmp  ax,5
//   115 72 F3        jb   wait
//   117 B8 00 4C     mov  ax,4C00h
//   11A CD 21        int  21h
constexpr unsigned char kPauseProgram[] = {
    0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x1E, 0x6C, 0x00, 0xFB, 0xF4, 0x26, 0xA1,
    0x6C, 0x00, 0x29, 0xD8, 0x3D, 0x05, 0x00, 0x72, 0xF3, 0xB8, 0x00, 0x4C, 0xCD, 0x21,
};

std::string_view Bytes(const unsigned char* bytes, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) {
    text->replace(at, from.size(), to);
  }
}

bool IsDosNameCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  return std::string_view("!#$&'()-@^_`{}~").find(c) != std::string_view::npos;
}

}  // namespace

std::string_view ExitProgram() { return Bytes(kExitProgram, sizeof kExitProgram); }
std::string_view PauseProgram() { return Bytes(kPauseProgram, sizeof kPauseProgram); }

std::string BridgeBatch(std::string_view spool_dos) {
  std::string text;
  // The template is kept with LF line ends; DOS wants CR LF.
  for (char c : Bytes(kBridgeBatchTemplate, kBridgeBatchTemplate_size)) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  ReplaceAll(&text, "{{SPOOL}}", spool_dos);
  ReplaceAll(&text, "{{DRIVE}}", spool_dos.substr(0, 2));
  return text;
}

bool IsDosSpoolPath(std::string_view spool_dos) {
  if (spool_dos.size() < 3 || !std::isupper(static_cast<unsigned char>(spool_dos[0])) ||
      spool_dos[1] != ':' || spool_dos[2] != '\\') {
    return false;
  }
  std::string_view rest = spool_dos.substr(3);
  if (rest.empty()) return true;  // the root of the drive
  while (true) {
    std::size_t end = rest.find('\\');
    std::string_view name = rest.substr(0, end);
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string_view::npos && extension.empty())) {
      return false;
    }
    for (std::string_view part : {base, extension}) {
      for (char c : part) {
        if (!IsDosNameCharacter(c)) return false;
      }
    }
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

std::string InstallDosSide(const std::string& spool_host, std::string_view spool_dos) {
  struct DosFile {
    const char* name;
    std::string bytes;
  };
  const DosFile files[] = {
      {"KVEXIT.COM", std::string(ExitProgram())},
      {"KVPAUSE.COM", std::string(PauseProgram())},
      {"KVBRIDGE.BAT", BridgeBatch(spool_dos)},
  };
  for (const DosFile& f : files) {
    std::string now;
    if (ReadSmallFile(spool_host + "/" + f.name, f.bytes.size(), &now).empty() && now == f.bytes) {
      continue;
    }
    const std::string name = f.name;
    std::string error =
        WriteFileAtomically(spool_host, name, name.substr(0, name.find('.')) + ".NEW", f.bytes);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace bridge
