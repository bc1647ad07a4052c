// Wraps the frames of one elementary stream into PES packets and keeps them,
// oldest first, until the caller takes them.
#ifndef TSLIB_PESPACKER_H
#define TSLIB_PESPACKER_H

#include <deque>

#include "tstypes.h"

class CPESPacker {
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

    T_PesSetInfo m_tNowPesSetInfo;
    UInt32 m_u32PackerParam;
    std::deque<T_PesInfo> m_deqPes;
};

#endif
