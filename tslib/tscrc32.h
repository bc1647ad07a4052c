// CRC_32 of MPEG-2 PSI sections (ISO/IEC 13818-1 Annex A): polynomial
// 0x04C11DB7, initial value 0xFFFFFFFF, most significant bit first, no final
// inversion. A section run through it together with its own CRC field gives 0.
// Shared by the muxer (writes sections) and the parser (checks them).
#ifndef TSLIB_TSCRC32_H
#define TSLIB_TSCRC32_H

#include "baselib/ostypes.h"

extern const UInt32 g_au32TSCRC32Table[256];

// 0xFFFFFFFF for length 0.
UInt32 TSCalcCRC32(const UInt8* i_pData, UInt32 i_u32Len);

#endif
