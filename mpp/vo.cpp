/*
 * Sets up display devices and the windows, called channels, shown on them. StartDev and StopDev
 * take a device number and handle the device with its video layer, while the other start, stop and
 * rate methods handle the object's channel on m_VoDev, whose device must be running first. Two
 * tables indexed by the sync enum translate between a sync value, its size and rate, and its name.
 * m_bStarted and the source frame rate are shared under m_objChnMutex: a rate set before the
 * channel starts is kept and sent by StartChn.
 */
#include "mpp/vo.h"

#include <cstdio>
#include <cstring>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "mpp/mpp.h"

#include "mpi_reg.h"
#include "mpi_sys.h"

// Width, height and frame rate for each sync value. The row number is the enum value, so rows must
// stay in enum order and in step with the name table below. Interlaced timings carry whole frames
// a second, so 1080I_50 has 25. The zero row at the end stops the search in GetIntfSyncByWHF.
const UInt32 CVO::s_u32VOIntfWHFTable[VO_SYNC_COUNT][3] = {
    {720, 576, 25},   {720, 480, 30},   {1920, 1080, 24}, {1920, 1080, 25}, {1920, 1080, 30},
    {1280, 720, 50},  {1280, 720, 60},  {1920, 1080, 25}, {1920, 1080, 30}, {1920, 1080, 50},
    {1920, 1080, 60}, {720, 576, 50},   {720, 480, 60},   {800, 600, 60},   {1024, 768, 60},
    {1280, 1024, 60}, {1366, 768, 60},  {1440, 900, 60},  {1280, 800, 60},  {1600, 1200, 60},
    {1680, 1050, 60}, {1920, 1200, 60}, {640, 480, 60},   {1280, 768, 60},  {0, 0, 0},
};

// Names in the same order as the rows above: entry 10, 1080P_60, goes with {1920, 1080, 60}. The
// last entry is the answer for values that have no timing.
const char* const CVO::s_u32VOIntfDescTable[VO_SYNC_COUNT] = {
    "PAL",          "NTSC",         "1080P_24",    "1080P_25",    "1080P_30",    "720P_50",      "720P_60",
    "1080I_50",     "1080I_60",     "1080P_50",    "1080P_60",    "576P_50",     "480P_60",      "800X600_60",
    "1024X768_60",  "1280X1024_60", "1366X768_60", "1440X900_60", "1280X800_60", "1600X1200_60", "1680X1050_60",
    "1920X1200_60", "640X480_60",   "1280X768_60", "NO_SUPPORT",
};

namespace {
const UInt32 VO_INTF_TYPE_BT1120 = 16;
const UInt32 DEFLICKER_FROM_DEV = 10; // the virtual devices flicker-filter their windows

// A timing the platform does not have: the fields of the user timing and
// the SoC clock register values (address, value) of its pixel clock, in
// the order they are written.
struct T_UserTiming {
    VO_INTF_SYNC_E enSync;
    UInt16 u16Vact, u16Vbb, u16Vfb, u16Hact, u16Hbb, u16Hfb, u16Hpw, u16Vpw;
    HI_BOOL bIhs;
    UInt32 au32Reg[4][2];
};

// The timing StartDev uses for VO_OUTPUT_USER. A line takes 1280 + 320 + 64 = 1664 pixel clocks
// and a picture 768 + 27 + 3 = 798 lines, about 79.7 million clocks a second at 60 pictures.
// Changing the blanking therefore means changing the clock registers as well.
const T_UserTiming s_stTiming1280x768 = {
    VO_OUTPUT_USER,
    768,
    27,
    3,
    1280,
    320,
    64,
    128,
    7,
    HI_TRUE,
    {{0x20030010, 0x23000000}, {0x20030014, 0x006C209F}, {0x20030008, 0x23000000}, {0x2003000C, 0x006C2050}}};
// Here a line takes 1920 + 112 + 48 = 2080 clocks and a picture 1200 + 32 + 3 = 1235 lines, about
// 154 million clocks a second at 60 pictures.
const T_UserTiming s_stTiming1920x1200 = {
    VO_OUTPUT_1920x1200_60,
    1200,
    32,
    3,
    1920,
    112,
    48,
    48,
    3,
    HI_FALSE,
    {{0x20030010, 0x13000000}, {0x20030014, 0x006C204D}, {0x20030008, 0x13000000}, {0x2003000C, 0x006C204D}}};

// Programs the user timing into the record and its pixel clock into the
// SoC; only the second-stage writes (the last two) are checked.
Bool SetUserTiming(const T_UserTiming& i_stTiming, VO_PUB_ATTR_S& io_stAttr)
{
    // Replaces the sync value StartDev stored, because the platform reads stSyncInfo only for a
    // user timing. For 1920 x 1200 this means the record no longer holds the value the caller
    // asked for.
    io_stAttr.enIntfSync = VO_OUTPUT_USER;
    VO_SYNC_INFO_S& stSync = io_stAttr.stSyncInfo;
    stSync.bSynm = HI_FALSE;
    stSync.bIop = HI_TRUE;
    stSync.u8Intfb = 2;
    stSync.u16Vact = i_stTiming.u16Vact;
    stSync.u16Vbb = i_stTiming.u16Vbb;
    stSync.u16Vfb = i_stTiming.u16Vfb;
    stSync.u16Hact = i_stTiming.u16Hact;
    stSync.u16Hbb = i_stTiming.u16Hbb;
    stSync.u16Hfb = i_stTiming.u16Hfb;
    // These fields describe the second field of an interlaced picture. The timing is progressive,
    // so they stay 0.
    stSync.u16Hmid = stSync.u16Bvact = stSync.u16Bvbb = stSync.u16Bvfb = 0;
    stSync.u16Hpw = i_stTiming.u16Hpw;
    stSync.u16Vpw = i_stTiming.u16Vpw;
    stSync.bIdv = HI_FALSE;
    stSync.bIhs = i_stTiming.bIhs;
    stSync.bIvs = HI_FALSE;
    // The clock is programmed now, before StartDev enables the device, so the output does not
    // start on the wrong pixel clock.
    HI_MPI_SYS_SetReg(i_stTiming.au32Reg[0][0], i_stTiming.au32Reg[0][1]);
    HI_MPI_SYS_SetReg(i_stTiming.au32Reg[1][0], i_stTiming.au32Reg[1][1]);
    SInt32 s32Ret3 = HI_MPI_SYS_SetReg(i_stTiming.au32Reg[2][0], i_stTiming.au32Reg[2][1]);
    SInt32 s32Ret4 = HI_MPI_SYS_SetReg(i_stTiming.au32Reg[3][0], i_stTiming.au32Reg[3][1]);
    if (s32Ret3 != 0 || s32Ret4 != 0) {
        LOG_ERROR("HI_MPI_SYS_SetReg failed <0x%x>, <0x%x>", static_cast<UInt32>(s32Ret3),
                  static_cast<UInt32>(s32Ret4));
        return FALSE;
    }
    return TRUE;
}
} // namespace

CVO::CVO() : CVO(-1, -1) {}

// A source rate of -1 means that none was chosen, and StartChn then leaves the platform's rate
// alone.
CVO::CVO(VO_DEV i_VoDev, VO_CHN i_VoChn)
    : m_VoDev(i_VoDev), m_VoChn(i_VoChn), m_s32SrcFrmRate(-1), m_u32Priority(0), m_bStarted(FALSE),
      m_bDoubleFrame(FALSE), m_u32LayerFrmRate(0)
{
    memset(&m_stRect, 0, sizeof(m_stRect));
}

// Works in a fixed order: buffer length and public attributes, device on, layer attributes, layer
// on. A failed step returns at once and leaves the earlier ones in force; StopDev can then switch
// off what was enabled.
Bool CVO::StartDev(VO_DEV i_VoDev, UInt32 i_u32IntfType, VO_INTF_SYNC_E i_enIntfSync, UInt32 i_u32DispBufLen,
                   Bool i_bDoubleFrame, UInt32 i_u32LayerFrmRate)
{
    VO_PUB_ATTR_S stPubAttr;
    memset(&stPubAttr, 0, sizeof(stPubAttr));
    stPubAttr.u32BgColor = 0;
    stPubAttr.enIntfType = i_u32IntfType;
    stPubAttr.enIntfSync = i_enIntfSync;
    stPubAttr.bDoubleFrame = i_bDoubleFrame ? HI_TRUE : HI_FALSE;
    // A request for the user sync gets the 1280 x 768 timing, whatever the interface type.
    if (i_enIntfSync == VO_OUTPUT_USER) {
        if (!SetUserTiming(s_stTiming1280x768, stPubAttr))
            return FALSE;
    } else if (i_u32IntfType == VO_INTF_TYPE_BT1120 && i_enIntfSync == s_stTiming1920x1200.enSync) {
        // Only a BT.1120 output needs this timing of its own. With other interface types the sync
        // value goes to the platform unchanged.
        if (!SetUserTiming(s_stTiming1920x1200, stPubAttr))
            return FALSE;
    }

    // The buffer length has to be set while the device is still disabled.
    HI_S32 s32Ret = HI_MPI_VO_SetDispBufLen(i_VoDev, i_u32DispBufLen);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_VO_SetDispBufLen <%d> public attributes failed <0x%x>.", i_VoDev,
                  static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VO_SetPubAttr(i_VoDev, &stPubAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vo device <%d> public attributes failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VO_Enable(i_VoDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable vo device <%d> failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }

    UInt32 u32Width = 0, u32Height = 0, u32FrameRate = 0;
    // Looks up the value the caller passed, not stPubAttr.enIntfSync, which SetUserTiming may have
    // turned into VO_OUTPUT_USER. A 1920 x 1200 output would otherwise get the size of another
    // row.
    if (!GetVOWH(i_enIntfSync, &u32Width, &u32Height, &u32FrameRate))
        LOG_ERROR("detected unknown vo interface sync (enum)<0x%x>.", static_cast<UInt32>(stPubAttr.enIntfSync));
    VO_VIDEO_LAYER_ATTR_S stLayer;
    memset(&stLayer, 0, sizeof(stLayer));
    stLayer.stDispRect.s32X = 0;
    stLayer.stDispRect.s32Y = 0;
    stLayer.stDispRect.u32Width = u32Width;
    stLayer.stDispRect.u32Height = u32Height;
    // The image size equals the display rectangle, so the layer covers the whole screen without
    // scaling.
    stLayer.stImageSize.u32Width = u32Width;
    stLayer.stImageSize.u32Height = u32Height;
    // A rate of 0 means the rate of the timing: for 1080P_60, passing 0 gives 60 and passing 30
    // gives 30.
    stLayer.u32DispFrmRt = i_u32LayerFrmRate != 0 ? i_u32LayerFrmRate : u32FrameRate;
    stLayer.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    s32Ret = HI_MPI_VO_SetVideoLayerAttr(i_VoDev, &stLayer);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vo device <%d> video layer attributes failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VO_EnableVideoLayer(i_VoDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable device <%d> video layer failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    UInt32 u32BufLen = 0;
    // Reads the length back so that the log shows what the platform holds, not merely what was
    // asked for.
    s32Ret = HI_MPI_VO_GetDispBufLen(i_VoDev, &u32BufLen);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_VO_GetDispBufLen <%d> public attributes failed <0x%x>.", i_VoDev,
                  static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_INFO("get vo device <%d> DispBufLen <%u> ok.", i_VoDev, u32BufLen);
    LOG_INFO("initialize vo device <%d> ok.", i_VoDev);
    return TRUE;
}

// The layer goes off before the device it lies on. A failure is only logged and the second step
// still runs; the caller gets no result.
void CVO::StopDev(VO_DEV i_VoDev)
{
    HI_S32 s32Ret = HI_MPI_VO_DisableVideoLayer(i_VoDev);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("disable vo device <%d> video layer failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
    else
        LOG_INFO("disable vo device <%d> video layer ok.", i_VoDev);
    s32Ret = HI_MPI_VO_Disable(i_VoDev);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("disable vo device <%d> failed <0x%x>.", i_VoDev, static_cast<UInt32>(s32Ret));
    else
        LOG_INFO("disable vo device <%d> ok.", i_VoDev);
}

// Attribute changes made between SetAttrBegin and SetAttrEnd take effect together, so several
// windows can move without a half-changed picture. Each begin needs an end for the same device.
void CVO::SetAttrBegin(VO_DEV i_VoDev)
{
    KIV_ASSERT(0 == HI_MPI_VO_SetAttrBegin(i_VoDev));
}

void CVO::SetAttrEnd(VO_DEV i_VoDev)
{
    KIV_ASSERT(0 == HI_MPI_VO_SetAttrEnd(i_VoDev));
}

// All three pointers must be valid, since they are written in either case: a sync value outside
// the range sets them to 0 and returns FALSE. VO_OUTPUT_PAL gives 720, 576 and 25.
Bool CVO::GetVOWH(VO_INTF_SYNC_E i_enIntfSync, UInt32* o_pu32Width, UInt32* o_pu32Height, UInt32* o_pu32FrameRate)
{
    if (i_enIntfSync < VO_OUTPUT_PAL || i_enIntfSync >= VO_OUTPUT_BUTT) {
        *o_pu32Width = *o_pu32Height = *o_pu32FrameRate = 0;
        LOG_ERROR("GetVOWH <%d> err", static_cast<int>(i_enIntfSync));
        return FALSE;
    }
    *o_pu32Width = s_u32VOIntfWHFTable[i_enIntfSync][0];
    *o_pu32Height = s_u32VOIntfWHFTable[i_enIntfSync][1];
    *o_pu32FrameRate = s_u32VOIntfWHFTable[i_enIntfSync][2];
    return TRUE;
}

// The first matching row wins. 1920 x 1080 at 25 fits both 1080P_25 and 1080I_50, and the
// progressive one is returned because it stands earlier. VO_OUTPUT_BUTT means no match.
VO_INTF_SYNC_E CVO::GetIntfSyncByWHF(UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32FrameRate)
{
    // The loop has no count of its own and ends at the row whose width is 0, so that row must stay
    // last.
    for (int i = 0; s_u32VOIntfWHFTable[i][0] != 0; ++i) {
        if (s_u32VOIntfWHFTable[i][0] == i_u32Width && s_u32VOIntfWHFTable[i][1] == i_u32Height &&
            s_u32VOIntfWHFTable[i][2] == i_u32FrameRate)
            return static_cast<VO_INTF_SYNC_E>(i);
    }
    return VO_OUTPUT_BUTT;
}

// Does not return null: a value out of range gets the name stored for VO_OUTPUT_BUTT. The strings
// are constants, so the caller must not free them.
const char* CVO::GetIntfSyncName(VO_INTF_SYNC_E i_enIntfSync)
{
    if (i_enIntfSync < VO_OUTPUT_PAL || i_enIntfSync >= VO_OUTPUT_BUTT)
        return s_u32VOIntfDescTable[VO_OUTPUT_BUTT];
    return s_u32VOIntfDescTable[i_enIntfSync];
}

// The reverse of GetIntfSyncName, ignoring upper and lower case. A null or unknown name gives
// VO_OUTPUT_BUTT.
VO_INTF_SYNC_E CVO::GetIntfSyncByName(const char* i_pszName)
{
    if (i_pszName == nullptr)
        return VO_OUTPUT_BUTT;
    // Two names the settings may use for the platform's own timings.
    const char* pszName = i_pszName;
    // The alias is swapped for the table's own name before the search: 1920x1080_60 becomes
    // 1080P_60 and is found at entry 10.
    if (strcasecmp(pszName, "1920X1080_60") == 0)
        pszName = "1080P_60";
    else if (strcasecmp(pszName, "1280X720_60") == 0)
        pszName = "720P_60";
    for (int i = 0; i < VO_SYNC_COUNT; ++i) {
        if (strcasecmp(pszName, s_u32VOIntfDescTable[i]) == 0)
            return static_cast<VO_INTF_SYNC_E>(i);
    }
    return VO_OUTPUT_BUTT;
}

// Here the caller names the zone, where the input, encoder and decoder wrappers choose it by
// parity.
Bool CVO::SetMemConfig(VO_DEV i_VoDev, const char* i_pszZone)
{
    MPP_CHN_S stChn = {HI_ID_VOU, i_VoDev, 0};
    if (HI_MPI_SYS_SetMemConf(&stChn, i_pszZone) != HI_SUCCESS) {
        LOG_ERROR("HI_MPI_SYS_SetMemConf ERR !\n");
        return FALSE;
    }
    return TRUE;
}

Bool CVO::Start()
{
    return StartChn(m_VoChn);
}

Bool CVO::Stop()
{
    return StopChn(m_VoChn);
}

Bool CVO::StartChn(VO_CHN i_VoChn)
{
    // Held until the method returns, so a rate change from another thread comes wholly before or
    // wholly after the start and is not lost between the test of the rate and the setting of
    // m_bStarted.
    CMutexGuard objGuard(&m_objChnMutex);
    VO_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    // Priorities run from 0 to 63; 64 or more falls back to 0 instead of failing the start.
    stAttr.u32Priority = m_u32Priority < 64 ? m_u32Priority : 0;
    stAttr.stRect = m_stRect;
    // Device 9 gets no flicker filter, device 10 does.
    stAttr.bDeflicker = m_VoDev >= static_cast<VO_DEV>(DEFLICKER_FROM_DEV) ? HI_TRUE : HI_FALSE;
    HI_S32 s32Ret = HI_MPI_VO_SetChnAttr(m_VoDev, i_VoChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set vo channel <%d:%d> attributes failed <0x%x>.", m_VoDev, i_VoChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_VO_EnableChn(m_VoDev, i_VoChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable vo channel <%d:%d> failed <0x%x>.", m_VoDev, i_VoChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    // The channel is already enabled at this point, so a failed rate call turns the result to
    // FALSE but m_bStarted is still set. Later rate changes can then reach the channel, and it
    // still has to be stopped.
    Bool bResult = TRUE;
    if (m_s32SrcFrmRate >= 0) {
        s32Ret = HI_MPI_VO_SetChnFrameRate(m_VoDev, i_VoChn, m_s32SrcFrmRate);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set the channel source <%d:%d> frame rate <%d> failed <0x%x>.", m_VoDev, i_VoChn,
                      m_s32SrcFrmRate, static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        }
    }
    LOG_INFO("start vo channel <%d:%d> fps <%d> ok.", m_VoDev, i_VoChn, m_s32SrcFrmRate);
    m_bStarted = TRUE;
    return bResult;
}

// If the platform refuses, m_bStarted stays TRUE, because the channel counts as running until it
// is really disabled.
Bool CVO::StopChn(VO_CHN i_VoChn)
{
    CMutexGuard objGuard(&m_objChnMutex);
    HI_S32 s32Ret = HI_MPI_VO_DisableChn(m_VoDev, i_VoChn);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable vo channel <%d:%d> failed <0x%x>.", m_VoDev, i_VoChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    m_bStarted = FALSE;
    LOG_DEBUG("stop vo channel <%d:%d> ok.", m_VoDev, i_VoChn);
    return TRUE;
}

Bool CVO::SetVoChnAttr(UInt32 i_u32Priority, const RECT_S* i_pstRect)
{
    if (i_u32Priority > 63 || i_pstRect == nullptr) {
        LOG_ERROR("SetVoChnAttr <%d> <%p> err", i_u32Priority, static_cast<const void*>(i_pstRect));
        return FALSE;
    }
    // Stored before the platform call, so the next StartChn uses this priority even if the call
    // below fails.
    m_u32Priority = i_u32Priority;
    VO_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.u32Priority = i_u32Priority;
    stAttr.stRect = m_stRect;
    stAttr.bDeflicker = HI_FALSE;
    HI_S32 s32Ret = HI_MPI_VO_SetChnAttr(m_VoDev, m_VoChn, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("SetVoChnAttr <%d:%d> attributes failed <0x%x>.", m_VoDev, m_VoChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    return TRUE;
}

// Before the start, the rate is only stored and StartChn sends it. On a running channel it is sent
// at once, even if it equals the stored one. A negative rate is stored but not sent, so a running
// channel keeps its present rate.
void CVO::SetSourceFrameRate(SInt32 i_s32Rate)
{
    CMutexGuard objGuard(&m_objChnMutex);
    m_s32SrcFrmRate = i_s32Rate;
    if (!m_bStarted) {
        LOG_INFO(" SetSourceFrameRate <%d> ,vo dev<%d> chn<%d> not start", i_s32Rate, m_VoDev, m_VoChn);
        return;
    }
    if (i_s32Rate < 0)
        return;
    HI_S32 s32Ret = HI_MPI_VO_SetChnFrameRate(m_VoDev, m_VoChn, i_s32Rate);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("set the channel source <%d:%d> frame rate <%d> failed <0x%x>.", m_VoDev, m_VoChn, i_s32Rate,
                  static_cast<UInt32>(s32Ret));
    else
        LOG_INFO("set the channel source <%d:%d> frame rate <%d> OK.", m_VoDev, m_VoChn, i_s32Rate);
}

// Shares m_s32SrcFrmRate with SetSourceFrameRate, so the later call of the two decides. It differs
// in skipping a rate that is already stored: with 25 stored on a running channel, passing 25 again
// makes no platform call.
void CVO::SetDispFrameRate(SInt32 i_s32Rate)
{
    CMutexGuard objGuard(&m_objChnMutex);
    if (!m_bStarted) {
        m_s32SrcFrmRate = i_s32Rate;
        return;
    }
    if (i_s32Rate == m_s32SrcFrmRate)
        return;
    m_s32SrcFrmRate = i_s32Rate;
    if (i_s32Rate < 0)
        return;
    HI_S32 s32Ret = HI_MPI_VO_SetChnFrameRate(m_VoDev, m_VoChn, i_s32Rate);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("set the channel disp <%d:%d> frame rate <%d> failed <0x%x>.", m_VoDev, m_VoChn, i_s32Rate,
                  static_cast<UInt32>(s32Ret));
    else
        LOG_INFO("set the channel disp <%d:%d> frame rate <%d> OK.", m_VoDev, m_VoChn, i_s32Rate);
}

// Takes no lock and does not test m_bStarted; on a failure the caller gets no result, only a
// message on stderr.
void CVO::ClearChnBuf()
{
    HI_S32 s32Ret = HI_MPI_VO_ClearChnBuffer(m_VoDev, m_VoChn, HI_FALSE);
    if (s32Ret != HI_SUCCESS)
        fprintf(stderr, "clear the vo buffer failed <0x%x>.", static_cast<UInt32>(s32Ret));
}

// HI_TRUE asks the platform to empty the channel buffer completely, where the HI_FALSE in
// ClearChnBuf lets a picture remain. This one also reports failure to the caller.
Bool CVO::ClearChnBufAll()
{
    HI_S32 s32Ret = HI_MPI_VO_ClearChnBuffer(m_VoDev, m_VoChn, HI_TRUE);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("clear vo channel buffer <%d:%d> failed <0x%x>.", m_VoDev, m_VoChn, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("clear vo channel buffer <%d:%d> ok.", m_VoDev, m_VoChn);
    return TRUE;
}
