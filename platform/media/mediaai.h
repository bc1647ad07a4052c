// Audio input stand-in: each enabled channel of a configured, enabled
// device has a thread that delivers one frame of PCM per frame period
// (480 samples per channel every 10 ms at 48 kHz) from the device's source:
// a tone, silence or a raw PCM file. Frames wait for the program in a queue
// of the channel's user depth; the channel's eventfd is readable exactly
// while one waits. Frame buffers are platform memory (physical address and
// mapping), the program's until it releases them.
#ifndef PLATFORM_MEDIA_MEDIAAI_H
#define PLATFORM_MEDIA_MEDIAAI_H

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aiocommon.h"
#include "hi_audio_types.h"

struct T_AiChn;

class CMediaAi : public CAioDevices<T_AiChn>
{
public:
    static CMediaAi& Instance();

    enum E_SourceKind { SOURCE_TONE, SOURCE_SILENCE, SOURCE_FILE };
    // What a device "hears". Tone: a sine of f64FreqHz with peak s16Amplitude
    // on both channels, phase continuous over frames. File: raw 16-bit
    // little-endian PCM, interleaved stereo (left, right), played in a loop.
    struct T_Source {
        E_SourceKind eKind;
        double f64FreqHz;
        HI_S16 s16Amplitude;
        std::string strPath;
    };
    // Default: a 1 kHz tone at a quarter of full scale. Takes effect when a
    // channel is next enabled; like a signal on the board's input it stays
    // when the media system restarts.
    void SetSource(AUDIO_DEV i_s32Dev, const T_Source& i_stSource);
    // The board input "ai.<dev>.source", when set, is what the device hears
    // instead (read when a channel is enabled, so "simctl input set" reaches
    // a running program's next start of the input): "tone:<Hz>[:<peak>]",
    // "silence" or "file:<path>". A text of another form is ignored.
    // Without it, once the board's inputs carry signals, devices 0 and 1 hear
    // the first and second receiver: a tone of 500 + 100 x port Hz while the
    // selected port carries audio, silence otherwise (followed frame by
    // frame); device 2, the analogue input, hears silence. On a board of kind
    // "encoderlite" device 0 hears the ADV7441 (HDMI1 500 Hz, HDMI2 600 Hz)
    // while the audio-source line GPIO1 bit 0 reads 0, and the line input
    // while it reads 1: then "ai.0.source" is that input's sound (silence
    // when unset), followed frame by frame.
    static bool ParseSource(const std::string& i_strText, T_Source* o_pstSource);

    // SetPubAttr, GetPubAttr, Enable, Disable, DisableChn: CAioDevices.
    HI_S32 EnableChn(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn);
    HI_S32 GetChnParam(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, AI_CHN_PARAM_S* o_pstParam) const;
    HI_S32 SetChnParam(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, const AI_CHN_PARAM_S* i_pstParam);
    HI_S32 GetFd(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn) const;
    // Called without the platform lock when blocking, so the channel's
    // thread and other calls go on while the caller waits.
    HI_S32 GetFrame(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, AUDIO_FRAME_S* o_pstFrm, bool i_bBlock);
    HI_S32 ReleaseFrame(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn, const AUDIO_FRAME_S* i_pstFrm);

    // Frames the program holds now on all channels.
    HI_U32 HeldFrames() const;
    void Dump(std::string& io_strOut) const;
    // Every device disabled and unconfigured (the sources stay).
    void Reset();

private:
    CMediaAi();
    ~CMediaAi() override;
    void StopChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn) override;

    T_Source m_astSource[AIO_MAX_DEV_NUM];
};

#endif
