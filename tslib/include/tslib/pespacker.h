// Wraps the frames of one elementary stream into PES packets and keeps them,
// oldest first, until the caller takes them.
#ifndef TSLIB_PESPACKER_H
#define TSLIB_PESPACKER_H

#include <vector>

#include "tslib/tstypes.h"

class CTSBufferPool;
class CTSMuxer;

class CPESPacker
{
public:
    CPESPacker();
    ~CPESPacker();
    CPESPacker(const CPESPacker&) = delete;
    CPESPacker& operator=(const CPESPacker&) = delete;

    UInt32 SetPesInfo(const T_PesSetInfo* i_pSetInfo, UInt32 i_u32PackerParam);
    UInt32 InputPayload(const T_PayloadInfo* i_tPayloadInfo);
    // Moves the oldest packet into the caller's record; its buffer then
    // belongs to the caller until ReleasePesInfo.
    UInt32 GetPesInfo(T_PesInfo* o_pPesInfo);
    void ReleasePesInfo(T_PesInfo* i_pPesInfo);

private:
    // Writes the PES header into o_pHeader (room for 19 bytes); returns its length.
    UInt32 PackPesHeader(const T_PayloadInfo* i_tPayloadInfo, UInt8* o_pHeader, UInt32* o_pu32HeaderLen) const;

    // The muxer that created the packer takes its PES buffers by reference.
    friend class CTSMuxer;

    T_PesSetInfo m_tNowPesSetInfo;
    UInt32 m_u32PackerParam;
    // The packed records, oldest first: a ring that grows only to the most
    // records ever waiting at once.
    std::vector<T_PesInfo> m_vecRing;
    UInt32 m_u32Head;
    UInt32 m_u32Count;
    // Where the PES buffers come from; null (plain heap) when it could not be made.
    CTSBufferPool* m_pPool;
};

#endif
