/*
 * Turns the receiver driver's timing and audio codes into capture attributes, brings up a receiver
 * port and hands detection results to readers. ConvertTiming looks codes up in fixed tables and
 * fills only the caller's structure. GetInputInfo copies the shared result under the mutex and
 * consumes its change flags. InitializePort runs the chip sequence around a port-specific
 * callback, then resets the port's entries in the status file through WriteStatus.
 */
#include "inputdetect.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/thread.h"
#include "baselib/xmlinfofile.h"

#include "extdrv_adv7844/adv784x.h"

#include "encrecbuild.h"
#include "mpi_reg.h"

namespace {
const char* const I2C_DEV = "/dev/i2c-0";
// GPIO data register of the receivers' common reset line (low holds them in reset).
const UInt32 RECEIVER_RESET_REG = 0x201C0004;

// Values reported when nothing matched. RATE_UNUSABLE is one above 48000, the highest rate
// accepted, so it never equals a usable one.
enum { PIC_UNKNOWN = 33, NORM_UNKNOWN = 3, SCAN_UNKNOWN = 2, RATE_UNUSABLE = 48001, BITS_UNKNOWN = 3 };

// One driver code and its attributes: 0x704 gives picture size 29, norm 1, scan 1 at 60 Hz. A code
// without a row leaves the video invalid.
struct T_HdmiTiming {
    SInt32 s32Code;
    UInt32 u32PicSize;
    UInt32 u32Norm;
    UInt32 u32Scan;
    UInt32 u32FrameRate;
};

// HDMI standard codes (the ADV7844 driver's) as capture attributes.
const T_HdmiTiming HDMI_TIMINGS[] = {
    {0x100, 8, 1, 1, 60},   {0x200, 8, 1, 0, 60},   {0x300, 3, 0, 1, 50},   {0x400, 3, 0, 0, 50},
    {0x500, 28, 1, 1, 30},  {0x501, 28, 1, 1, 50},  {0x502, 28, 1, 1, 60},  {0x600, 29, 1, 0, 50},
    {0x601, 29, 1, 0, 60},  {0x700, 29, 1, 1, 24},  {0x701, 29, 1, 1, 25},  {0x702, 29, 1, 1, 30},
    {0x703, 29, 1, 1, 50},  {0x704, 29, 1, 1, 60},  {0x800, 31, 1, 1, 60},  {0x801, 31, 1, 1, 60},
    {0x1000, 11, 1, 1, 60}, {0x1100, 12, 1, 1, 60}, {0x1200, 13, 1, 1, 60}, {0x1300, 22, 1, 1, 60},
    {0x1400, 30, 1, 1, 60}, {0x1500, 15, 1, 1, 60}, {0x1600, 32, 1, 1, 60}, {0x1700, 23, 1, 1, 60},
    {0x1800, 23, 1, 1, 60}, {0x1900, 16, 1, 1, 60}, {0x1A00, 24, 1, 1, 60}, {0x1B00, 17, 1, 1, 60},
    {0x1C00, 25, 1, 1, 60},
};

// VGA standard codes and their picture sizes; all progressive at 60 Hz.
const struct {
    SInt32 s32Code;
    UInt32 u32PicSize;
} VGA_SIZES[] = {
    {0x1000, 11}, {0x1001, 12}, {0x1002, 13}, {0x1003, 28}, {0x1004, 28}, {0x1005, 22},
    {0x1006, 30}, {0x1007, 15}, {0x1008, 32}, {0x100A, 23}, {0x100B, 16}, {0x100C, 24},
    {0x100D, 17}, {0x100E, 25}, {0x100F, 29}, {0x1010, 29}, {0x1012, 31}, {0x1013, 31},
};

// Writes the five video fields together, so no value of an earlier match survives; the audio
// fields and change flags are left alone.
void SetVideo(T_InputInfo* o_pstInfo, UInt32 i_u32PicSize, UInt32 i_u32Norm, UInt32 i_u32Scan, UInt32 i_u32FrameRate,
              UInt8 i_u8Valid)
{
    o_pstInfo->u32PicSize = i_u32PicSize;
    o_pstInfo->u32VideoNorm = i_u32Norm;
    o_pstInfo->u32Scan = i_u32Scan;
    o_pstInfo->u32FrameRate = i_u32FrameRate;
    o_pstInfo->u8VideoValid = i_u8Valid;
}
} // namespace

CInputDetect::CInputDetect(SInt32 i_s32Port)
    : m_s32Port(i_s32Port), m_s32Std(-1), m_u32AudioRateCode(0), m_u32AudioBitWidth(16), m_stInfo(), m_bIsVGA(FALSE),
      m_bHDCPEnable(TRUE)
{
    m_stInfo.u32PicSize = PIC_UNKNOWN;
    m_stInfo.u32VideoNorm = NORM_UNKNOWN;
    m_stInfo.u32Scan = SCAN_UNKNOWN;
    m_stInfo.u32AudioRate = RATE_UNUSABLE;
    // 1 is the code for 16 bits, in line with m_u32AudioBitWidth starting at 16.
    m_stInfo.u32BitWidth = 1;
}

CInputDetect::~CInputDetect() = default;

Bool CInputDetect::GetHDCPStatus()
{
    return FALSE;
}

Bool CInputDetect::GetInputInfo(T_InputInfo* o_pstInfo)
{
    CMutexGuard objGuard(&m_objMutex);
    *o_pstInfo = m_stInfo;
    // The flags are cleared only in the stored result, after the copy, and the return value comes
    // from the copy. Each change is therefore reported once: a second call returns FALSE unless a
    // flag was set in between, and two callers would take changes from each other.
    m_stInfo.u8VideoChanged = 0;
    m_stInfo.u8AudioChanged = 0;
    return o_pstInfo->u8VideoChanged || o_pstInfo->u8AudioChanged;
}

void CInputDetect::ConvertTiming(SInt32 i_s32Kind, SInt32 i_s32Code, SInt32 i_s32Unused, UInt32 i_u32RateCode,
                                 UInt32 i_u32Bits, T_InputInfo* o_pstInfo)
{
    (void)i_s32Unused;
    if (i_s32Kind == INPUT_KIND_HDMI) {
        // The unknown state goes in first and a matching row overwrites it, so no separate
        // not-found case is needed.
        SetVideo(o_pstInfo, PIC_UNKNOWN, NORM_UNKNOWN, SCAN_UNKNOWN, 0, 0);
        for (const T_HdmiTiming& t : HDMI_TIMINGS) {
            if (t.s32Code == i_s32Code)
                SetVideo(o_pstInfo, t.u32PicSize, t.u32Norm, t.u32Scan, t.u32FrameRate, 1);
        }
        // The HDCP build also takes 44.1 and 32 kHz audio at its rate.
        UInt32 u32Rate = RATE_UNUSABLE;
        // The rate code is in whole kHz. Code 44 gives 44100 and valid audio with
        // bDetectorHdcpFlag, but 48001 and invalid audio without it.
        if (i_u32RateCode == 48)
            u32Rate = 48000;
        else if (EncRecBuild().bDetectorHdcpFlag && i_u32RateCode == 44)
            u32Rate = 44100;
        else if (EncRecBuild().bDetectorHdcpFlag && i_u32RateCode == 32)
            u32Rate = 32000;
        const bool bUsable = u32Rate != RATE_UNUSABLE;
        o_pstInfo->u32AudioRate = u32Rate;
        o_pstInfo->u8AudioValid = bUsable ? 1 : 0;
        // The width does not affect validity: 24 bits at 48 kHz gives width code 3 with
        // u8AudioValid still 1.
        o_pstInfo->u32BitWidth = i_u32Bits == 16 ? 1 : BITS_UNKNOWN;
        return;
    }
    if (i_s32Kind == INPUT_KIND_VGA) {
        // Unlike the HDMI case, the norm is 1 even for an unknown code; u8VideoValid tells the two
        // apart.
        SetVideo(o_pstInfo, PIC_UNKNOWN, 1, SCAN_UNKNOWN, 0, 0);
        for (const auto& v : VGA_SIZES) {
            if (v.s32Code == i_s32Code)
                SetVideo(o_pstInfo, v.u32PicSize, 1, 1, 60, 1);
        }
    } else {
        SetVideo(o_pstInfo, PIC_UNKNOWN, NORM_UNKNOWN, SCAN_UNKNOWN, 0, 0);
    }
    // Reached for VGA and for unknown kinds: neither reports audio from here, whatever rate code
    // was passed.
    o_pstInfo->u32AudioRate = RATE_UNUSABLE;
    o_pstInfo->u8AudioValid = 0;
    o_pstInfo->u32BitWidth = BITS_UNKNOWN;
}

Bool CInputDetect::InitializePort(Bool i_bReset, const std::function<Bool(int fd, int port)>& i_fnInit,
                                  const char* i_pszViSelect, const char* i_pszAiSelect)
{
    // Stays FALSE when the device cannot be opened; otherwise the callback's result decides.
    Bool bResult = FALSE;
    int fd = open(I2C_DEV, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        LOG_ERROR("open %s failed: %s", I2C_DEV, strerror(errno));
    } else {
        if (i_bReset) {
            // The reset line is common to the receivers, so a reset for one port also resets the
            // others. It is held low for 100 ms, and the pauses after release and after the chip
            // reset let each step settle before the next access.
            HI_MPI_SYS_SetReg(RECEIVER_RESET_REG, 0);
            CThread::SleepMs(100);
            HI_MPI_SYS_SetReg(RECEIVER_RESET_REG, 1);
            CThread::SleepMs(5);
            adv784x_chip_reset(fd, m_s32Port);
            CThread::SleepMs(5);
        }
        adv784x_chip_init(fd, m_s32Port);
        CThread::SleepMs(10);
        // The descriptor is closed right after the callback, which must not keep it.
        bResult = i_fnInit(fd, m_s32Port);
        close(fd);
    }
    // Written even when the open or the callback failed, so the file does not go on showing the
    // signal found before this initialisation.
    const char* const aKeys[][2] = {
        {"vi_select", i_pszViSelect}, {"ai_select", i_pszAiSelect}, {"vi", "no"}, {"ai", "no"},
        {"vi_timing", "none"},        {"ai_info", "none"}};
    WriteStatus(aKeys, sizeof(aKeys) / sizeof(aKeys[0]));
    return bResult;
}

void CInputDetect::WriteStatus(const char* const (*i_apszKeyValues)[2], UInt32 i_u32Count)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    // A file that cannot be loaded is not saved either. Otherwise all pairs go out in one load and
    // one save.
    if (objFile.Load() != 0)
        return;
    for (UInt32 i = 0; i < i_u32Count; ++i)
        objFile.SetParam(DEVICE_INFO_SECTION, i_apszKeyValues[i][0], "string", i_apszKeyValues[i][1]);
    objFile.Save();
}
