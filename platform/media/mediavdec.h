// Decoder unit of the media stand-in: H.264 channels that really decode
// (avcdecoder.h) on their own thread and push each picture to the units
// bound to {5, 0, channel}. A channel holds at most its buffer size of
// coded data not yet decoded; SendStream refuses more with BUF_FULL (or
// waits, when asked to block). Refusals of any kind can also be injected
// with the failure injector (call "HI_MPI_VDEC_SendStream", key "vdec C").
// Tests can capture what a channel accepted:
//
//   CMediaVdec::Instance().SetCapture(0, true);
//   ... the system sends ...
//   std::vector<T_VdecChunk> vecSent = CMediaVdec::Instance().Captured(0);
#ifndef PLATFORM_MEDIA_MEDIAVDEC_H
#define PLATFORM_MEDIA_MEDIAVDEC_H

#include <memory>
#include <string>
#include <vector>

#include "mpi_vdec.h"

struct T_VdecChunk {
    std::vector<HI_U8> vecData;
    HI_U64 u64Pts;
};

class CMediaVdec
{
public:
    static CMediaVdec& Instance();

    HI_S32 CreateChn(VDEC_CHN i_s32Chn, const VDEC_CHN_ATTR_S* i_pstAttr);
    HI_S32 DestroyChn(VDEC_CHN i_s32Chn);
    HI_S32 GetChnAttr(VDEC_CHN i_s32Chn, VDEC_CHN_ATTR_S* o_pstAttr);
    HI_S32 SetChnPrevMode(VDEC_CHN i_s32Chn, VIDEO_DISPLAY_MODE_E i_eMode);
    HI_S32 GetChnParam(VDEC_CHN i_s32Chn, VDEC_CHN_PARAM_S* o_pstParam);
    HI_S32 SetChnParam(VDEC_CHN i_s32Chn, const VDEC_CHN_PARAM_S* i_pstParam);
    HI_S32 GetPrtclParam(VDEC_CHN i_s32Chn, VDEC_PRTCL_PARAM_S* o_pstParam);
    HI_S32 SetPrtclParam(VDEC_CHN i_s32Chn, const VDEC_PRTCL_PARAM_S* i_pstParam);
    HI_S32 StartRecvStream(VDEC_CHN i_s32Chn);
    HI_S32 StopRecvStream(VDEC_CHN i_s32Chn);
    HI_S32 ResetChn(VDEC_CHN i_s32Chn);
    // Called without the platform lock: a blocking send waits for room.
    HI_S32 SendStream(VDEC_CHN i_s32Chn, const VDEC_STREAM_S* i_pstStream, bool i_bBlock);

    // Inspection: what the channel accepted since capture was switched on
    // (switching on forgets earlier captures), and its counters.
    void SetCapture(VDEC_CHN i_s32Chn, bool i_bOn);
    std::vector<T_VdecChunk> Captured(VDEC_CHN i_s32Chn);
    HI_U32 Pictures(VDEC_CHN i_s32Chn); // decoded and passed on since created
    HI_U32 Errors(VDEC_CHN i_s32Chn);   // chunks the library rejected

    void Dump(std::string& io_strOut) const;
    void Reset();
    // For the exit handler: ends the channels' threads (StopChannelsAtExit).
    void StopAtExit();

private:
    CMediaVdec();
    struct T_Chn;
    T_Chn* Channel(VDEC_CHN i_s32Chn, HI_S32* o_ps32Ret);
    template <typename T_Fn> HI_S32 OnChannel(VDEC_CHN i_s32Chn, T_Fn i_fnWork);
    void StopWorker(T_Chn& io_stChn);
    void Work(VDEC_CHN i_s32Chn, T_Chn* i_pChn);

    std::unique_ptr<T_Chn> m_apChn[VDEC_MAX_CHN_NUM];
};

#endif
