// Video input unit of the media stand-in: capture devices and channels
// with the platform's rules (attributes before enable, a channel needs its
// device), and for each enabled channel a capture thread that produces the
// moving test picture (testpicture.h) at the timing of the device's port
// and pushes it to the units bound to {16, 0, channel}.
//
// The port's timing is the board input "vi.<dev>.timing": "<width>x<height>@<rate>"
// (e.g. "1280x720@50") or "none" for no signal; without the input the port
// carries 1920x1080@60. Once the board's inputs carry signals ("simctl
// signal"), devices 0 and 2 carry instead what the first and second
// receiver pass on (CAdv7844Model::Output: the selected, locked port), named
// after that port ("HDMI1", "VGA"...); on a board of kind "encoderlite"
// device 0 carries the ADV7441's selected input (CAdv7441Model::Output,
// IReceiverFeed). An explicit "vi.<dev>.timing" still wins. The board input "vi.<dev>.name" is the name drawn in the picture
// ("input <dev>" by default). All are read at every frame, so simctl changes
// them while the program runs. Pictures are only drawn when
// the channel has a destination.
#ifndef PLATFORM_MEDIA_MEDIAVI_H
#define PLATFORM_MEDIA_MEDIAVI_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mpi_vi.h"

class CMediaVi
{
public:
    static CMediaVi& Instance();

    HI_S32 SetDevAttr(VI_DEV i_s32Dev, const VI_DEV_ATTR_S* i_pstAttr);
    HI_S32 EnableDev(VI_DEV i_s32Dev);
    HI_S32 DisableDev(VI_DEV i_s32Dev);
    HI_S32 SetChnAttr(VI_CHN i_s32Chn, const VI_CHN_ATTR_S* i_pstAttr);
    HI_S32 EnableChn(VI_CHN i_s32Chn);
    HI_S32 DisableChn(VI_CHN i_s32Chn);

    // The port timing of a device as the board gives it; false: no signal.
    static bool PortTiming(VI_DEV i_s32Dev, HI_U32* o_pu32Width, HI_U32* o_pu32Height, HI_U32* o_pu32Rate);
    static std::string PortName(VI_DEV i_s32Dev);
    // The source id of the port's frame code: board input "vi.<dev>.code"
    // (0-255), 0 without it.
    static HI_U32 PortCode(VI_DEV i_s32Dev);

    // Frames the channel's port delivered since the channel was enabled.
    HI_U32 Frames(VI_CHN i_s32Chn);

    void Dump(std::string& io_strOut) const;
    // Stops every capture thread and forgets all settings.
    void Reset();
    // For the exit handler: stops the capture threads this process started
    // (as StopChannelsAtExit, mediachannel.h).
    void StopAtExit();

private:
    CMediaVi();
    struct T_Capture;
    struct T_Dev {
        bool bAttr = false;
        bool bEnabled = false;
        VI_DEV_ATTR_S stAttr;
    };
    struct T_Chn {
        bool bAttr = false;
        bool bEnabled = false;
        VI_CHN_ATTR_S stAttr;
        HI_U32 u32Frames = 0;
        std::unique_ptr<T_Capture> pCapture;
    };
    void StopCapture(T_Chn& io_stChn);
    void CaptureLoop(VI_CHN i_s32Chn, T_Capture* i_pCapture);
    // i_u64Pts: the frame's capture time on the platform's clock.
    void DeliverFrame(VI_CHN i_s32Chn, HI_U32 i_u32Width, HI_U32 i_u32Height, HI_U64 i_u64Pts);

    T_Dev m_astDev[VIU_MAX_DEV_NUM];
    T_Chn m_astChn[VIU_MAX_CHN_NUM];
};

#endif
