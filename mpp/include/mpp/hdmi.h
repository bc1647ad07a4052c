// HDMI output wrapper: starts the SoC's HDMI transmitter with the owner's
// video format, colour mode and audio format, answers hot plug by reading
// and parsing the sink's EDID, picks the output timing that suits the sink
// best, keeps a text dump of the EDID in a cache file for the management
// daemon, and sends CEC commands. The owner's event callback runs on the
// media platform's HDMI event thread.
#ifndef MPP_HDMI_H
#define MPP_HDMI_H

#include <atomic>
#include <string>

#include "baselib/ostypes.h"

#include "mpi_hdmi.h"
#include "mpi_vo.h"

// The owner's event callback: the event (hot plug 16 or no plug 17), the
// preferred output timing and the owner's context. Its result is not used.
typedef SInt32 (*T_HdmiEventCallback)(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enPreferred, void* i_pContext);

class CHDMI
{
public:
    enum {
        VIDEO_FORMAT_COUNT = 36,
        AUDIO_FORMAT_COUNT = 15,
        CACHE_PATH_LEN = 128,
        COLOR_MODE_DETECTED = 3, // m_ColorMode: use m_DetectedColorMode
        CEC_ONE_TOUCH_PLAY = 0,
        CEC_STANDBY = 1,
        CEC_DEV_ONE_TOUCH_PLAY = 2, // through the CEC controller "/dev/cec"
        CEC_DEV_STANDBY = 3,
    };

    // Indexed by the platform's HDMI video format.
    static const char* const s_aVideoFormatString[VIDEO_FORMAT_COUNT];
    static const SInt32 s_VoIntfConvertMatrix[VIDEO_FORMAT_COUNT];
    // Indexed by the HDMI audio coding type.
    static const char* const s_aAudioFormatString[AUDIO_FORMAT_COUNT];

    CHDMI(SInt32 i_s32ForceMode, const char* i_pszEdidCachePath);

    // Stores the callback and context and initialises the platform's HDMI,
    // which calls back from now on. Before the first start; again before a
    // later start, which takes the new callback and context.
    Bool Init(T_HdmiEventCallback i_pfnCallback, void* i_pContext);
    static Bool DeInit();
    Bool Start();
    Bool Start(SInt32 i_s32Hdmi);
    Bool Stop();
    Bool Stop(SInt32 i_s32Hdmi);

    // The platform's event callback; i_pArgument is the address of m_pSelf.
    static void HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, void* i_pArgument);
    void HandleEvent(HI_HDMI_EVENT_TYPE_E i_enEvent);
    void ReadSinkEdid();
    void WriteEdidCache(const UInt8* i_pu8Edid, UInt32 i_u32Length);
    void FlushEdidCache();
    // 0 one-touch play and 1 standby on the SoC's CEC (output started);
    // 2 and 3 the same through "/dev/cec" (any time).
    Bool HandleCecCmd(UInt32 i_u32Command);

    static const char* GetVideoFormatString(SInt32 i_s32Format);
    static const char* GetAudioFormatString(UInt32 i_u32Type);
    static VO_INTF_SYNC_E ConvertToVoIntfSync(SInt32 i_s32Format);

    // What the last hot-plug found; written on the platform's HDMI event
    // thread, read by any thread.
    VO_INTF_SYNC_E GetPreferredSync() const { return m_PreferredSync.load(); }
    SInt32 GetDetectedColorMode() const { return m_DetectedColorMode.load(); }
    Bool IsPreferredFound() const { return m_bPreferredFound.load(); }
    Bool IsStarted() const { return m_bStarted.load(); }
    // The last hot plug read a sink's EDID, and no unplug came since.
    Bool IsSinkAttached() const { return m_bSinkAttached.load(); }
    const char* GetEdidCachePath() const { return m_szEdidCachePath; }

    // Output settings, set by the program before Start.
    SInt32 m_VideoFmt;
    SInt32 m_ColorMode;
    SInt32 m_SampleRate;
    SInt32 m_BitDepth;
    SInt32 m_ForceMode;

private:
    // Replaces the cache file's text (safely, checked, logged on failure).
    void SaveEdidCache(const std::string& i_strText);

    std::atomic<VO_INTF_SYNC_E> m_PreferredSync;
    std::atomic<SInt32> m_DetectedColorMode;
    T_HdmiEventCallback m_pfnCallback;
    CHDMI* m_pSelf;
    void* m_pContext;
    std::atomic<Bool> m_bPreferredFound;
    std::atomic<Bool> m_bStarted;
    std::atomic<Bool> m_bSinkAttached;
    char m_szEdidCachePath[CACHE_PATH_LEN];
};

#endif
