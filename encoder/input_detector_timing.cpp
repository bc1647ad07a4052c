// The conversion of the ADV7441's standard codes and the HDMI audio rate into
// the media layer's capture and audio settings.
#include "baselib/devicetypes.h"
#include "baselib/globals.h"

#include "extdrv_adv7441/adv7441.h"

#include "encoder/input_detector.h"

namespace {
// One table row: the chip's standard code and the capture settings it stands for. A code has a
// meaning only together with its input type.
struct T_Timing {
    UInt32 u32Std;
    MPP_PIC_SIZE_E enPicSize;
    VI_SCAN_MODE_E enScan;
    UInt32 u32FrameRate;
};

const VI_SCAN_MODE_E I = VI_SCAN_INTERLACED;
const VI_SCAN_MODE_E P = VI_SCAN_PROGRESSIVE;

// Numbered independently of the other inputs: 0x100 is interlaced here but progressive for HDMI
// and DVI, so a code must not be looked up in another input's table.
const T_Timing YPBPR_TIMINGS[] = {
    {0x100, MPP_PIC_D1_N, I, 60},   {0x110, MPP_PIC_D1_N, P, 60},   {0x130, MPP_PIC_D1, I, 50},
    {0x140, MPP_PIC_D1, P, 50},     {0x170, MPP_PIC_HD720, P, 50},  {0x180, MPP_PIC_HD720, P, 60},
    {0x190, MPP_PIC_HD1080, I, 50}, {0x1A0, MPP_PIC_HD1080, I, 60}, {0x1B0, MPP_PIC_HD1080, P, 50},
    {0x1C0, MPP_PIC_HD1080, P, 60},
};

// The video formats, numbered alike by the HDMI and the DVI matchers.
#define VIDEO_FORMAT_TIMINGS                                                                               \
    {0x100, MPP_PIC_D1_N, P, 60}, {0x200, MPP_PIC_D1_N, I, 60}, {0x300, MPP_PIC_D1, P, 50},                \
        {0x400, MPP_PIC_D1, I, 50}, {0x500, MPP_PIC_HD720, P, 30}, {0x501, MPP_PIC_HD720, P, 50},          \
        {0x502, MPP_PIC_HD720, P, 60}, {0x600, MPP_PIC_HD1080, I, 50}, {0x601, MPP_PIC_HD1080, I, 60},     \
        {0x700, MPP_PIC_HD1080, P, 24}, {0x701, MPP_PIC_HD1080, P, 25}, {0x702, MPP_PIC_HD1080, P, 30},    \
        {0x703, MPP_PIC_HD1080, P, 50}, {0x704, MPP_PIC_HD1080, P, 60}, {0x800, MPP_PIC_1920x1200, P, 60}, \
        {0x801, MPP_PIC_1920x1200, P, 60}, {0x900, MPP_PIC_VGA, P, 60},                                    \
    {                                                                                                      \
        0xA00, MPP_PIC_SVGA, P, 60                                                                         \
    }

// The computer formats, each matcher numbering them its own way.
const T_Timing HDMI_TIMINGS[] = {
    VIDEO_FORMAT_TIMINGS,
    {0xB00, MPP_PIC_XGA, P, 60},
    {0xD00, MPP_PIC_WXGA_800, P, 60},
    {0xE00, MPP_PIC_SXGA, P, 60},
    {0xF00, MPP_PIC_1360x768, P, 60},
    {0x1000, MPP_PIC_WXGA_1364, P, 60},
    {0x1100, MPP_PIC_SXGA_PLUS, P, 60},
    {0x1200, MPP_PIC_WXGA_PLUS, P, 60},
    {0x1300, MPP_PIC_UXGA, P, 60},
    {0x1400, MPP_PIC_WSXGA_PLUS, P, 60},
};

// The codes overlap those of HDMI with other meanings: 0xD00 is MPP_PIC_WXGA_PLUS here and
// MPP_PIC_WXGA_800 there.
const T_Timing DVI_TIMINGS[] = {
    VIDEO_FORMAT_TIMINGS,
    {0xC00, MPP_PIC_XGA, P, 60},
    {0xD00, MPP_PIC_WXGA_PLUS, P, 60},
    {0xE00, MPP_PIC_SXGA_PLUS, P, 60},
    {0x1100, MPP_PIC_WXGA_800, P, 60},
    {0x1200, MPP_PIC_SXGA, P, 60},
    {0x1300, MPP_PIC_1360x768, P, 60},
    {0x1400, MPP_PIC_WXGA_1364, P, 60},
    {0x1500, MPP_PIC_WSXGA_PLUS, P, 60},
    {0x1700, MPP_PIC_UXGA, P, 60},
    {0x1800, MPP_PIC_HD1080, P, 60},
};

// Two interlaced formats, under the same codes as in the shared video list.
const T_Timing CVBS_TIMINGS[] = {
    {0x200, MPP_PIC_D1_N, I, 60},
    {0x400, MPP_PIC_D1, I, 50},
};

// Several codes lead to one picture size, such as 0x1003 and 0x1004 to MPP_PIC_HD720. The settings
// cannot be turned back into the code, which is why the detector keeps the code itself.
const T_Timing VGA_TIMINGS[] = {
    {0x1000, MPP_PIC_VGA, P, 60},        {0x1001, MPP_PIC_SVGA, P, 60},      {0x1002, MPP_PIC_XGA, P, 60},
    {0x1003, MPP_PIC_HD720, P, 60},      {0x1004, MPP_PIC_HD720, P, 60},     {0x1005, MPP_PIC_WXGA, P, 60},
    {0x1006, MPP_PIC_WXGA_800, P, 60},   {0x1007, MPP_PIC_WXGA_800, P, 60},  {0x1008, MPP_PIC_SXGA, P, 60},
    {0x1009, MPP_PIC_1360x768, P, 60},   {0x100A, MPP_PIC_WXGA_1364, P, 60}, {0x100B, MPP_PIC_WXGA_1364, P, 60},
    {0x100C, MPP_PIC_SXGA_PLUS, P, 60},  {0x100D, MPP_PIC_WXGA_PLUS, P, 60}, {0x100E, MPP_PIC_UXGA, P, 60},
    {0x100F, MPP_PIC_WSXGA_PLUS, P, 60}, {0x1010, MPP_PIC_HD1080, P, 60},    {0x1011, MPP_PIC_HD1080, P, 60},
    {0x1012, MPP_PIC_1920x1200, P, 60},
};

// The array length is deduced, so a new row needs no count. The first match wins, so codes must
// stay unique within a table. The pointer refers to a static table and stays valid.
template <size_t N> const T_Timing* Find(const T_Timing (&i_astTable)[N], UInt32 i_u32Std)
{
    for (const T_Timing& t : i_astTable) {
        if (t.u32Std == i_u32Std)
            return &t;
    }
    return nullptr;
}

// Null means an unknown code or input type. The codes for no signal, 0 and -1 (0xFFFFFFFF as
// unsigned), appear in no table and take this way too.
const T_Timing* FindTiming(UInt32 i_u32Type, UInt32 i_u32Std)
{
    switch (i_u32Type) {
    case ADV7441_INPUT_YPBPR: return Find(YPBPR_TIMINGS, i_u32Std);
    case ADV7441_INPUT_HDMI: return Find(HDMI_TIMINGS, i_u32Std);
    case ADV7441_INPUT_CVBS: return Find(CVBS_TIMINGS, i_u32Std);
    case ADV7441_INPUT_VGA: return Find(VGA_TIMINGS, i_u32Std);
    case ADV7441_INPUT_DVI: return Find(DVI_TIMINGS, i_u32Std);
    default: return nullptr;
    }
}

// The analogue inputs and DVI always report NTSC; HDMI and CVBS tell the
// 576-line standards (PAL) from the others.
VIDEO_NORM_E Norm(UInt32 i_u32Type, const T_Timing* i_pTiming)
{
    // Tested before the null check, so these inputs report NTSC even without a signal.
    if (i_u32Type == ADV7441_INPUT_YPBPR || i_u32Type == ADV7441_INPUT_VGA || i_u32Type == ADV7441_INPUT_DVI)
        return VIDEO_ENCODING_MODE_NTSC;
    if (!i_pTiming)
        return INPUT_NO_NORM;
    // The picture size decides, not the rate: 0x400 on HDMI gives PAL, while 0x703 gives NTSC
    // although it runs at 50 frames.
    return i_pTiming->enPicSize == MPP_PIC_D1 ? VIDEO_ENCODING_MODE_PAL : VIDEO_ENCODING_MODE_NTSC;
}

// The HDMI audio rates the board's audio path can take.
bool UsableRate(UInt32 i_u32Rate)
{
    // Rate 0, meaning no audio, is usable on no board. 44100 passes in the first group but not in
    // the second, where only 48000 does. A device type not listed here has no usable HDMI audio.
    switch (g_eTXDeviceType) {
    case TX_DEVICE_BOARD_0:
    case TX_DEVICE_BOARD_1:
    case TX_DEVICE_BOARD_2:
    case TX_DEVICE_CORVAN:
    case TX_DEVICE_CORVEL:
    case TX_DEVICE_BOARD_9:
    case TX_DEVICE_MERION:
    case TX_DEVICE_MERISK: return i_u32Rate == 32000 || i_u32Rate == 44100 || i_u32Rate == 48000;
    case TX_DEVICE_BOARD_3:
    case TX_DEVICE_MIXER:
    case TX_DEVICE_BOARD_5: return i_u32Rate == 48000;
    default: return false;
    }
}
} // namespace

// Fills the settings but leaves the change flags to the caller, who must hold the lock when
// passing m_stInfo. HDMI code 0x704 with 48000 and 16 bits gives MPP_PIC_HD1080, progressive, 60,
// NTSC, with video and audio valid on the listed boards.
void CInputDetector::ConvertTiming(UInt32, UInt32 i_u32Type, UInt32 i_u32Std, UInt32, UInt32 i_u32SampleRate,
                                   UInt32 i_u32BitWidth, C7441Info* o_pstInfo)
{
    const T_Timing* pTiming = FindTiming(i_u32Type, i_u32Std);
    o_pstInfo->enNorm = Norm(i_u32Type, pTiming);
    // Without a row, every video field gets a "none" value, so nothing of the previous signal
    // remains.
    o_pstInfo->enPicSize = pTiming ? pTiming->enPicSize : MPP_PIC_BUTT;
    o_pstInfo->enScanMode = pTiming ? pTiming->enScan : INPUT_NO_SCAN;
    o_pstInfo->u32FrameRate = pTiming ? pTiming->u32FrameRate : 0;
    o_pstInfo->bVideoValid = pTiming ? 1 : 0;

    if (i_u32Type == ADV7441_INPUT_HDMI) {
        bool bUsable = UsableRate(i_u32SampleRate);
        // An unusable rate is replaced, not passed on; the detector still remembers the measured
        // one, so the same rate is not reported as a change again.
        o_pstInfo->u32SampleRate = bUsable ? i_u32SampleRate : INPUT_NO_SAMPLE_RATE;
        o_pstInfo->bAudioValid = bUsable ? 1 : 0;
        // Set from the argument even when the rate is unusable, so bAudioValid must be consulted
        // before the width is used.
        o_pstInfo->enBitWidth = i_u32BitWidth == 16 ? AUDIO_BIT_WIDTH_16 : INPUT_NO_BIT_WIDTH;
    } else {
        // The other inputs carry no audio here, whatever rate and width were passed.
        o_pstInfo->u32SampleRate = INPUT_NO_SAMPLE_RATE;
        o_pstInfo->bAudioValid = 0;
        o_pstInfo->enBitWidth = INPUT_NO_BIT_WIDTH;
    }
}
