// What the machine answers to the installation checks of the file-sharing
// extension and the multitaskers (KELVORN_SHARE, KELVORN_MULTITASKER).
#pragma once

#include <cstdint>

namespace platform {

// AL after INT 2Fh with AX = ax: 1000h answers FFh when SHARE is loaded
// (KELVORN_SHARE unset or anything but "0"); 1600h answers the Windows
// version (3 when KELVORN_MULTITASKER is "windows", any case, else 00h).
// Other functions answer 00h. Both settings are read at every call.
uint8_t Int2fAl(uint16_t ax);

// AL after the set-date call INT 21h AX = 2B01h with CX = cx and DX = dx:
// DESQview answers 00h to CX = 4445h, DX = 5351h (KELVORN_MULTITASKER
// "desqview"); DOS refuses the impossible date with FFh. This machine never
// sets its date, so every other call answers FFh too.
uint8_t SetDateAl(uint16_t cx, uint16_t dx);

}  // namespace platform
