/*
 * Wraps one channel of an audio input device of the HiSilicon MPP library: it configures and
 * enables the device, hands out captured frames and shuts it down again. Start sets the
 * attributes, enables the device, then the channel, and finally sets the depth of the user frame
 * queue. A reader then waits on GetFd, fetches with GetFrame and gives each frame back with
 * ReleaseFrame. Stop undoes only the steps recorded in m_bDevEnabled and m_bChnEnabled.
 */
#include "mpp/ai.h"

#include <cerrno>
#include <cstring>

#include <poll.h>

#include "baselib/logger.h"
#include "mpp/mpp_glofun.h"

#include "mpi_ai.h"
#include "mpi_sys.h"

namespace {
const AI_CHN AI_CHANNEL = 0;
// Frames the platform keeps for the reader between two of its runs.
const HI_U32 AI_USER_FRAME_DEPTH = 30;
const SInt32 AI_DEVICE_COUNT = 4;
} // namespace

CAI::CAI() : CAI(-1) {}

// The rate (48001) and the bit width (the enum's end marker) are not usable settings, so both must
// be set before Start. The frame size of 480 samples is 10 ms at 48 kHz.
CAI::CAI(AUDIO_DEV i_AiDev)
    : m_AiDev(i_AiDev), m_SampleRate(AUDIO_SAMPLE_RATE_48000 + 1), m_BitWidth(AUDIO_BIT_WIDTH_BUTT),
      m_bDevEnabled(FALSE), m_bChnEnabled(FALSE), m_PtNumPerFrm(480), m_FrmNum(30)
{
}

Bool CAI::Start()
{
    return Start(m_AiDev);
}

// A failure after the device is enabled returns FALSE without undoing the earlier steps; the flags
// keep them for a later Stop. The frame calls and GetFd use m_AiDev, not the device given here.
Bool CAI::Start(AUDIO_DEV i_AiDev)
{
    LOG_DEBUG("ai sample rate:<%u>, bit width:<%u>, sound mode:<%u>.", static_cast<UInt32>(m_SampleRate),
              static_cast<UInt32>(m_BitWidth), static_cast<UInt32>(AUDIO_SOUND_MODE_STEREO));
    AIO_ATTR_S stAttr;
    // As I2S slave, the input takes its clocks from the other side of the bus.
    FillAioAttr(&stAttr, m_SampleRate, m_BitWidth, AIO_MODE_I2S_SLAVE, m_FrmNum, m_PtNumPerFrm);
    HI_S32 s32Ret = HI_MPI_AI_SetPubAttr(i_AiDev, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set the ai device <%d> public attributes failed <0x%x>.", i_AiDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    s32Ret = HI_MPI_AI_Enable(i_AiDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable the ai device <%d> failed <0x%x>.", i_AiDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    m_bDevEnabled = TRUE;
    s32Ret = HI_MPI_AI_EnableChn(i_AiDev, AI_CHANNEL);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("enable ai channel <%u:%u> failed <0x%x>.", static_cast<UInt32>(i_AiDev),
                  static_cast<UInt32>(AI_CHANNEL), static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    m_bChnEnabled = TRUE;
    AI_CHN_PARAM_S stParam;
    memset(&stParam, 0, sizeof(stParam));
    // The parameters are read first so that changing the depth leaves the other fields as the
    // platform set them.
    s32Ret = HI_MPI_AI_GetChnParam(i_AiDev, AI_CHANNEL, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get ai channel <%u:%u> parameter failed <0x%x>.", static_cast<UInt32>(i_AiDev),
                  static_cast<UInt32>(AI_CHANNEL), static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    stParam.u32UsrFrmDepth = AI_USER_FRAME_DEPTH;
    s32Ret = HI_MPI_AI_SetChnParam(i_AiDev, AI_CHANNEL, &stParam);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set ai channel <%u:%u> parameter failed <0x%x>.", static_cast<UInt32>(i_AiDev),
                  static_cast<UInt32>(AI_CHANNEL), static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    LOG_DEBUG("start ai <%d:%d> ok.", i_AiDev, AI_CHANNEL);
    return TRUE;
}

Bool CAI::Stop()
{
    return Stop(m_AiDev);
}

// Undoes Start in reverse, channel before device. Each flag is cleared even when its call fails,
// so a second Stop does not try again; the failure shows only in the result.
Bool CAI::Stop(AUDIO_DEV i_AiDev)
{
    LOG_DEBUG("stop ai <%d:%d> now.", i_AiDev, AI_CHANNEL);
    Bool bResult = TRUE;
    if (m_bChnEnabled) {
        HI_S32 s32Ret = HI_MPI_AI_DisableChn(i_AiDev, AI_CHANNEL);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("disable the ai channel <%d> failed <0x%x>.", AI_CHANNEL, static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        } else {
            LOG_DEBUG("disable the ai channel <%d> ok.", AI_CHANNEL);
        }
        m_bChnEnabled = FALSE;
    }
    if (m_bDevEnabled) {
        HI_S32 s32Ret = HI_MPI_AI_Disable(i_AiDev);
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("disable the ai device <%d> failed <0x%x>.", i_AiDev, static_cast<UInt32>(s32Ret));
            bResult = FALSE;
        }
        m_bDevEnabled = FALSE;
    }
    if (bResult)
        LOG_DEBUG("stop ai <%d:%d> ok.", i_AiDev, AI_CHANNEL);
    return bResult;
}

SInt32 CAI::GetFd()
{
    return HI_MPI_AI_GetFd(m_AiDev, AI_CHANNEL);
}

Bool CAI::FrameWaiting(SInt32 i_s32Fd)
{
    struct pollfd stPoll = {i_s32Fd, POLLIN, 0};
    if (stPoll.fd < 0)
        return FALSE;
    SInt32 s32Ready;
    // The timeout of 0 makes this a check and not a wait; a call interrupted by a signal is
    // repeated.
    do {
        s32Ready = poll(&stPoll, 1, 0);
    } while (s32Ready < 0 && errno == EINTR);
    return s32Ready == 1 && (stPoll.revents & POLLIN) != 0 ? TRUE : FALSE;
}

UInt32 CAI::UserFrameDepth()
{
    return AI_USER_FRAME_DEPTH;
}

Bool CAI::GetFrame(AUDIO_FRAME_S* o_pstFrame)
{
    // HI_FALSE asks for a call that does not block, so an empty queue counts as a failure and is
    // logged. Checking FrameWaiting first avoids that.
    HI_S32 s32Ret = HI_MPI_AI_GetFrame(m_AiDev, AI_CHANNEL, o_pstFrame, nullptr, HI_FALSE);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("get audio frame from ai <%d:%d> failed <0x%x>.", m_AiDev, AI_CHANNEL, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    return TRUE;
}

Bool CAI::ReleaseFrame(AUDIO_FRAME_S* i_pstFrame)
{
    HI_S32 s32Ret = HI_MPI_AI_ReleaseFrame(m_AiDev, AI_CHANNEL, i_pstFrame, nullptr);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("release audio frame to ai <%d:%d> failed <0x%x>.", m_AiDev, AI_CHANNEL, static_cast<UInt32>(s32Ret));
    // A failed release is logged but not passed on to the caller.
    return TRUE;
}

Bool CAI::SetMemConfig()
{
    for (SInt32 s32Dev = 0; s32Dev < AI_DEVICE_COUNT; ++s32Dev) {
        MPP_CHN_S stChn = {HI_ID_AI, s32Dev, 0};
        HI_S32 s32Ret = HI_MPI_SYS_SetMemConf(&stChn, GetMemZoneByParity(s32Dev));
        if (s32Ret != HI_SUCCESS) {
            LOG_ERROR("set ai <%d> memory config failed <0x%x>.", s32Dev, static_cast<UInt32>(s32Ret));
            // Devices already configured keep their setting when a later one fails.
            return FALSE;
        }
    }
    return TRUE;
}
