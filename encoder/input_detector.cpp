/*
 * Watches one ADV7441 input chip over I2C and keeps the capture settings that match the signal it
 * finds. A detector's thread sets the chip up once through Initialize, then repeats Detect until a
 * stop is requested. Detect compares the chip's standard code with the last one taken; on a
 * difference, ConvertTiming fills m_stInfo under m_objMutex and the status file is updated.
 * GetInfo hands the settings to a caller together with the change flags, which it clears. The
 * classes per input supply the driver functions, the EDID choice and the names, while the base
 * class holds the shared sequences.
 */
#include "encoder/input_detector.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/devicetypes.h"
#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/xmlinfofile.h"

#include "extdrv_adv7441/adv7441.h"

#include "mpi_reg.h"

namespace {
const char* const I2C_BUS = "/dev/i2c-0";

// The lines around an EDID write on boards whose EDID memory sits behind a
// write protect: GPIO1 bit 1 high while writing, GPIO8 bit 2 low releases
// the protect.
const UInt32 GPIO1_1_ADDR = 0x20160008;
const UInt32 GPIO1_1_HIGH = 2;
const UInt32 GPIO8_2_ADDR = 0x201D0010;
const UInt32 GPIO8_2_PROTECT = 4;
const UInt32 EDID_RELEASE_MS = 50;

// An analogue pass without a signal makes three reads with 100 ms after each, so it holds the bus
// open for about 300 ms before it accepts code 0.
const UInt32 ANALOGUE_READS = 3;
const UInt32 DIGITAL_ATTEMPTS = 3;
const UInt32 AUDIO_READINGS = 3;
const UInt32 RETRY_PAUSE_MS = 100;
// A pause between passes, not a fixed period: the time Detect itself takes comes on top.
const UInt32 ENTRY_PERIOD_MS = 100;

// Differs from 0, the analogue code for no signal. The first analogue pass therefore counts as a
// change even with nothing connected (-1 to 0), while a digital input that starts without a signal
// stays at -1 and reports nothing.
const SInt32 NO_CODE = -1;
// HDMI 1920x1200 at normal blanking: the chip keeps the set-up it has.
const SInt32 HDMI_1200P_NORMAL_BLANKING = 0x801;
const UInt32 RATE_NEEDING_REG5A = 44100;

const char* const VIDEO_FAILED = "initialize adv7441 video failed";
const char* const AUDIO_FAILED = "initialize adv7441 audio failed";
const char* const HDCP_FAILED = "initialize adv7441 hdcp flag for hdmi failed";
const char* const EDID_FAILED = "initialize adv7441 edid for hdmi failed";

// The name tables are indexed by chip number, hence the check for less than 4 in InitializeInput.
// Two chips may share a name: chips 0 and 1 are both "vga2".
const char* const VGA_NAMES[4] = {"vga2", "vga2", "vga1", "vga1"};
const char* const CVBS_NAMES[4] = {"cvbs2", "cvbs2", "cvbs1", "cvbs1"};
const char* const YPBPR_NAMES[4] = {"ypbpr1", "ypbpr1", "ypbpr1", "ypbpr1"};
const char* const DVI_NAMES[4] = {"dvii1", "dvii1", "dvii1", "dvii1"};
const char* const HDMI_NAMES[4] = {"hdmi3", "hdmi4", "hdmi1", "hdmi2"};

// Sets keys of the status file's section (type "string") and saves it, when
// the file loads.
void WriteStatus(std::initializer_list<std::pair<const char*, const char*>> i_lstKeys)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    // Save follows a successful Load only, so keys that are not in the list keep their loaded
    // values and a file that cannot be read is not replaced by a nearly empty one.
    if (objFile.Load() != 0)
        return;
    for (const auto& k : i_lstKeys)
        objFile.SetParam(DEVICE_INFO_SECTION, k.first, "string", k.second);
    objFile.Save();
}

// The failure text is itself the format string and must hold exactly one conversion for the
// unsigned result. A failed write is logged but not reported, so the caller's sequence runs on to
// its end.
void SetReg(UInt32 i_u32Addr, UInt32 i_u32Value, const char* i_pszFailed)
{
    SInt32 s32Ret = HI_MPI_SYS_SetReg(i_u32Addr, i_u32Value);
    if (s32Ret != 0)
        LOG_ERROR(i_pszFailed, (unsigned)s32Ret);
}

const char* YesNo(bool i_bYes)
{
    return i_bYes ? "yes" : "no";
}
} // namespace

// Starting from NO_CODE and rate 0 means that the first standard or audio rate found differs from
// the stored one and is published.
CInputDetector::CInputDetector(UInt32 i_u32ChipNo)
    : m_u32ChipNo(i_u32ChipNo), m_s32LastStd(NO_CODE), m_u32LastSampleRate(0)
{
}

CInputDetector::~CInputDetector()
{
    // The derived destructors have joined already when this runs; joining again here covers a
    // derived class that does not.
    StopAndJoin();
}

// The answer for inputs without HDCP. The HDMI and DVI-D detectors override it and ask the chip.
Bool CInputDetector::GetHDCPStatus()
{
    return FALSE;
}

// Copies the settings and takes the change flags in one locked step. The flags are cleared in the
// member, not in the copy, so the caller sees each change once; with two callers, only the first
// would learn of it.
Bool CInputDetector::GetInfo(C7441Info* o_pstInfo)
{
    KIV_ASSERT(o_pstInfo);
    CMutexGuard objGuard(&m_objMutex);
    *o_pstInfo = m_stInfo;
    m_stInfo.bVideoChanged = 0;
    m_stInfo.bAudioChanged = 0;
    return o_pstInfo->bVideoChanged || o_pstInfo->bAudioChanged;
}

// Returns a descriptor that the caller must close, or a negative value. The flag selects where a
// failure goes: the log for set-up, stderr for the repeated detection passes.
int CInputDetector::OpenBus(bool i_bLog)
{
    int s32Fd = open(I2C_BUS, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0) {
        if (i_bLog)
            LOG_ERROR("open %s failed: %s", I2C_BUS, strerror(errno));
        else
            fprintf(stderr, "open %s failed: %s\n", I2C_BUS, strerror(errno));
    }
    return s32Fd;
}

// Sorts the boards by how their EDID memory is loaded. A new device type must be added here before
// an HDMI, DVI-D or VGA detector can run on it, since an unlisted one ends in the assertion.
CInputDetector::E_EdidBoards CInputDetector::EdidBoards()
{
    switch (g_eTXDeviceType) {
    case TX_DEVICE_BOARD_2:
    case TX_DEVICE_BOARD_3:
    case TX_DEVICE_MIXER:
    case TX_DEVICE_BOARD_5:
    case TX_DEVICE_CORVAN:
    case TX_DEVICE_BOARD_9: return BOARDS_861_EVERY_TIME;
    case TX_DEVICE_CORVEL:
    case TX_DEVICE_MERION:
    case TX_DEVICE_MERISK: return BOARDS_PROTECTED;
    case TX_DEVICE_BOARD_0:
    case TX_DEVICE_BOARD_1: return BOARDS_OWN_TABLES;
    default: KIV_ASSERT_MSG(false, "EDID handling of the device type");
    }
}

// The set-up shared by the inputs: reset, pause, the steps in list order, then the EDID. The first
// failure skips the rest. The status file is then set to "no signal" for the selected input, also
// when the bus could not be opened or a step failed; only a failed load into protected EDID memory
// returns before that.
Bool CInputDetector::InitializeInput(UInt32 i_u32PauseMs, std::initializer_list<T_InitStep> i_lstSteps,
                                     const std::function<T_Edid()>& i_fnEdid, const char* const (&i_apszViSelect)[4],
                                     const char* i_pszAiSelect)
{
    KIV_ASSERT(m_u32ChipNo < 4);
    Bool bOk = FALSE;
    int s32Fd = OpenBus(true);
    if (s32Fd >= 0) {
        bOk = adv7441_reset(s32Fd, m_u32ChipNo) >= 0;
        if (bOk)
            CThread::SleepMs(i_u32PauseMs);
        // The steps run strictly in the order given, and none runs after a failed reset or a
        // failed predecessor.
        for (const T_InitStep& s : i_lstSteps) {
            if (!bOk)
                break;
            if (s.fnCall(s32Fd, m_u32ChipNo) < 0) {
                LOG_ERROR("%s", s.pszFailed);
                bOk = FALSE;
            }
        }
        // The EDID choice is evaluated only here, after the steps have succeeded. Inputs without
        // an EDID pass an empty function, which tests as false.
        if (bOk && i_fnEdid) {
            int s32Edid = LoadEdid(s32Fd, i_fnEdid());
            // Negative means the protected load failed: the descriptor is closed here because the
            // common close below is not reached, and the status file stays untouched.
            if (s32Edid < 0) {
                close(s32Fd);
                return FALSE;
            }
            bOk = s32Edid > 0;
        }
        close(s32Fd);
    }
    WriteStatus({{"vi_select", i_apszViSelect[m_u32ChipNo]},
                 {"ai_select", i_pszAiSelect},
                 {"vi", "no"},
                 {"ai", "no"},
                 {"vi_timing", "none"},
                 {"ai_info", "none"}});
    return bOk;
}

// Returns 1 when loaded or nothing was to be loaded, 0 when a plain load failed, and -1 when a
// protected load failed. InitializeInput treats the two failures differently.
int CInputDetector::LoadEdid(int i_s32Fd, const T_Edid& i_stEdid)
{
    switch (i_stEdid.eLoad) {
    case EDID_NONE: return 1;
    case EDID_INIT:
    case EDID_WRITE: {
        int s32Ret = i_stEdid.eLoad == EDID_INIT
                         ? adv7441_edid_init(i_s32Fd, m_u32ChipNo, i_stEdid.pTable, ADV7441_EDID_LEN)
                         : adv7441_edid_write(i_s32Fd, m_u32ChipNo, i_stEdid.pTable, ADV7441_EDID_LEN);
        if (s32Ret < 0) {
            LOG_ERROR("%s", EDID_FAILED);
            return 0;
        }
        return 1;
    }
    // Leaves the switch for the sequence below, which no other load kind reaches.
    case EDID_PROTECTED: break;
    }
    // Both lines must be set before the write, and the pause gives the release time to take
    // effect. Afterwards they are put back in reverse order, the protect first.
    SetReg(GPIO1_1_ADDR, GPIO1_1_HIGH, "SetReg:GPIO1_1_ADDR high to write edid err:%0x");
    SetReg(GPIO8_2_ADDR, 0, "SetReg:GPIO8_2_ADDR-cancel eeprom write protect err:%0x");
    CThread::SleepMs(EDID_RELEASE_MS);
    bool bLoaded = adv7441_edid_init(i_s32Fd, m_u32ChipNo, i_stEdid.pTable, ADV7441_EDID_LEN) >= 0;
    if (!bLoaded)
        LOG_ERROR("%s", EDID_FAILED);
    // The memory is never left writable, also after a failed load.
    SetReg(GPIO8_2_ADDR, GPIO8_2_PROTECT, "SetReg:GPIO8_2_ADDR-open eeprom write protect err:%0x");
    SetReg(GPIO1_1_ADDR, 0, "SetReg:GPIO1_1_ADDR low err:%0x");
    return bLoaded ? 1 : -1;
}

// One pass for VGA and YPbPr: reads the standard until it is non-zero, at most three times, and
// applies it when it differs from the last. Reads of 0, 0, 0x1008 give 0x1008 after two pauses.
// Three zeros after 0x1008 are a change as well, the loss of the signal.
void CInputDetector::DetectAnalogue(int (*i_fnGet)(int, unsigned int, int*), const char* i_pszGetFailed,
                                    const char* (*i_fnName)(int), int (*i_fnSet)(int, unsigned int, int),
                                    UInt32 i_u32Type)
{
    int s32Fd = OpenBus(false);
    if (s32Fd < 0)
        return;
    // 0 is no signal: the chip may still be locking, so look again.
    int s32Std = 0;
    for (UInt32 i = 0; i < ANALOGUE_READS; ++i) {
        if (i_fnGet(s32Fd, m_u32ChipNo, &s32Std) < 0)
            fputs(i_pszGetFailed, stderr);
        if (s32Std != 0)
            break;
        CThread::SleepMs(RETRY_PAUSE_MS);
    }
    if (s32Std != m_s32LastStd)
        ApplyAnalogueChange(s32Fd, s32Std, i_fnName, i_fnSet, i_u32Type);
    close(s32Fd);
}

void CInputDetector::TakeStd(SInt32 i_s32Std, const char* (*i_fnName)(int))
{
    // Logged before the assignment, as the message needs the old code as well as the new one.
    LOG_INFO("something changed, std from 0x%x -> 0x%x, %s -> %s", (unsigned)m_s32LastStd, (unsigned)i_s32Std,
             i_fnName(m_s32LastStd), i_fnName(i_s32Std));
    m_s32LastStd = i_s32Std;
}

// Sets the chip to the new standard before publishing it, so whoever sees bVideoChanged finds that
// call already made. A null i_fnSet, as CVBS passes, leaves the chip as it is.
void CInputDetector::ApplyAnalogueChange(int i_s32Fd, SInt32 i_s32Std, const char* (*i_fnName)(int),
                                         int (*i_fnSet)(int, unsigned int, int), UInt32 i_u32Type)
{
    TakeStd(i_s32Std, i_fnName);
    if (i_fnSet)
        i_fnSet(i_s32Fd, m_u32ChipNo, i_s32Std);
    {
        // The lock covers just the update of m_stInfo; the slower bus access and file write stay
        // outside, so GetInfo does not wait for them.
        CMutexGuard objGuard(&m_objMutex);
        ConvertTiming(0, i_u32Type, (UInt32)i_s32Std, 0, 0, 0, &m_stInfo);
        m_stInfo.bVideoChanged = 1;
        m_stInfo.bAudioChanged = 0;
    }
    // Both "nothing" codes count here: 0 from the analogue matchers and NO_CODE.
    WriteStatus({{"vi", YesNo(i_s32Std != 0 && i_s32Std != NO_CODE)}, {"vi_timing", i_fnName(i_s32Std)}});
}

// Tries up to three times, without a pause, to detect a signal and match its standard. A signal
// whose standard is not recognised uses up an attempt like a missing one.
SInt32 CInputDetector::SearchDigital(int i_s32Fd, int (*i_fnGet)(int, unsigned int, int*))
{
    for (UInt32 i = 0; i < DIGITAL_ATTEMPTS; ++i) {
        if (adv7441_hdmi_signal_detect(i_s32Fd, m_u32ChipNo) <= 0)
            continue;
        int s32Std = NO_CODE;
        if (i_fnGet(i_s32Fd, m_u32ChipNo, &s32Std) < 0)
            LOG_ERROR("adv7741_hdmi_std_get failed!\n");
        if (s32Std != NO_CODE)
            return s32Std;
    }
    CMutexGuard objGuard(&m_objMutex);
    // Withdraws the validity at once but raises no change flag; the caller does that when NO_CODE
    // differs from the last code.
    m_stInfo.bVideoValid = 0;
    return NO_CODE;
}

// Opens the bus for itself, so it does not depend on a detection pass. A bus or read failure gives
// the same FALSE as an unprotected source.
Bool CInputDetector::ReadHdcpStatus()
{
    int s32Fd = OpenBus(false);
    if (s32Fd < 0)
        return FALSE;
    int s32Status = 0;
    int s32Ret = adv7441_hdcp_status_get(s32Fd, m_u32ChipNo, &s32Status);
    close(s32Fd);
    if (s32Ret < 0) {
        LOG_ERROR("get adv7441 hdmi HDCP status failed.");
        return FALSE;
    }
    return s32Status ? TRUE : FALSE;
}

// The thread body of the detectors. A failed Initialize ends the thread without another attempt. A
// stop request is noticed between passes, so a join may wait for a whole pass plus the pause.
void CInputDetector::RunDetection()
{
    if (!Initialize(true))
        return;
    while (!IsStopRequested()) {
        Detect();
        CThread::SleepMs(ENTRY_PERIOD_MS);
    }
}

// ---- HDMI -----------------------------------------------------------------

CHDMIInputDetector::CHDMIInputDetector(UInt32 i_u32ChipNo, Bool i_bHdcpEnable)
    : CInputDetector(i_u32ChipNo), m_bHdcpEnable(i_bHdcpEnable)
{
}

// Each detector joins its thread before its own part is gone, so a running
// Entry never calls into a half-destroyed object.
CHDMIInputDetector::~CHDMIInputDetector()
{
    StopAndJoin();
}

void CHDMIInputDetector::Entry()
{
    RunDetection();
}

// The audio step follows the video step, and HDCP is switched on or off explicitly either way. The
// update flag matters on the boards with protected EDID memory alone: false leaves that memory
// unwritten.
Bool CHDMIInputDetector::Initialize(bool i_bUpdateEdid)
{
    int s32Hdcp = m_bHdcpEnable ? 1 : 0;
    return InitializeInput(
        100,
        {{adv7441_video_hmdi_init, VIDEO_FAILED},
         {adv7441_hdmi_audio_init, AUDIO_FAILED},
         {[s32Hdcp](int fd, unsigned int chipno) { return adv7441_hdcp_enable_set(fd, chipno, s32Hdcp); },
          HDCP_FAILED}},
        [i_bUpdateEdid]() -> T_Edid {
            switch (EdidBoards()) {
            case BOARDS_861_EVERY_TIME: return {EDID_INIT, adv7441_edid_only_861_table};
            case BOARDS_PROTECTED: return {i_bUpdateEdid ? EDID_PROTECTED : EDID_NONE, adv7441_edid_only_861_table};
            case BOARDS_OWN_TABLES: break;
            }
            return {EDID_INIT, adv7441_edid_table};
        },
        HDMI_NAMES, "hdmi");
}

// Returns the rate of the last round, 0 if that round found no audio or could not read it.
// Readings of 44100, 48000, 48000 end with 48000. io_bReinit is only ever set, so it keeps its
// value across two calls.
UInt32 CHDMIInputDetector::MeasureAudio(int i_s32Fd, bool& io_bReinit)
{
    UInt32 u32Rate = 0, u32LastRead = 0;
    for (UInt32 i = 0; i < AUDIO_READINGS; ++i) {
        u32Rate = 0;
        if (adv7441_hdmi_audio_detect(i_s32Fd, m_u32ChipNo) <= 0) {
            // No audio: the audio set-up may have been lost, write it again.
            adv7441_hdmi_audio_init(i_s32Fd, m_u32ChipNo);
            CThread::SleepMs(RETRY_PAUSE_MS);
            io_bReinit = true;
            continue;
        }
        unsigned int u32Read = 0;
        if (adv7441_hdmi_audio_samplerate_get(i_s32Fd, m_u32ChipNo, &u32Read) < 0) {
            LOG_ERROR("adv7441_hdmi_audio_samplerate_get failed!\n");
            continue;
        }
        u32Rate = u32Read;
        // Two equal readings in a row are taken as settled.
        if (u32Rate > 0 && u32Rate == u32LastRead)
            break;
        u32LastRead = u32Rate;
    }
    return u32Rate;
}

// One pass: standard first, then the audio rate, then the update if anything differs. A signal
// lost after 0x704 with 48 kHz gives code -1 and rate 0, so both the video and the audio change
// are flagged.
Bool CHDMIInputDetector::Detect()
{
    int s32Fd = OpenBus(false);
    if (s32Fd < 0)
        return TRUE;
    SInt32 s32Std = SearchDigital(s32Fd, adv7441_hdmi_std_get);
    bool bVideoChanged = s32Std != m_s32LastStd;
    if (bVideoChanged)
        TakeStd(s32Std, adv7441_hdmi_string);

    UInt32 u32Rate = 0;
    bool bReinit = false;
    // Without a video standard the audio is not measured and the rate stays 0.
    if (s32Std != NO_CODE) {
        u32Rate = MeasureAudio(s32Fd, bReinit);
        // A new standard with 44.1 kHz audio needs register 0x5A written
        // before the rate reads true.
        if (bVideoChanged && u32Rate == RATE_NEEDING_REG5A) {
            adv7441_hdmi_reg5a_set(s32Fd, m_u32ChipNo);
            u32Rate = MeasureAudio(s32Fd, bReinit);
        }
    }
    bool bAudioChanged = u32Rate != m_u32LastSampleRate;
    if (bAudioChanged) {
        LOG_INFO("something changed, sample rate %u -> %u.", m_u32LastSampleRate, u32Rate);
        m_u32LastSampleRate = u32Rate;
    }
    // A rewritten audio set-up also leads to the update below, even when standard and rate are as
    // before; no change flag is raised in that case.
    if (!bVideoChanged && !bAudioChanged && !bReinit) {
        close(s32Fd);
        return TRUE;
    }

    if (s32Std != HDMI_1200P_NORMAL_BLANKING && adv7441_hdmi_std_set(s32Fd, m_u32ChipNo, s32Std) < 0)
        LOG_ERROR("set adv7441 hdmi capture failed");
    {
        CMutexGuard objGuard(&m_objMutex);
        ConvertTiming(0, ADV7441_INPUT_HDMI, (UInt32)s32Std, 0, u32Rate, 16, &m_stInfo);
        // The flags are set but not cleared here, so a change that GetInfo has not yet fetched
        // survives later passes.
        if (bVideoChanged)
            m_stInfo.bVideoChanged = 1;
        if (bAudioChanged)
            m_stInfo.bAudioChanged = 1;
    }
    WriteStatus(
        {{"vi", YesNo(s32Std != NO_CODE)}, {"vi_timing", adv7441_hdmi_string(s32Std)}, {"ai", YesNo(u32Rate != 0)}});
    close(s32Fd);
    return TRUE;
}

Bool CHDMIInputDetector::GetHDCPStatus()
{
    return ReadHdcpStatus();
}

// ---- DVI-D ----------------------------------------------------------------

CDVIDInputDetector::CDVIDInputDetector(UInt32 i_u32ChipNo, Bool i_bHdcpEnable)
    : CInputDetector(i_u32ChipNo), m_bHdcpEnable(i_bHdcpEnable)
{
}

CDVIDInputDetector::~CDVIDInputDetector()
{
    StopAndJoin();
}

void CDVIDInputDetector::Entry()
{
    RunDetection();
}

// Like HDMI but without an audio step. The board assertion sits in the EDID function and so takes
// effect only once the steps before it have succeeded.
Bool CDVIDInputDetector::Initialize(bool i_bUpdateEdid)
{
    int s32Hdcp = m_bHdcpEnable ? 1 : 0;
    return InitializeInput(
        100,
        {{Adv7441VideoDviInit, VIDEO_FAILED},
         {[s32Hdcp](int fd, unsigned int chipno) { return adv7441_hdcp_enable_set(fd, chipno, s32Hdcp); },
          HDCP_FAILED}},
        [i_bUpdateEdid]() -> T_Edid {
            // Only the boards with the protected EDID memory have a DVI-D input.
            KIV_ASSERT(EdidBoards() == BOARDS_PROTECTED);
            return {i_bUpdateEdid ? EDID_PROTECTED : EDID_NONE, adv7441_edid_dvi_861_table};
        },
        DVI_NAMES, "dvi");
}

// Acts on a changed standard only. Rate 0 makes ConvertTiming mark the audio invalid, and the
// audio change flag is left alone.
Bool CDVIDInputDetector::Detect()
{
    int s32Fd = OpenBus(false);
    if (s32Fd < 0)
        return TRUE;
    SInt32 s32Std = SearchDigital(s32Fd, Adv7441DviStdGet);
    if (s32Std != m_s32LastStd) {
        TakeStd(s32Std, adv7441_dvi_string);
        if (Adv7441DviStdSet(s32Fd, m_u32ChipNo, s32Std) < 0)
            LOG_ERROR("set adv7441 hdmi capture failed");
        {
            CMutexGuard objGuard(&m_objMutex);
            ConvertTiming(0, ADV7441_INPUT_DVI, (UInt32)s32Std, 0, 0, 0, &m_stInfo);
            m_stInfo.bVideoChanged = 1;
        }
        WriteStatus({{"vi", YesNo(s32Std != NO_CODE)}, {"vi_timing", adv7441_dvi_string(s32Std)}, {"ai", "no"}});
    }
    close(s32Fd);
    return TRUE;
}

Bool CDVIDInputDetector::GetHDCPStatus()
{
    return ReadHdcpStatus();
}

// ---- VGA ------------------------------------------------------------------

CVGAInputDetector::CVGAInputDetector(UInt32 i_u32ChipNo) : CInputDetector(i_u32ChipNo) {}

CVGAInputDetector::~CVGAInputDetector()
{
    StopAndJoin();
}

void CVGAInputDetector::Entry()
{
    RunDetection();
}

// The EDID handling depends on the board: none on the first group, the protected load when asked
// for on the second, and a plain write of the board's own table on the third.
Bool CVGAInputDetector::Initialize(bool i_bUpdateEdid)
{
    return InitializeInput(
        10, {{adv7441_vga_init, VIDEO_FAILED}},
        [i_bUpdateEdid]() -> T_Edid {
            switch (EdidBoards()) {
            case BOARDS_861_EVERY_TIME: break;
            case BOARDS_PROTECTED: return {i_bUpdateEdid ? EDID_PROTECTED : EDID_NONE, adv7441_edid_vga_table};
            case BOARDS_OWN_TABLES: return {EDID_WRITE, adv7441_edid_vga};
            }
            return {EDID_NONE, nullptr};
        },
        VGA_NAMES, "none");
}

Bool CVGAInputDetector::Detect()
{
    DetectAnalogue(adv7441_vga_std_get, "adv7441_vga_std_get failed!\n", adv7441_vga_string, adv7441_vga_mode_set,
                   ADV7441_INPUT_VGA);
    return TRUE;
}

// ---- YPbPr ----------------------------------------------------------------

CYPbPrInputDetector::CYPbPrInputDetector(UInt32 i_u32ChipNo) : CInputDetector(i_u32ChipNo) {}

CYPbPrInputDetector::~CYPbPrInputDetector()
{
    StopAndJoin();
}

void CYPbPrInputDetector::Entry()
{
    RunDetection();
}

// The flag has no effect because the empty function means that no EDID is loaded.
Bool CYPbPrInputDetector::Initialize(bool)
{
    return InitializeInput(10, {{adv7441_ypbpr_init, VIDEO_FAILED}}, {}, YPBPR_NAMES, "none");
}

Bool CYPbPrInputDetector::Detect()
{
    DetectAnalogue(Adv7441YPbPrStdGet, "Adv7441YPbPrStdGet failed!\n", adv7441_ypbpr_string, Adv7441YPbPrStdSet,
                   ADV7441_INPUT_YPBPR);
    return TRUE;
}

// ---- CVBS -----------------------------------------------------------------

CCVBSInputDetector::CCVBSInputDetector(UInt32 i_u32ChipNo) : CInputDetector(i_u32ChipNo) {}

CCVBSInputDetector::~CCVBSInputDetector()
{
    StopAndJoin();
}

void CCVBSInputDetector::Entry()
{
    RunDetection();
}

Bool CCVBSInputDetector::Initialize(bool)
{
    return InitializeInput(10, {{adv7441_cvbs_init, VIDEO_FAILED}}, {}, CVBS_NAMES, "none");
}

// Reads once, without the retries of DetectAnalogue. A failed read keeps the last standard, so a
// single bus error is not taken for a lost signal.
Bool CCVBSInputDetector::Detect()
{
    int s32Fd = OpenBus(false);
    if (s32Fd < 0)
        return TRUE;
    int s32Std = NO_CODE;
    if (adv7441_cvbs_std_get(s32Fd, m_u32ChipNo, &s32Std) < 0)
        fputs("adv7441_cvbs_std_get failed!\n", stderr);
    else if (s32Std != m_s32LastStd)
        ApplyAnalogueChange(s32Fd, s32Std, adv7441_hdmi_string, nullptr, ADV7441_INPUT_CVBS);
    close(s32Fd);
    return TRUE;
}
