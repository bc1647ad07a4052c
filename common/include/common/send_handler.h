// End of the playback handler chain: hands the frames the parse handler
// rebuilt to a decoder channel (video) and an audio-output device (audio),
// with the description record that travels with every chunk.
#ifndef COMMON_SEND_HANDLER_H
#define COMMON_SEND_HANDLER_H

#include <atomic>

#include "baselib/ostypes.h"

#include "common/handler.h"

class CVDEC;
class CAO;

// Data type codes of stDataDescInfo. 0 to 4 are the video family, 5 to 8
// the audio family; the codes between are reserved and produced nowhere,
// and from 9 up no handler takes them.
enum E_DataDescType {
    DATA_DESC_VIDEO_H264 = 0, // one H.264 access unit, frame: VDEC_STREAM_S
    DATA_DESC_TS = 3,         // whole 188-byte packets, no frame record
    DATA_DESC_VIDEO_LAST = 4,
    DATA_DESC_AUDIO_PCM = 5, // one 16-bit PCM frame, frame: AUDIO_FRAME_S
    DATA_DESC_AUDIO_LAST = 8
};

// Description of one chunk along the chain. The frame record and its
// buffers belong to the handler that produced the frame and are valid only
// during the call.
struct stDataDescInfo {
    UInt32 u32DataType;   // E_DataDescType
    void* pFrame;         // VDEC_STREAM_S or AUDIO_FRAME_S by family; null for a TS chunk
    UInt32 u32SampleRate; // Hz for audio frames; 0 = unchanged
};

class CSendHandler : public CHandler
{
public:
    typedef SInt32 (CSendHandler::*PFN_Process)(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo);

    // Destinations unset: configure with the setters before the first frame.
    CSendHandler();
    CSendHandler(SInt32 i_s32VideoType, CVDEC* i_pVdec, SInt32 i_s32AudioType, CAO* i_pAo);
    ~CSendHandler() override;

    // Dispatches by data type, then forwards the same arguments to the next
    // handlers whatever the result; returns the dispatch result.
    SInt32 process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo) override;

    void SetVideoDst(SInt32 i_s32Type, CVDEC* i_pVdec);
    void SetAudioDst(SInt32 i_s32Type, CAO* i_pAo);
    void SetDst(SInt32 i_s32VideoType, CVDEC* i_pVdec, SInt32 i_s32AudioType, CAO* i_pAo);
    // Type 0 selects VideoProcess2Dec, audio type 3 AudioProcess2Ao; any
    // other type leaves the routine as it was.
    void SelectVideoProcess();
    void SelectAudioProcess();

    SInt32 VideoProcess(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo);
    SInt32 AudioProcess(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo);
    // 1 delivered, 0 refused after the retries, -1 bad arguments or
    // configuration. Only the description is used. Audio frames lost to
    // refusals are counted and reported in one ERROR line at most once a
    // second, with the count since the last report (the first at once).
    SInt32 VideoProcess2Dec(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo);
    SInt32 AudioProcess2Ao(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo);

    enum { VIDEO_DST_VDEC = 0, AUDIO_DST_AO = 3 };

private:
    SInt32 m_s32VideoDstType;
    CVDEC* m_pVideoDst;
    SInt32 m_s32AudioDstType;
    CAO* m_pAudioDst;
    PFN_Process m_pfnVideoProcess;
    PFN_Process m_pfnAudioProcess;
    // Audio frames lost and not reported yet, and when the last report was
    // (ms of the monotonic clock).
    std::atomic<UInt32> m_u32AudioLost;
    std::atomic<SInt64> m_s64AudioLossReportMs;
};

#endif
