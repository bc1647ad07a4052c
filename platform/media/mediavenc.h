// Encoder unit of the media stand-in: encoder groups, each with at most one
// registered channel, and channels that code what their group receives.
//
// A group takes pictures from the unit bound to it ({6, group, *} from a
// processing-group channel, {7, group, 0} from an input) and asks for its
// channel's picture size. A receiving channel thins the pictures from its
// input rate to its target rate and codes them on its own thread: real
// H.264 (libx264) or JPEG (libjpeg-turbo) by default, or made-up frames of
// the synthetic source (vencsynthetic.h) that tests select per channel.
// Coded frames go into the channel's stream ring (vencring.h) and queue
// there; the channel's eventfd is readable exactly while a frame is queued
// and not fetched. A frame that finds the ring or the queue full is dropped
// and the next frame is coded as a key frame, so the stream stays
// decodable.
//
// The groups and the channels' registration are changed under the platform
// lock; everything a channel's thread touches is under the channel's own
// lock, so a reader may wait in GetStream without holding up the platform.
#ifndef PLATFORM_MEDIA_MEDIAVENC_H
#define PLATFORM_MEDIA_MEDIAVENC_H

#include <memory>
#include <string>

#include "mediabind.h"
#include "mpi_venc.h"
#include "vencsynthetic.h"

class CMediaVenc : public IMediaFrameSink
{
public:
    // Frames a channel queues at most (fetched and not yet released ones
    // included) unless the synthetic source sets its own limit.
    enum { QUEUE_FRAMES = 32 };

    static CMediaVenc& Instance();

    HI_S32 CreateGroup(VENC_GRP i_s32Grp);
    HI_S32 DestroyGroup(VENC_GRP i_s32Grp);
    HI_S32 CreateChn(VENC_CHN i_s32Chn, const VENC_CHN_ATTR_S* i_pstAttr);
    HI_S32 DestroyChn(VENC_CHN i_s32Chn);
    HI_S32 GetChnAttr(VENC_CHN i_s32Chn, VENC_CHN_ATTR_S* o_pstAttr);
    HI_S32 RegisterChn(VENC_GRP i_s32Grp, VENC_CHN i_s32Chn);
    HI_S32 UnRegisterChn(VENC_CHN i_s32Chn);
    HI_S32 StartRecvPic(VENC_CHN i_s32Chn);
    HI_S32 StopRecvPic(VENC_CHN i_s32Chn);
    HI_S32 Query(VENC_CHN i_s32Chn, VENC_CHN_STAT_S* o_pstStat);
    // Called without the platform lock: a blocking call waits for a frame.
    HI_S32 GetStream(VENC_CHN i_s32Chn, VENC_STREAM_S* io_pstStream, bool i_bBlock);
    HI_S32 ReleaseStream(VENC_CHN i_s32Chn, const VENC_STREAM_S* i_pstStream);
    HI_S32 GetFd(VENC_CHN i_s32Chn);
    HI_S32 RequestIDR(VENC_CHN i_s32Chn);

    void ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture) override;
    bool WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize) override;

    // Tests: the synthetic source for a channel (null: real coding again),
    // chosen before the channel is created; kept until Reset.
    void SetSynthetic(VENC_CHN i_s32Chn, const T_VencSynthetic* i_pstSynth);
    // Frames coded and queued, and frames dropped for a full queue, since
    // the channel was created.
    HI_U32 Coded(VENC_CHN i_s32Chn);
    HI_U32 Dropped(VENC_CHN i_s32Chn);

    void Dump(std::string& io_strOut) const;
    void Reset();
    // For the exit handler: ends the channels' threads (StopChannelsAtExit).
    void StopAtExit();

private:
    CMediaVenc();
    struct T_Chn;
    struct T_Grp {
        bool bCreated = false;
        VENC_CHN s32Chn = -1; // registered channel
    };
    T_Chn* Channel(VENC_CHN i_s32Chn, HI_S32* o_ps32Ret);
    template <typename T_Fn> HI_S32 OnChannel(VENC_CHN i_s32Chn, T_Fn i_fnWork);
    void StopWorker(T_Chn& io_stChn);
    void Work(T_Chn* i_pChn);
    void Enqueue(T_Chn& io_stChn, const std::vector<T_CodedUnit>& i_vecUnits, HI_U64 i_u64Pts);

    T_Grp m_astGrp[VENC_MAX_GRP_NUM];
    std::unique_ptr<T_Chn> m_apChn[VENC_MAX_CHN_NUM];
};

#endif
