// The media stand-in's state dump (CMediaPlatform::DumpState) as a process
// publishes it in the shared board file, so that simctl (another process)
// can show it: region "media.state" of MEDIA_STATE_SIZE bytes, a
// T_MediaStateHeader and then u32Length bytes of text (cut to fit). The
// newest publisher wins. Writers and readers hold the board lock.
#ifndef PLATFORM_MEDIA_MEDIASTATEREGION_H
#define PLATFORM_MEDIA_MEDIASTATEREGION_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "boardfile.h"

#define MEDIA_STATE_REGION "media.state"

struct T_MediaStateHeader {
    uint64_t u64Sequence; // publications so far (0: none yet)
    int32_t s32Pid;       // the publishing process
    uint32_t u32Length;   // bytes of text after the header
};

enum : uint32_t { MEDIA_STATE_SIZE = 256u << 10 };

inline void WriteMediaState(CBoardFile& io_objBoard, const std::string& i_strText, int32_t i_s32Pid)
{
    CBoardLockGuard objGuard(io_objBoard);
    uint8_t* pRegion = io_objBoard.Region(MEDIA_STATE_REGION, MEDIA_STATE_SIZE);
    if (pRegion == nullptr)
        return;
    T_MediaStateHeader stHeader;
    memcpy(&stHeader, pRegion, sizeof(stHeader));
    ++stHeader.u64Sequence;
    stHeader.s32Pid = i_s32Pid;
    stHeader.u32Length = uint32_t(std::min<size_t>(i_strText.size(), MEDIA_STATE_SIZE - sizeof(stHeader)));
    memcpy(pRegion, &stHeader, sizeof(stHeader));
    memcpy(pRegion + sizeof(stHeader), i_strText.data(), stHeader.u32Length);
}

// False when nothing was published on this board.
inline bool ReadMediaState(CBoardFile& io_objBoard, std::string& o_strText, T_MediaStateHeader* o_pstHeader)
{
    CBoardLockGuard objGuard(io_objBoard);
    uint32_t u32Size = 0;
    const uint8_t* pRegion = io_objBoard.FindRegion(MEDIA_STATE_REGION, &u32Size);
    if (pRegion == nullptr || u32Size != MEDIA_STATE_SIZE)
        return false;
    memcpy(o_pstHeader, pRegion, sizeof(*o_pstHeader));
    if (o_pstHeader->u64Sequence == 0 || o_pstHeader->u32Length > MEDIA_STATE_SIZE - sizeof(*o_pstHeader))
        return false;
    o_strText.assign(reinterpret_cast<const char*>(pRegion + sizeof(*o_pstHeader)), o_pstHeader->u32Length);
    return true;
}

#endif
