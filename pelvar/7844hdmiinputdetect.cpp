/*
 * Detects what one HDMI port of an ADV7844 receives and keeps the receiver's capture set-up in
 * step with it. Initialize hands the port's set-up routine to the base class; Detect then measures
 * the video standard and audio rate, compares them with the stored values, and on a change
 * programs the capture, updates m_stInfo and writes the status file. m_stInfo is written under
 * m_objMutex. Each public query opens the I2C bus for itself and closes it before returning.
 */
#include "7844hdmiinputdetect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/thread.h"

#include "extdrv_adv7844/adv784x.h"

#include "encrecbuild.h"

namespace {
const char* const I2C_DEV = "/dev/i2c-0";
const int VIDEO_TRIES = 3;
const int AUDIO_TRIES = 5;
const UInt32 AUDIO_BITS = 16;
// 1920x1200 at 60: reported, but its capture registers are left as they are.
const SInt32 STD_1200P60 = 0x801;

// The status file's names of ports 0-7.
const char* const PORT_NAMES[] = {"hdmi1", "hdmi2", "hdmi3", "hdmi4", "hdmi5", "hdmi6", "dp", "hdbt"};

// i_bWriteHdcp: the HDCP build writes the port's HDCP flag (i_bHdcp) before
// the set-up is finished.
Bool InitHdmi(int fd, int port, Bool i_bWriteHdcp, Bool i_bHdcp)
{
    // Any failed step before the last ends the set-up, so adv7844_hdmi_init_finish is reached only
    // with video, audio and, where written, the HDCP flag in place.
    if (adv784x_video_hmdi_init(fd, port) < 0) {
        LOG_ERROR("initialize adv7844 video failed");
        return FALSE;
    }
    if (adv784x_hdmi_audio_init(fd, port) < 0) {
        LOG_ERROR("initialize adv7844 audio failed");
        return FALSE;
    }
    if (i_bWriteHdcp && adv7844_hdmi_hdcp_enable_set(fd, port, i_bHdcp) < 0) {
        LOG_ERROR("initialize adv7844 hdcp flag for hdmi failed");
        return FALSE;
    }
    adv7844_hdmi_init_finish(fd, port);
    return TRUE;
}

int OpenBus()
{
    // O_CLOEXEC keeps the descriptor out of programs the process starts. The caller has to close
    // it.
    int fd = open(I2C_DEV, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fprintf(stderr, "open %s failed: %s\n", I2C_DEV, strerror(errno));
    return fd;
}
} // namespace

Bool C7844HDMIInputDetect::Initialize(Bool i_bReset)
{
    const Bool bHdcpBuild = EncRecBuild().bDetectorHdcpFlag;
    const Bool bHdcp = m_bHDCPEnable ? TRUE : FALSE;
    // The HDCP build names every port "hdmi" in the status file.
    const char* pszName = "hdmi";
    // The range check guards the table lookup, which has names for ports 0 to 7 only.
    if (!bHdcpBuild)
        pszName = m_s32Port >= 0 && m_s32Port < 8 ? PORT_NAMES[m_s32Port] : "unknown";
    // The lambda captures both flags by value, so the set-up uses the HDCP setting as it was when
    // Initialize was called.
    return InitializePort(
        i_bReset, [bHdcpBuild, bHdcp](int fd, int port) { return InitHdmi(fd, port, bHdcpBuild, bHdcp); }, pszName,
        "hdmi");
}

SInt32 C7844HDMIInputDetect::ReadStandard(int fd)
{
    // Only a clear 1 is lock: a failed read is no lock.
    if (adv784x_hdmi_video_is_locked(fd, m_s32Port) != 1)
        return -1;
    // Preset to "no standard", which is what the caller gets if the measurement stores no code.
    SInt32 s32Code = -1;
    adv784x_hdmi_std_get(fd, m_s32Port, &s32Code);
    return s32Code;
}

SInt32 C7844HDMIInputDetect::DetectVideo(int fd)
{
    // Say 5 is stored and the reads give 7, then 5: they disagree, so the try is spent. If the
    // next try reads 5, it returns at once, because a code equal to the stored one needs no second
    // read.
    for (int i = 0; i < VIDEO_TRIES; ++i) {
        const SInt32 s32Code = ReadStandard(fd);
        if (s32Code == -1)
            continue;
        // The measurement is a dozen separate reads: one that spans the
        // source's change mixes both timings, and the mix can match a third
        // standard. A new standard counts only when the next read agrees, so
        // one change restarts the capture once.
        if (s32Code == m_s32Std || ReadStandard(fd) == s32Code)
            return s32Code;
    }
    return -1;
}

UInt32 C7844HDMIInputDetect::DetectAudio(int fd, Bool& o_bReinit)
{
    for (int i = 0; i < AUDIO_TRIES; ++i) {
        if (adv784x_hdmi_audio_is_locked(fd, m_s32Port) == 1) {
            T_Adv7844AudioInfo stAudio = {0, 0, 0};
            int s32Ret = Adv7844AudioHdmiInfoGet(fd, m_s32Port, &stAudio);
            // An unchanged answer hands back the stored code, not the zeros in stAudio, so Detect
            // sees no rate change.
            if (s32Ret == ADV7844_AUDIO_UNCHANGED)
                return m_u32AudioRateCode;
            if (s32Ret >= 0)
                return stAudio.u16SampleRate;
            LOG_DEBUG("adv7844_hdmi_audio_samplerate_get failed!");
        } else {
            // Without audio lock the audio part is set up again and given 10 ms before the next
            // lock test. If all five tries go this way, the call has slept about 50 ms and returns
            // 0.
            adv784x_hdmi_audio_init(fd, m_s32Port);
            CThread::SleepMs(10);
            o_bReinit = TRUE;
        }
    }
    return 0;
}

SInt32 C7844HDMIInputDetect::Detect()
{
    int fd = OpenBus();
    if (fd < 0)
        return 1;

    SInt32 s32Code = DetectVideo(fd);
    if (s32Code == -1) {
        // The valid flag is dropped on each poll without a standard, even when nothing has changed
        // since the last one and the function returns early below.
        CMutexGuard objGuard(&m_objMutex);
        m_stInfo.u8VideoValid = 0;
    }
    Bool bVideoChanged = FALSE;
    // The log needs the old standard, so m_s32Std is replaced only after it. From then on the new
    // code is the one later polls compare with.
    if (s32Code != m_s32Std) {
        LOG_INFO("something changed, std from 0x%x -> 0x%x, %s -> %s", m_s32Std, s32Code,
                 adv784x_hdmi_std_name(m_s32Std), adv784x_hdmi_std_name(s32Code));
        m_s32Std = s32Code;
        bVideoChanged = TRUE;
    }

    UInt32 u32Rate = 0;
    Bool bAudioChanged = FALSE, bReinit = FALSE;
    // Audio is measured only while there is video. Without it u32Rate stays 0 for the status,
    // while m_u32AudioRateCode keeps the last measured rate.
    if (s32Code != -1) {
        u32Rate = DetectAudio(fd, bReinit);
        {
            CMutexGuard objGuard(&m_objMutex);
            m_stInfo.u32BitWidth = 1;
        }
        if (u32Rate != m_u32AudioRateCode) {
            LOG_INFO("something changed, sample rate %u -> %u.", m_u32AudioRateCode, u32Rate);
            m_u32AudioRateCode = u32Rate;
            bAudioChanged = TRUE;
        }
    }

    // A fresh audio set-up alone is enough to go on: the capture is then programmed and the status
    // written again, but neither changed flag is raised.
    if (!bVideoChanged && !bAudioChanged && !bReinit) {
        close(fd);
        return 1;
    }
    if (s32Code != STD_1200P60 && adv784x_hdmi_mode_set(fd, m_s32Port, s32Code) < 0)
        LOG_ERROR("set adv7844 hdmi capture failed");
    {
        CMutexGuard objGuard(&m_objMutex);
        ConvertTiming(INPUT_KIND_HDMI, s32Code, 0, u32Rate, AUDIO_BITS, &m_stInfo);
        // The changed flags are only ever raised here, not cleared, so a later poll that finds one
        // kind of change leaves the other flag as it was.
        if (bVideoChanged)
            m_stInfo.u8VideoChanged = 1;
        if (bAudioChanged)
            m_stInfo.u8AudioChanged = 1;
    }
    const char* const aKeys[][2] = {{"vi", s32Code == -1 ? "no" : "yes"},
                                    {"vi_timing", adv784x_hdmi_std_name(s32Code)},
                                    {"ai", u32Rate != 0 ? "yes" : "no"}};
    WriteStatus(aKeys, sizeof(aKeys) / sizeof(aKeys[0]));
    close(fd);
    return 1;
}

Bool C7844HDMIInputDetect::GetHDCPStatus()
{
    int fd = OpenBus();
    if (fd < 0)
        return FALSE;
    UInt8 u8Encrypted = 0;
    // A failed bus open or read gives FALSE, the same answer as an unencrypted input, so FALSE
    // does not prove that the source sends without HDCP.
    int s32Ret = adv784x_hdmi_is_HDCP_encrypted(fd, m_s32Port, &u8Encrypted);
    close(fd);
    if (s32Ret < 0) {
        LOG_ERROR("get adv7441 hdmi HDCP status failed.");
        return FALSE;
    }
    return u8Encrypted ? TRUE : FALSE;
}

Bool C7844HDMIInputDetect::IsClockPresent()
{
    int fd = OpenBus();
    if (fd < 0)
        return FALSE;
    UInt8 u8Clock = 0;
    int s32Ret = adv7844_hdmi_tmds_clock_get(fd, m_s32Port, &u8Clock);
    close(fd);
    if (s32Ret < 0) {
        LOG_ERROR("Failed to detect HDMI tmds clock, port <%d>, error <%d>.", m_s32Port, s32Ret);
        return FALSE;
    }
    // Only a value of exactly 1 counts as a clock; errors are reported as no clock.
    return u8Clock == 1 ? TRUE : FALSE;
}
