// Bounded big-endian reader over one packet, adaptation field, PES header or
// section. Every read checks the end first: a read past it returns 0, reads
// nothing and marks the reader overrun, so a malformed packet can never make
// the parser touch bytes outside the structure it is decoding.
#ifndef TSLIB_TSBYTEREADER_H
#define TSLIB_TSBYTEREADER_H

#include <cstring>

#include "baselib/ostypes.h"

class CTSByteReader
{
public:
    CTSByteReader() : m_pBegin(nullptr), m_pCur(nullptr), m_pEnd(nullptr), m_bOverrun(false) {}
    CTSByteReader(const UInt8* i_pData, UInt32 i_u32Length)
        : m_pBegin(i_pData), m_pCur(i_pData), m_pEnd(i_pData + i_u32Length), m_bOverrun(false)
    {
    }

    UInt8 Read8() { return static_cast<UInt8>(ReadN(1)); }
    UInt16 Read16() { return static_cast<UInt16>(ReadN(2)); }
    UInt32 Read24() { return static_cast<UInt32>(ReadN(3)); }
    UInt32 Read32() { return static_cast<UInt32>(ReadN(4)); }

    // 1 to 8 bytes as one big-endian value; any other count gives 0.
    UInt64 ReadN(UInt32 i_u32Count)
    {
        const UInt8* pStart = m_pCur;
        if (i_u32Count == 0 || i_u32Count > 8 || !Take(i_u32Count))
            return 0;
        UInt64 u64Value = 0;
        for (UInt32 i = 0; i < i_u32Count; ++i)
            u64Value = (u64Value << 8) | pStart[i];
        return u64Value;
    }

    bool Skip(UInt32 i_u32Count) { return Take(i_u32Count); }

    bool Copy(UInt8* o_pDst, UInt32 i_u32Count)
    {
        const UInt8* pStart = m_pCur;
        if (!Take(i_u32Count))
            return false;
        if (i_u32Count != 0)
            memcpy(o_pDst, pStart, i_u32Count);
        return true;
    }

    // A reader over the next i_u32Count bytes; this reader moves past them.
    CTSByteReader Sub(UInt32 i_u32Count)
    {
        const UInt8* pStart = m_pCur;
        if (!Take(i_u32Count))
            return CTSByteReader(pStart, 0).MarkOverrun();
        return CTSByteReader(pStart, i_u32Count);
    }

    const UInt8* Cur() const { return m_pCur; }
    UInt32 Left() const { return static_cast<UInt32>(m_pEnd - m_pCur); }
    UInt32 Used() const { return static_cast<UInt32>(m_pCur - m_pBegin); }
    bool Overrun() const { return m_bOverrun; }

private:
    bool Take(UInt32 i_u32Count)
    {
        if (m_bOverrun || i_u32Count > Left()) {
            m_bOverrun = true;
            m_pCur = m_pEnd;
            return false;
        }
        m_pCur += i_u32Count;
        return true;
    }
    CTSByteReader& MarkOverrun()
    {
        m_bOverrun = true;
        return *this;
    }

    const UInt8* m_pBegin;
    const UInt8* m_pCur;
    const UInt8* m_pEnd;
    bool m_bOverrun;
};

#endif
