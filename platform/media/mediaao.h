// Audio output stand-in: each enabled channel of a configured, enabled
// device has a queue of at most the device's frame count and plays the
// frame at its head in real time, as an output's DMA does: by the clock, a
// frame starting when the one before it has ended (or as it arrives when
// the output was idle) and lasting its samples over the sample rate, so an
// output fed at its rate refuses nothing however late the threads around
// it run. The frame that plays has left the queue. Pause holds the queue,
// clear empties it; the channel state reports the queued frames. What a
// channel played can be recorded, sample for sample, for tests and simctl.
// Since the queue drains in real time, tests of the programs' level control
// script the levels instead.
#ifndef PLATFORM_MEDIA_MEDIAAO_H
#define PLATFORM_MEDIA_MEDIAAO_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "aiocommon.h"
#include "hi_audio_types.h"

struct T_AoChn;

class CMediaAo : public CAioDevices<T_AoChn>
{
public:
    static CMediaAo& Instance();

    // SetPubAttr, GetPubAttr, Enable, Disable, DisableChn: CAioDevices.
    HI_S32 EnableChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn);
    // Called without the platform lock, as a blocking send waits for room.
    HI_S32 SendFrame(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, const AUDIO_FRAME_S* i_pstFrm, bool i_bBlock);
    HI_S32 ClearChnBuf(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn);
    HI_S32 PauseChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn);
    HI_S32 ResumeChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn);
    HI_S32 QueryChnStat(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, AO_CHN_STATE_S* o_pstState) const;

    // Recording of what an enabled channel plays from now on: interleaved
    // left, right samples (one sample per point for mono frames). Recorded()
    // gives what was played so far; the record ends with the channel.
    HI_S32 StartRecord(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn);
    std::vector<HI_S16> Recorded(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn) const;

    // The channel's next QueryChnStat calls that succeed report these busy
    // counts in turn (free = total - busy, never below 0), then the real
    // queue again. A new script replaces the pending one; an empty one ends
    // it. Kept over a channel restart, dropped by Reset.
    HI_S32 ScriptBusy(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, const std::vector<HI_U32>& i_vecBusy);

    void Dump(std::string& io_strOut) const;
    // Every device disabled and unconfigured.
    void Reset();

private:
    CMediaAo();
    ~CMediaAo() override;
    void StopChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn) override;
    template <typename T_Fn> HI_S32 OnEnabledChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, T_Fn i_fnWork) const;

    // Scripted busy counts per channel; under the platform lock (a query
    // consumes one, hence mutable).
    mutable std::deque<HI_U32> m_adqBusyScript[AIO_MAX_DEV_NUM][AIO_MAX_CHN_NUM];
};

#endif
