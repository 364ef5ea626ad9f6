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

// KVID.COM: writes the line "@SET KVID=hhhhhhhhhhhh" (CR LF) to standard
// output: the BIOS tick count (high word, low word) and the count of timer 0
// (1.19 MHz), in hex. KVBRIDGE.BAT writes it into a batch file and calls
// that, so each request carries an id that the node's earlier requests do
// not share (a batch file has no clock or random number of its own).
//
//   100 FA           cli
//   101 30 C0        xor  al,al
//   103 E6 43        out  43h,al        ; latch the count of timer 0
//   105 E4 40        in   al,40h
//   107 88 C4        mov  ah,al
//   109 E4 40        in   al,40h
//   10B FB           sti
//   10C 86 C4        xchg al,ah         ; ax = the count
//   10E 89 C5        mov  bp,ax
//   110 B8 40 00     mov  ax,40h
//   113 8E C0        mov  es,ax
//   115 26 8B 0E 6C 00 mov cx,es:[6Ch]  ; ticks since midnight, low word
//   11A 26 8B 16 6E 00 mov dx,es:[6Eh]  ; and high word
//   11F 0E 07        push cs / pop es
//   121 BF 6C 01     mov  di,16Ch       ; the digits of the line
//   124 FC           cld
//   125 89 D0 E8 1C 00  mov ax,dx / call hex4
//   12A 89 C8 E8 17 00  mov ax,cx / call hex4
//   12F 89 E8 E8 12 00  mov ax,bp / call hex4
//   134 B4 40        mov  ah,40h        ; write to standard output
//   136 BB 01 00     mov  bx,1
//   139 B9 18 00     mov  cx,24
//   13C BA 62 01     mov  dx,162h
//   13F CD 21        int  21h
//   141 B8 00 4C     mov  ax,4C00h
//   144 CD 21        int  21h
//   146 51     hex4: push cx            ; ax as four hex digits at es:di
//   147 89 C6        mov  si,ax
//   149 B3 04        mov  bl,4
//   14B B1 04        mov  cl,4
//   14D D3 C6  next: rol  si,cl
//   14F 89 F0        mov  ax,si
//   151 24 0F        and  al,0Fh
//   153 04 30        add  al,'0'
//   155 3C 39        cmp  al,'9'
//   157 76 02        jbe  store
//   159 04 07        add  al,7
//   15B AA    store: stosb
//   15C FE CB        dec  bl
//   15E 75 ED        jnz  next
//   160 59           pop  cx
//   161 C3           ret
//   162              "@SET KVID=000000000000", CR, LF
constexpr unsigned char kIdProgram[] = {
    0xFA, 0x30, 0xC0, 0xE6, 0x43, 0xE4, 0x40, 0x88, 0xC4, 0xE4, 0x40, 0xFB, 0x86, 0xC4, 0x89, 0xC5,
    0xB8, 0x40, 0x00, 0x8E, 0xC0, 0x26, 0x8B, 0x0E, 0x6C, 0x00, 0x26, 0x8B, 0x16, 0x6E, 0x00, 0x0E,
    0x07, 0xBF, 0x6C, 0x01, 0xFC, 0x89, 0xD0, 0xE8, 0x1C, 0x00, 0x89, 0xC8, 0xE8, 0x17, 0x00, 0x89,
    0xE8, 0xE8, 0x12, 0x00, 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x18, 0x00, 0xBA, 0x62, 0x01, 0xCD,
    0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0x51, 0x89, 0xC6, 0xB3, 0x04, 0xB1, 0x04, 0xD3, 0xC6, 0x89,
    0xF0, 0x24, 0x0F, 0x04, 0x30, 0x3C, 0x39, 0x76, 0x02, 0x04, 0x07, 0xAA, 0xFE, 0xCB, 0x75, 0xED,
    0x59, 0xC3, '@',  'S',  'E',  'T',  ' ',  'K',  'V',  'I',  'D',  '=',  '0',  '0',  '0',  '0',
    '0',  '0',  '0',  '0',  '0',  '0',  '0',  '0',  0x0D, 0x0A,
};

std::string_view Bytes(const unsigned char* bytes, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) {
    text->replace(at, from.size(), to);
  }
}

}  // namespace

bool IsDosNameCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  return std::string_view("!#$&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string_view ExitProgram() { return Bytes(kExitProgram, sizeof kExitProgram); }
std::string_view PauseProgram() { return Bytes(kPauseProgram, sizeof kPauseProgram); }
std::string_view IdProgram() { return Bytes(kIdProgram, sizeof kIdProgram); }

std::string BridgeBatch(std::string_view spool_dos, int only_node) {
  std::string text;
  // The template is kept with LF line ends; DOS wants CR LF.
  for (char c : Bytes(kBridgeBatchTemplate, kBridgeBatchTemplate_size)) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  // The root of a drive is "S:\", every other directory has no backslash
  // at its end: the batch file adds one before each name.
  std::string_view spool = spool_dos;
  if (spool.size() == 3 && spool[2] == '\\') spool.remove_suffix(1);
  ReplaceAll(&text, "{{NODE}}", only_node > 0 ? "SET KVNODE=" + std::to_string(only_node)
                                              : std::string("IF \"%KVNODE%\"==\"\" SET KVNODE=1"));
  ReplaceAll(&text, "{{SPOOL}}", spool);
  ReplaceAll(&text, "{{DRIVE}}", spool_dos.substr(0, 2));
  return text;
}

bool IsDosName(std::string_view name) {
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
  return true;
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
    if (!IsDosName(rest.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

std::string InstallDosSide(const SpoolDir& spool, std::string_view spool_dos, int only_node) {
  struct DosFile {
    const char* name;
    std::string bytes;
  };
  const DosFile files[] = {
      {"KVEXIT.COM", std::string(ExitProgram())},
      {"KVPAUSE.COM", std::string(PauseProgram())},
      {"KVID.COM", std::string(IdProgram())},
      {"KVBRIDGE.BAT", BridgeBatch(spool_dos, only_node)},
  };
  for (const DosFile& f : files) {
    std::string now;
    if (ReadSmallFile(spool, f.name, f.bytes.size(), &now).empty() && now == f.bytes) {
      continue;
    }
    const std::string name = f.name;
    std::string error =
        WriteFileAtomically(spool, name, name.substr(0, name.find('.')) + ".NEW", f.bytes);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace bridge
