#include "mediavo.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediafb.h"
#include "mediaplatform.h"
#include "registerspace.h"
#include "voregion.h"

namespace {
// The pixel clock of a user timing: its divider words in the SoC's clock
// registers (the other two of the four are the clock's second stage).
const HI_U32 CLOCK_REG_DIVIDER = 0x20030008;
const HI_U32 CLOCK_REG_FRACTION = 0x2003000C;
const HI_U32 MAX_FRAME_RATE = 240;
const HI_U32 ALL_INTF_TYPES =
    VO_INTF_CVBS | VO_INTF_YPBPR | VO_INTF_VGA | VO_INTF_BT656 | VO_INTF_BT1120 | VO_INTF_HDMI;

typedef std::chrono::steady_clock T_SteadyClock;
typedef T_SteadyClock::time_point T_Time;

bool WindowInLayer(const RECT_S& i_stRect, const SIZE_S& i_stLayer)
{
    return i_stRect.s32X >= 0 && i_stRect.s32Y >= 0 && i_stRect.u32Width >= 2 && i_stRect.u32Height >= 2 &&
           static_cast<HI_U64>(i_stRect.s32X) + i_stRect.u32Width <= i_stLayer.u32Width &&
           static_cast<HI_U64>(i_stRect.s32Y) + i_stRect.u32Height <= i_stLayer.u32Height;
}
} // namespace

// The display clock's schedule: per device whether a change waits and the
// end of the period it is shown at. Under its own lock, which is taken
// inside the platform lock, never around it.
struct CMediaVo::T_Clock {
    std::mutex objLock;
    std::condition_variable objWake;
    bool bStop = false;
    bool abPending[VO_MAX_DEV_NUM] = {};
    T_Time atDue[VO_MAX_DEV_NUM];
    std::thread objThread;
    pid_t s32Pid = getpid();
};

CMediaVo& CMediaVo::Instance()
{
    // Never destroyed: capture threads may still push while the process
    // exits; the clock is stopped by an exit handler that runs before the
    // platform and the board it uses go away.
    static CMediaVo* s_pVo = new CMediaVo();
    return *s_pVo;
}

CMediaVo::CMediaVo() : m_pClock(nullptr), m_bClockOff(false), m_bHandingOn(false), m_s32ClockPid(0)
{
    CBoardFile::Instance();
    CMediaBind::Instance().RegisterSink(HI_ID_VOU, this);
    CMediaPlatform::Instance().RegisterUnit(
        "outputs", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
    atexit(StopClockAtExit);
}

CMediaVo::T_Dev* CMediaVo::Device(VO_DEV i_s32Dev, HI_S32* o_ps32Ret)
{
    if (i_s32Dev < 0 || i_s32Dev >= VO_MAX_DEV_NUM) {
        *o_ps32Ret = HI_ERR_VO_INVALID_DEVID;
        return nullptr;
    }
    return &m_astDev[i_s32Dev];
}

CMediaVo::T_Chn* CMediaVo::Channel(VO_DEV i_s32Dev, VO_CHN i_s32Chn, HI_S32* o_ps32Ret)
{
    T_Dev* pDev = Device(i_s32Dev, o_ps32Ret);
    if (pDev == nullptr)
        return nullptr;
    if (i_s32Chn < 0 || i_s32Chn >= VO_MAX_CHN_NUM) {
        *o_ps32Ret = HI_ERR_VO_INVALID_CHNID;
        return nullptr;
    }
    return &pDev->astChn[i_s32Chn];
}

template <typename T_Fn> HI_S32 CMediaVo::OnDevice(VO_DEV i_s32Dev, T_Fn i_fnWork)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Dev* pDev = Device(i_s32Dev, &s32Ret);
    return pDev != nullptr ? i_fnWork(*pDev) : s32Ret;
}

template <typename T_Fn> HI_S32 CMediaVo::OnChannel(VO_DEV i_s32Dev, VO_CHN i_s32Chn, T_Fn i_fnWork)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Dev, i_s32Chn, &s32Ret);
    return pChn != nullptr ? i_fnWork(*pChn) : s32Ret;
}

HI_S32 CMediaVo::SetPubAttr(VO_DEV i_s32Dev, const VO_PUB_ATTR_S* i_pstAttr, std::string* o_pstrClock)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (i_pstAttr == nullptr)
            return HI_ERR_VO_NULL_PTR;
        if (stDev.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        if (i_pstAttr->enIntfType == 0 || (i_pstAttr->enIntfType & ~ALL_INTF_TYPES) != 0 ||
            i_pstAttr->enIntfSync < VO_OUTPUT_PAL || i_pstAttr->enIntfSync >= VO_OUTPUT_BUTT)
            return HI_ERR_VO_ILLEGAL_PARAM;
        if (i_pstAttr->enIntfSync == VO_OUTPUT_USER) {
            const VO_SYNC_INFO_S& stSync = i_pstAttr->stSyncInfo;
            if (stSync.u16Hact == 0 || stSync.u16Vact == 0)
                return HI_ERR_VO_ILLEGAL_PARAM;
            // The device runs a user timing on whatever pixel clock the program
            // set up before; with none it has no clock to run on.
            CRegisterSpace& objRegs = CRegisterSpace::Instance();
            HI_U32 u32Divider = objRegs.Peek(CLOCK_REG_DIVIDER);
            HI_U32 u32Fraction = objRegs.Peek(CLOCK_REG_FRACTION);
            char szClock[64];
            snprintf(szClock, sizeof(szClock), " clock 0x%08x 0x%08x", u32Divider, u32Fraction);
            *o_pstrClock = szClock;
            if (u32Divider == 0 || u32Fraction == 0)
                return HI_ERR_VO_NOT_CONFIG;
        }
        stDev.stPubAttr = *i_pstAttr;
        stDev.bPubAttr = true;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::SetDispBufLen(VO_DEV i_s32Dev, HI_U32 i_u32Len)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (stDev.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        if (i_u32Len > VO_MAX_DISP_BUF_LEN)
            return HI_ERR_VO_ILLEGAL_PARAM;
        stDev.u32BufLen = i_u32Len;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::GetDispBufLen(VO_DEV i_s32Dev, HI_U32* o_pu32Len)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (o_pu32Len == nullptr)
            return HI_ERR_VO_NULL_PTR;
        *o_pu32Len = stDev.u32BufLen;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::Enable(VO_DEV i_s32Dev)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (!stDev.bPubAttr)
            return HI_ERR_VO_NOT_CONFIG;
        stDev.bEnabled = true;
        stDev.tOrigin = T_SteadyClock::now();
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::Disable(VO_DEV i_s32Dev)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (!stDev.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        for (T_Chn& stChn : stDev.astChn) {
            stChn.bEnabled = false;
            stChn.pShown.reset();
        }
        stDev.bLayerEnabled = false;
        stDev.bEnabled = false;
        Compose(i_s32Dev, T_SteadyClock::now());
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::SetVideoLayerAttr(VO_DEV i_s32Dev, const VO_VIDEO_LAYER_ATTR_S* i_pstAttr)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (i_pstAttr == nullptr)
            return HI_ERR_VO_NULL_PTR;
        if (!stDev.bEnabled || stDev.bLayerEnabled)
            return HI_ERR_VO_NOT_PERM;
        const SIZE_S& stSize = i_pstAttr->stImageSize;
        HI_U64 u64Bytes =
            static_cast<HI_U64>((stSize.u32Width + 1) & ~1u) * (stSize.u32Height + (stSize.u32Height + 1) / 2);
        if (stSize.u32Width < 2 || stSize.u32Height < 2 || stSize.u32Width > CVideoPicture::MAX_SIDE ||
            stSize.u32Height > CVideoPicture::MAX_SIDE || u64Bytes + sizeof(T_VoPictureHeader) > VO_REGION_SIZE ||
            i_pstAttr->enPixFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420 || i_pstAttr->u32DispFrmRt == 0 ||
            i_pstAttr->u32DispFrmRt > MAX_FRAME_RATE)
            return HI_ERR_VO_ILLEGAL_PARAM;
        stDev.stLayer = *i_pstAttr;
        stDev.bLayerAttr = true;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::EnableVideoLayer(VO_DEV i_s32Dev)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (!stDev.bLayerAttr)
            return HI_ERR_VO_NOT_CONFIG;
        if (!stDev.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        stDev.bLayerEnabled = true;
        Compose(i_s32Dev, T_SteadyClock::now());
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::DisableVideoLayer(VO_DEV i_s32Dev)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (!stDev.bLayerEnabled)
            return HI_ERR_VO_NOT_PERM;
        stDev.bLayerEnabled = false;
        Compose(i_s32Dev, T_SteadyClock::now());
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::AttrBatch(VO_DEV i_s32Dev, bool i_bBegin)
{
    return OnDevice(i_s32Dev, [&](T_Dev& stDev) {
        if (!stDev.bEnabled || stDev.bBatch == i_bBegin)
            return HI_ERR_VO_NOT_PERM;
        stDev.bBatch = i_bBegin;
        // The changes of a batch show together, after its end.
        if (!i_bBegin)
            Changed(i_s32Dev);
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::SetChnAttr(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const VO_CHN_ATTR_S* i_pstAttr)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstAttr == nullptr)
            return HI_ERR_VO_NULL_PTR;
        T_Dev& stDev = m_astDev[i_s32Dev];
        if (!stDev.bLayerEnabled)
            return HI_ERR_VO_NOT_PERM;
        if (i_pstAttr->u32Priority > VO_MAX_PRIORITY || !WindowInLayer(i_pstAttr->stRect, stDev.stLayer.stImageSize))
            return HI_ERR_VO_ILLEGAL_PARAM;
        bool bResized = stChn.bAttr && (stChn.stAttr.stRect.u32Width != i_pstAttr->stRect.u32Width ||
                                        stChn.stAttr.stRect.u32Height != i_pstAttr->stRect.u32Height);
        stChn.stAttr = *i_pstAttr;
        stChn.bAttr = true;
        if (bResized && stChn.pShown)
            stChn.pShown = CVideoPicture::Scale(stChn.pShown, i_pstAttr->stRect.u32Width, i_pstAttr->stRect.u32Height);
        Changed(i_s32Dev);
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::EnableChn(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (!stChn.bAttr)
            return HI_ERR_VO_NOT_CONFIG;
        if (!m_astDev[i_s32Dev].bLayerEnabled)
            return HI_ERR_VO_NOT_PERM;
        stChn.bEnabled = true;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::DisableChn(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (!stChn.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        stChn.bEnabled = false;
        stChn.pShown.reset();
        Changed(i_s32Dev);
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::SetChnFrameRate(VO_DEV i_s32Dev, VO_CHN i_s32Chn, HI_S32 i_s32Rate)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (!stChn.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        if (i_s32Rate <= 0 || i_s32Rate > static_cast<HI_S32>(MAX_FRAME_RATE))
            return HI_ERR_VO_ILLEGAL_PARAM;
        stChn.s32FrameRate = i_s32Rate;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::ClearChnBuffer(VO_DEV i_s32Dev, VO_CHN i_s32Chn, bool i_bAll)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (!stChn.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        // Pictures are shown as they arrive, so only "all" changes what is seen.
        if (i_bAll) {
            stChn.pShown.reset();
            Changed(i_s32Dev);
        }
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVo::SendFrame(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const VIDEO_FRAME_INFO_S* i_pstFrame)
{
    return OnChannel(i_s32Dev, i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstFrame == nullptr)
            return HI_ERR_VO_NULL_PTR;
        if (!stChn.bEnabled)
            return HI_ERR_VO_NOT_PERM;
        CVideoPictureRef pPicture;
        HI_S32 s32Ret = CVideoPicture::FromFrame(i_pstFrame->stVFrame, HI_ID_VOU, &pPicture);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        stChn.dqUserFrames.push_back(pPicture);
        if (stChn.dqUserFrames.size() > USER_FRAMES_KEPT)
            stChn.dqUserFrames.pop_front();
        Show(i_s32Dev, i_s32Chn, pPicture);
        return HI_SUCCESS;
    });
}

void CMediaVo::ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture)
{
    if (i_stDest.s32DevId >= 0 && i_stDest.s32DevId < VO_MAX_DEV_NUM && i_stDest.s32ChnId >= 0 &&
        i_stDest.s32ChnId < VO_MAX_CHN_NUM && m_astDev[i_stDest.s32DevId].astChn[i_stDest.s32ChnId].bEnabled)
        Show(i_stDest.s32DevId, i_stDest.s32ChnId, i_pPicture);
}

bool CMediaVo::WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize)
{
    if (i_stDest.s32DevId < 0 || i_stDest.s32DevId >= VO_MAX_DEV_NUM || i_stDest.s32ChnId < 0 ||
        i_stDest.s32ChnId >= VO_MAX_CHN_NUM)
        return false;
    const T_Chn& stChn = m_astDev[i_stDest.s32DevId].astChn[i_stDest.s32ChnId];
    if (!stChn.bAttr)
        return false;
    o_pstSize->u32Width = stChn.stAttr.stRect.u32Width;
    o_pstSize->u32Height = stChn.stAttr.stRect.u32Height;
    return true;
}

void CMediaVo::Show(VO_DEV i_s32Dev, VO_CHN i_s32Chn, const CVideoPictureRef& i_pPicture)
{
    T_Dev& stDev = m_astDev[i_s32Dev];
    T_Chn& stChn = stDev.astChn[i_s32Chn];
    stChn.pShown = CVideoPicture::Scale(i_pPicture, stChn.stAttr.stRect.u32Width, stChn.stAttr.stRect.u32Height);
    ++stChn.u32Pictures;
    Changed(i_s32Dev);
}

void CMediaVo::Compose(VO_DEV i_s32Dev, T_Time i_tPeriodEnd)
{
    T_Dev& stDev = m_astDev[i_s32Dev];
    if (m_pClock != nullptr) {
        std::lock_guard<std::mutex> objGuard(m_pClock->objLock);
        m_pClock->abPending[i_s32Dev] = false;
    }
    stDev.tComposed = T_SteadyClock::now();
    if (!stDev.bEnabled || !stDev.bLayerEnabled) {
        stDev.pComposed.reset();
        Publish(i_s32Dev);
        return;
    }
    auto pLayer =
        std::make_shared<CVideoPicture>(stDev.stLayer.stImageSize.u32Width, stDev.stLayer.stImageSize.u32Height);
    std::vector<VO_CHN> vecOrder;
    for (VO_CHN s32Chn = 0; s32Chn < VO_MAX_CHN_NUM; ++s32Chn) {
        if (stDev.astChn[s32Chn].bEnabled && stDev.astChn[s32Chn].pShown)
            vecOrder.push_back(s32Chn);
    }
    std::stable_sort(vecOrder.begin(), vecOrder.end(), [&stDev](VO_CHN a, VO_CHN b) {
        return stDev.astChn[a].stAttr.u32Priority < stDev.astChn[b].stAttr.u32Priority;
    });
    for (VO_CHN s32Chn : vecOrder) {
        const T_Chn& stChn = stDev.astChn[s32Chn];
        stChn.pShown->CopyInto(*pLayer, static_cast<HI_U32>(stChn.stAttr.stRect.s32X),
                               static_cast<HI_U32>(stChn.stAttr.stRect.s32Y));
        pLayer->m_u64Pts = std::max(pLayer->m_u64Pts, stChn.pShown->m_u64Pts);
        pLayer->m_u32TimeRef = std::max(pLayer->m_u32TimeRef, stChn.pShown->m_u32TimeRef);
    }
    CMediaFb::Instance().Overlay(i_s32Dev, *pLayer);
    ++stDev.u64Compositions;
    stDev.pComposed = pLayer;
    Publish(i_s32Dev);
    // A device bound as a source writes its picture back into the units
    // bound to it (a processing group in front of another output), as of
    // the end of the period it was composed for.
    const T_Time tHandOnBefore = m_tHandOn;
    const bool bHandingOnBefore = m_bHandingOn;
    m_tHandOn = i_tPeriodEnd;
    m_bHandingOn = true;
    CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VOU, i_s32Dev, 0}, pLayer);
    m_tHandOn = tHandOnBefore;
    m_bHandingOn = bHandingOnBefore;
}

void CMediaVo::Recompose(VO_DEV i_s32Dev)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    if (i_s32Dev >= 0 && i_s32Dev < VO_MAX_DEV_NUM)
        Changed(i_s32Dev);
}

// With the platform lock held. Changes while the device shows nothing, or
// inside an attribute batch, wait for the enable or the batch's end.
void CMediaVo::Changed(VO_DEV i_s32Dev)
{
    const T_Dev& stDev = m_astDev[i_s32Dev];
    if (!stDev.bEnabled || !stDev.bLayerEnabled || stDev.bBatch || m_bClockOff)
        return;
    // The layer's rate is never 0 (SetVideoLayerAttr refuses it).
    const std::chrono::nanoseconds objPeriod(1000000000LL / std::max<HI_U32>(1, stDev.stLayer.u32DispFrmRt));
    // A picture another device composed reaches this one as of the end of
    // the period it was composed for, as a write-back device's picture is
    // ready right after its vsync: a late wake-up of the clock delays that
    // composition but does not push the picture into a later period here.
    const T_Time tNow = T_SteadyClock::now();
    const T_Time tAt = m_bHandingOn ? std::min(tNow, m_tHandOn) : tNow;
    // The end of the period running on the device's clock. The periods stay
    // on the grid from the enable whatever a late wake-up of the clock did,
    // as a display's vsync does; a composition made late, at once or asked
    // for by Composed() lies in the current period or an earlier one, so a
    // period still sees at most one composition from the clock.
    const T_Time tFrom = std::max(tAt, stDev.tComposed);
    const T_Time tDue = stDev.tOrigin + ((tFrom - stDev.tOrigin) / objPeriod + 1) * objPeriod;
    if (m_pClock == nullptr || m_pClock->s32Pid != getpid()) {
        // The first change (or the first in a forked child, which has
        // none of its parent's threads): the clock starts.
        T_Clock* pClock = new T_Clock();
        pClock->objThread = std::thread([this, pClock] { ClockLoop(pClock); });
        m_pClock = pClock;
        m_s32ClockPid = pClock->s32Pid;
    }
    std::lock_guard<std::mutex> objGuard(m_pClock->objLock);
    if (!m_pClock->abPending[i_s32Dev]) {
        m_pClock->abPending[i_s32Dev] = true;
        m_pClock->atDue[i_s32Dev] = tDue;
        m_pClock->objWake.notify_all();
    }
}

void CMediaVo::ClockLoop(T_Clock* i_pClock)
{
    pthread_setname_np(pthread_self(), CLOCK_THREAD_NAME);
    T_Clock& stClock = *i_pClock;
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    std::recursive_mutex& objMediaLock = objMedia.Mutex();
    for (;;) {
        {
            std::unique_lock<std::mutex> objWait(stClock.objLock);
            for (;;) {
                if (stClock.bStop)
                    return;
                T_Time tFirst = T_Time::max();
                for (VO_DEV s32Dev = 0; s32Dev < VO_MAX_DEV_NUM; ++s32Dev) {
                    if (stClock.abPending[s32Dev])
                        tFirst = std::min(tFirst, stClock.atDue[s32Dev]);
                }
                if (tFirst == T_Time::max())
                    stClock.objWake.wait(objWait);
                else if (T_SteadyClock::now() >= tFirst)
                    break;
                else
                    stClock.objWake.wait_until(objWait, tFirst);
            }
        }
        // Whoever stops the clock may hold the platform lock: give it up
        // once stopped.
        if (!objMediaLock.try_lock() && !objMedia.LockUnless([&stClock] {
                std::lock_guard<std::mutex> objGuard(stClock.objLock);
                return stClock.bStop;
            }))
            return;
        // The earliest due first: after a late wake-up a device written
        // back into another's input still hands its picture on before that
        // one composes.
        std::vector<std::pair<T_Time, VO_DEV>> vecDue;
        {
            std::lock_guard<std::mutex> objGuard(stClock.objLock);
            const T_Time tNow = T_SteadyClock::now();
            for (VO_DEV s32Dev = 0; s32Dev < VO_MAX_DEV_NUM; ++s32Dev) {
                if (stClock.abPending[s32Dev] && stClock.atDue[s32Dev] <= tNow)
                    vecDue.emplace_back(stClock.atDue[s32Dev], s32Dev);
            }
        }
        std::sort(vecDue.begin(), vecDue.end());
        for (const std::pair<T_Time, VO_DEV>& objDue : vecDue)
            ComposeDue(objDue.second);
        objMediaLock.unlock();
    }
}

// With the platform lock held. A composition written back into another
// device's input makes that device pending in turn: the rounds follow the
// chain (it cannot be longer than the devices).
void CMediaVo::ComposePending()
{
    if (m_pClock == nullptr || m_pClock->s32Pid != getpid())
        return;
    for (int s32Round = 0; s32Round < VO_MAX_DEV_NUM; ++s32Round) {
        std::vector<VO_DEV> vecPending;
        {
            std::lock_guard<std::mutex> objGuard(m_pClock->objLock);
            for (VO_DEV s32Dev = 0; s32Dev < VO_MAX_DEV_NUM; ++s32Dev) {
                if (m_pClock->abPending[s32Dev])
                    vecPending.push_back(s32Dev);
            }
        }
        if (vecPending.empty())
            return;
        for (VO_DEV s32Dev : vecPending)
            ComposeDue(s32Dev);
    }
}

// A pending change composed for the end of its period (or now, when that
// is still to come); a batch begun after the change was noted shows at its
// end.
void CMediaVo::ComposeDue(VO_DEV i_s32Dev)
{
    T_Time tPeriodEnd = T_SteadyClock::now();
    {
        std::lock_guard<std::mutex> objGuard(m_pClock->objLock);
        if (m_astDev[i_s32Dev].bBatch) {
            m_pClock->abPending[i_s32Dev] = false;
            return;
        }
        if (m_pClock->abPending[i_s32Dev])
            tPeriodEnd = std::min(tPeriodEnd, m_pClock->atDue[i_s32Dev]);
    }
    Compose(i_s32Dev, tPeriodEnd);
}

// With the platform lock held (Reset, the exit handler): the clock's
// thread never blocks on that lock, so it ends promptly.
void CMediaVo::StopClock()
{
    T_Clock* pClock = m_pClock;
    if (pClock == nullptr || pClock->s32Pid != getpid())
        return;
    {
        std::lock_guard<std::mutex> objGuard(pClock->objLock);
        pClock->bStop = true;
    }
    pClock->objWake.notify_all();
    pClock->objThread.join();
    m_pClock = nullptr;
    delete pClock;
}

void CMediaVo::StopClockAtExit()
{
    CMediaVo& objVo = Instance();
    // A forked child has none of its parent's clock, and the lock may have
    // been held by the clock when it forked.
    const int s32ClockPid = objVo.m_s32ClockPid.load();
    if (s32ClockPid != 0 && s32ClockPid != getpid())
        return;
    std::unique_lock<std::recursive_mutex> objGuard = CMediaPlatform::Instance().LockAtExit();
    if (!objGuard)
        return;
    objVo.StopClock();
    objVo.m_bClockOff = true;
}

void CMediaVo::Publish(VO_DEV i_s32Dev)
{
    T_Dev& stDev = m_astDev[i_s32Dev];
    CBoardFile& objBoard = CBoardFile::Instance();
    CBoardLockGuard objGuard(objBoard);
    // No region until the device first shows something.
    if (!stDev.pComposed && objBoard.FindRegion(VoRegionName(i_s32Dev)) == nullptr)
        return;
    uint8_t* pRegion = objBoard.Region(VoRegionName(i_s32Dev), VO_REGION_SIZE);
    if (pRegion == nullptr)
        return; // the board is full: simctl has nothing to save, the device works on
    T_VoPictureHeader stHeader;
    memset(&stHeader, 0, sizeof(stHeader));
    memcpy(stHeader.acMagic, VO_REGION_MAGIC, sizeof(stHeader.acMagic));
    stHeader.u64Sequence = stDev.u64Compositions;
    stHeader.u64ComposedUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(stDev.tComposed.time_since_epoch()).count());
    if (stDev.pComposed) {
        stHeader.u32Width = stDev.pComposed->Width();
        stHeader.u32Height = stDev.pComposed->Height();
        stHeader.u32Stride = stDev.pComposed->Stride();
        stHeader.u64Pts = stDev.pComposed->m_u64Pts;
        memcpy(pRegion + sizeof(stHeader), stDev.pComposed->Luma(), stDev.pComposed->DataSize());
    }
    memcpy(pRegion, &stHeader, sizeof(stHeader));
}

CVideoPictureRef CMediaVo::Composed(VO_DEV i_s32Dev)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    ComposePending();
    return (i_s32Dev >= 0 && i_s32Dev < VO_MAX_DEV_NUM) ? m_astDev[i_s32Dev].pComposed : CVideoPictureRef();
}

HI_U64 CMediaVo::Compositions(VO_DEV i_s32Dev)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    return (i_s32Dev >= 0 && i_s32Dev < VO_MAX_DEV_NUM) ? m_astDev[i_s32Dev].u64Compositions : 0;
}

std::chrono::steady_clock::time_point CMediaVo::DisplayOrigin(VO_DEV i_s32Dev)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    return (i_s32Dev >= 0 && i_s32Dev < VO_MAX_DEV_NUM) ? m_astDev[i_s32Dev].tOrigin : T_Time();
}

std::deque<CVideoPictureRef> CMediaVo::UserFrames(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Dev, i_s32Chn, &s32Ret);
    return pChn ? pChn->dqUserFrames : std::deque<CVideoPictureRef>();
}

void CMediaVo::Dump(std::string& io_strOut) const
{
    char szLine[240];
    for (VO_DEV s32Dev = 0; s32Dev < VO_MAX_DEV_NUM; ++s32Dev) {
        const T_Dev& stDev = m_astDev[s32Dev];
        if (!stDev.bPubAttr)
            continue;
        snprintf(szLine, sizeof(szLine),
                 "  device %d: %s, type 0x%x, sync %d, buffers %u, layer %s %ux%u@%u, %llu compositions\n", s32Dev,
                 stDev.bEnabled ? "enabled" : "disabled", stDev.stPubAttr.enIntfType,
                 static_cast<int>(stDev.stPubAttr.enIntfSync), stDev.u32BufLen,
                 stDev.bLayerEnabled ? "enabled" : "disabled", stDev.stLayer.stImageSize.u32Width,
                 stDev.stLayer.stImageSize.u32Height, stDev.stLayer.u32DispFrmRt,
                 static_cast<unsigned long long>(stDev.u64Compositions));
        io_strOut += szLine;
        for (VO_CHN s32Chn = 0; s32Chn < VO_MAX_CHN_NUM; ++s32Chn) {
            const T_Chn& stChn = stDev.astChn[s32Chn];
            if (!stChn.bAttr)
                continue;
            const RECT_S& stRect = stChn.stAttr.stRect;
            snprintf(
                szLine, sizeof(szLine),
                "    channel %d: %s, window %d,%d %ux%u, priority %u, rate %d, %u pictures, %zu user frames kept\n",
                s32Chn, stChn.bEnabled ? "enabled" : "disabled", stRect.s32X, stRect.s32Y, stRect.u32Width,
                stRect.u32Height, stChn.stAttr.u32Priority, stChn.s32FrameRate, stChn.u32Pictures,
                stChn.dqUserFrames.size());
            io_strOut += szLine;
        }
    }
}

void CMediaVo::Reset()
{
    StopClock();
    for (VO_DEV s32Dev = 0; s32Dev < VO_MAX_DEV_NUM; ++s32Dev) {
        bool bShowing = m_astDev[s32Dev].pComposed != nullptr;
        m_astDev[s32Dev] = T_Dev();
        if (bShowing)
            Publish(s32Dev);
    }
}
