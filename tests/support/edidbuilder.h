// Builds EDID byte blocks for tests: a valid E-EDID 1.3 base block with no
// timings, to which a test adds what it checks, and an optional CEA-861
// extension. Bytes() fixes the checksums unless the test broke them on
// purpose with SetRaw after the fact.
#ifndef TESTS_SUPPORT_EDIDBUILDER_H
#define TESTS_SUPPORT_EDIDBUILDER_H

#include <cstring>
#include <string>
#include <vector>

#include "baselib/ostypes.h"

class CEdidBuilder
{
public:
    CEdidBuilder() : m_vecBase(128, 0)
    {
        static const UInt8 s_au8Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        memcpy(&m_vecBase[0], s_au8Header, 8);
        SetManufacturer("KIV");
        m_vecBase[10] = 0x34; // product 0x1234
        m_vecBase[11] = 0x12;
        m_vecBase[16] = 10; // week 10 of 2020
        m_vecBase[17] = 30;
        m_vecBase[18] = 1; // E-EDID 1.3
        m_vecBase[19] = 3;
        m_vecBase[20] = 0x80; // digital
        m_vecBase[21] = 52;   // 52 x 29 cm
        m_vecBase[22] = 29;
        m_vecBase[23] = 120; // gamma 2.2
        m_vecBase[24] = 0x0A;
        for (UInt32 i = 0; i < 8; ++i) { // all standard slots unused
            m_vecBase[38 + 2 * i] = 1;
            m_vecBase[39 + 2 * i] = 1;
        }
        for (UInt32 i = 0; i < 4; ++i) // dummy descriptors (tag 0x10)
            m_vecBase[54 + 18 * i + 3] = 0x10;
    }

    CEdidBuilder& SetManufacturer(const char* i_psz3)
    {
        UInt32 a = i_psz3[0] - 64, b = i_psz3[1] - 64, c = i_psz3[2] - 64;
        m_vecBase[8] = UInt8((a << 2) | (b >> 3));
        m_vecBase[9] = UInt8(((b & 7) << 5) | c);
        return *this;
    }
    CEdidBuilder& Set(UInt32 i_u32Offset, UInt8 i_u8Value)
    {
        m_vecBase[i_u32Offset] = i_u8Value;
        return *this;
    }
    CEdidBuilder& Standard(UInt32 i_u32Slot, UInt8 i_u8X, UInt8 i_u8Y)
    {
        m_vecBase[38 + 2 * i_u32Slot] = i_u8X;
        m_vecBase[39 + 2 * i_u32Slot] = i_u8Y;
        return *this;
    }
    // A detailed timing in descriptor slot 0..3 (i_pu8Dst: base block) or
    // anywhere of a block. Clock in units of 10 kHz.
    static void PutDetailed(UInt8* o_pu8D, UInt32 i_u32Clock10k, UInt32 i_u32HActive, UInt32 i_u32HBlank,
                            UInt32 i_u32VActive, UInt32 i_u32VBlank, UInt8 i_u8Flags = 0x1E)
    {
        memset(o_pu8D, 0, 18);
        o_pu8D[0] = UInt8(i_u32Clock10k & 0xFF);
        o_pu8D[1] = UInt8(i_u32Clock10k >> 8);
        o_pu8D[2] = UInt8(i_u32HActive & 0xFF);
        o_pu8D[3] = UInt8(i_u32HBlank & 0xFF);
        o_pu8D[4] = UInt8(((i_u32HActive >> 8) << 4) | ((i_u32HBlank >> 8) & 0x0F));
        o_pu8D[5] = UInt8(i_u32VActive & 0xFF);
        o_pu8D[6] = UInt8(i_u32VBlank & 0xFF);
        o_pu8D[7] = UInt8(((i_u32VActive >> 8) << 4) | ((i_u32VBlank >> 8) & 0x0F));
        // Porches and pulses that fit any blanking of at least 40 pixels / 10 lines.
        o_pu8D[8] = 8;     // h sync offset
        o_pu8D[9] = 16;    // h sync width
        o_pu8D[10] = 0x35; // v offset 3, v width 5
        o_pu8D[12] = 0x09; // 521 x 293 mm
        o_pu8D[13] = 0x25;
        o_pu8D[14] = 0x21;
        o_pu8D[17] = i_u8Flags;
    }
    CEdidBuilder& Detailed(UInt32 i_u32Slot, UInt32 i_u32Clock10k, UInt32 i_u32HActive, UInt32 i_u32HBlank,
                           UInt32 i_u32VActive, UInt32 i_u32VBlank, UInt8 i_u8Flags = 0x1E)
    {
        PutDetailed(&m_vecBase[54 + 18 * i_u32Slot], i_u32Clock10k, i_u32HActive, i_u32HBlank, i_u32VActive,
                    i_u32VBlank, i_u8Flags);
        return *this;
    }
    // A display descriptor with tag 0xFF/0xFE/0xFC and raw text bytes (up
    // to 13; the caller adds 0x0A if it wants one, the rest is 0x20 padding).
    CEdidBuilder& Text(UInt32 i_u32Slot, UInt8 i_u8Tag, const std::string& i_strBytes)
    {
        UInt8* pu8D = &m_vecBase[54 + 18 * i_u32Slot];
        memset(pu8D, 0, 18);
        pu8D[3] = i_u8Tag;
        for (UInt32 i = 0; i < 13; ++i)
            pu8D[5 + i] = i < i_strBytes.size() ? UInt8(i_strBytes[i]) : 0x20;
        return *this;
    }

    // CEA-861 extension: revision, byte 3 flags, data blocks (each given
    // whole, header byte included), then detailed timings.
    CEdidBuilder& Cea(UInt8 i_u8Revision, UInt8 i_u8Flags, const std::vector<std::vector<UInt8>>& i_vecBlocks)
    {
        m_vecExt.assign(128, 0);
        m_vecExt[0] = 2;
        m_vecExt[1] = i_u8Revision;
        m_vecExt[3] = i_u8Flags;
        UInt32 u32Off = 4;
        for (const std::vector<UInt8>& vecBlock : i_vecBlocks) {
            memcpy(&m_vecExt[u32Off], vecBlock.data(), vecBlock.size());
            u32Off += UInt32(vecBlock.size());
        }
        m_vecExt[2] = UInt8(u32Off);
        m_u32ExtDetailed = u32Off;
        m_vecBase[126] = 1;
        return *this;
    }
    CEdidBuilder& CeaDetailed(UInt32 i_u32Clock10k, UInt32 i_u32HActive, UInt32 i_u32HBlank, UInt32 i_u32VActive,
                              UInt32 i_u32VBlank)
    {
        PutDetailed(&m_vecExt[m_u32ExtDetailed], i_u32Clock10k, i_u32HActive, i_u32HBlank, i_u32VActive, i_u32VBlank);
        m_u32ExtDetailed += 18;
        return *this;
    }
    CEdidBuilder& SetExt(UInt32 i_u32Offset, UInt8 i_u8Value)
    {
        m_vecExt[i_u32Offset] = i_u8Value;
        return *this;
    }

    // 128 bytes, or 256 with the extension; checksums fixed.
    std::vector<UInt8> Bytes() const
    {
        // Sized once and copied (an insert here trips GCC 12's -Warray-bounds
        // when it is inlined).
        std::vector<UInt8> vecOut(m_vecBase.size() + m_vecExt.size());
        memcpy(vecOut.data(), m_vecBase.data(), m_vecBase.size());
        Fix(&vecOut[0]);
        if (!m_vecExt.empty()) {
            memcpy(vecOut.data() + m_vecBase.size(), m_vecExt.data(), m_vecExt.size());
            Fix(&vecOut[128]);
        }
        return vecOut;
    }

    static void Fix(UInt8* io_pu8Block)
    {
        UInt32 u32Sum = 0;
        for (UInt32 i = 0; i < 127; ++i)
            u32Sum += io_pu8Block[i];
        io_pu8Block[127] = UInt8((256 - (u32Sum & 0xFF)) & 0xFF);
    }

private:
    std::vector<UInt8> m_vecBase;
    std::vector<UInt8> m_vecExt;
    UInt32 m_u32ExtDetailed = 0;
};

#endif
