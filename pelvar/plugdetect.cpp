/*
 * Keeps a list of plugged video inputs, most recent first, and turns changes in it into source
 * switches. The thread opens the devices, rebuilds the list from the saved digits and the signals
 * found, then scans periodically while enabled. A newly found input goes to the front and is
 * persisted; losing the front one promotes the next. Selection by hand edits the same list, so
 * m_objListMutex guards the list, m_objEnableMutex the scan gate and m_objDeviceMutex the
 * descriptors.
 */
#include "plugdetect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "baselib/xmlparamfile.h"

#include "extdrv_adv7844/adv784x.h"

#include "localcontrol.h"

namespace {
const char* const I2C_DEVICE = "/dev/i2c-0";
const char* const VERCHECK_DEVICE = "/dev/vercheck";
enum { TICK_MS = 100, SCAN_AFTER_TICKS = 9 };

// "source_select" texts of inputs 0-4.
const char* const s_apszSourceNames[] = {"HDMI1", "HDMI2", "HDMI3", "HDMI4", "VGA"};

// Selections by hand: the text's prefix (case-insensitive), the input, and
// the receiver port whose TMDS clock tells presence (-1: the VGA word).
const struct {
    const char* pszPrefix;
    UInt32 u32Input;
    SInt32 s32Port;
} s_aButtonInputs[] = {
    {"hdmi1", 0, 0}, {"hdmi2", 1, 1}, {"hdmi3", 2, 2}, {"hdmi4", 3, 3}, {"hdmi5", 4, -1},
    {"hdmi6", 5, 5}, {"dp", 8, 6},    {"hdbt", 9, 7},  {"vga", 4, -1},
};
} // namespace

CPlugDetect::CPlugDetect(SInt32 i_s32Channel)
    : m_s32Channel(i_s32Channel), m_au32PlugList{0, 0, 0, 0, 0}, m_u32PlugCount(0), m_s32I2CFd(-1), m_s32VerCheckFd(-1),
      m_bEnable(FALSE), m_u32ScanTick(0)
{
}

CPlugDetect::~CPlugDetect()
{
    // The thread must end first, since its loop uses the descriptors and this object's members.
    StopAndJoin();
    CloseDevices();
}

void CPlugDetect::Entry()
{
    // StartWork can fail with one or both descriptors open and leaves closing them to its caller.
    if (!StartWork()) {
        CloseDevices();
        return;
    }
    LOG_INFO("CPlugDetect::Entry: Succeed to StartWork.");
    while (!IsStopRequested()) {
        {
            // Held for the whole scan, so SetEnable(FALSE) returns only when no scan is running;
            // released before the sleep so that callers do not wait out the tick.
            CMutexGuard objGuard(&m_objEnableMutex);
            if (m_bEnable) {
                // From 0, ten passes raise the tick to 10 and the eleventh scans: about 1.1 s at
                // 100 ms a pass. While disabled the count stands still.
                if (m_u32ScanTick > SCAN_AFTER_TICKS) {
                    ScanPlugs();
                    m_u32ScanTick = 0;
                } else {
                    ++m_u32ScanTick;
                }
            }
        }
        SleepMs(TICK_MS);
    }
    CloseDevices();
    LOG_INFO("CPlugDetect::Entry: Stop to Work.");
}

Bool CPlugDetect::StartWork()
{
    {
        CMutexGuard objGuard(&m_objDeviceMutex);
        m_s32I2CFd = open(I2C_DEVICE, O_RDWR | O_CLOEXEC);
        if (m_s32I2CFd < 0) {
            LOG_ERROR("Open adv7844 failed:<%s>.", strerror(errno));
            return FALSE;
        }
        m_s32VerCheckFd = open(VERCHECK_DEVICE, O_RDONLY | O_CLOEXEC);
        if (m_s32VerCheckFd < 0) {
            LOG_ERROR("Open vercheck device failed:<%s>.", strerror(errno));
            return FALSE;
        }
        if (adv784x_chip_init(m_s32I2CFd, 0) < 0)
            return FALSE;
    }
    // The list as loaded, copied while the table is locked: another thread
    // may reload the buffer meanwhile. A file that does not parse leaves the
    // buffer as the program's start-up loaded it.
    char szPlugNum[sizeof(g_szPlugNum)];
    static const stParamKey s_stPlugNum = {"CHANNEL_1", "plug_num"};
    (void)ReloadParams(&s_stPlugNum, 1, nullptr, "######parse the xml failed");
    CopyParam(g_szPlugNum, szPlugNum);

    CMutexGuard objGuard(&m_objListMutex);
    size_t u32Len = strnlen(szPlugNum, sizeof(szPlugNum));
    // One character is one input: "24" gives {2, 4}. Text beyond MAX_PLUGS characters is ignored.
    m_u32PlugCount = UInt32(u32Len < size_t(MAX_PLUGS) ? u32Len : size_t(MAX_PLUGS));
    // Characters that are no digit leave their entry as it was.
    for (UInt32 i = 0; i < m_u32PlugCount; ++i) {
        if (szPlugNum[i] >= '0' && szPlugNum[i] <= '9')
            m_au32PlugList[i] = UInt32(szPlugNum[i] - '0');
    }
    // Reconciles the saved order with the signals: with "20" saved and inputs 2 and 4 present, 0
    // is removed and 4 appended, giving {2, 4}. Saved digits above 4 are not checked and stay.
    for (UInt32 u32Input = 0; u32Input < SCAN_INPUTS; ++u32Input) {
        SInt32 s32Present = ReadPresence(u32Input);
        if (s32Present < 0) {
            LOG_ERROR("Failed to detect Hdmi plug:<%d>. fd:%d", int(u32Input), int(m_s32I2CFd.load()));
            continue;
        }
        const Bool bPresent = s32Present == 1;
        SInt32 s32Index = FindPlug(u32Input);
        if (bPresent && m_u32PlugCount == 0) {
            m_au32PlugList[0] = u32Input;
            m_u32PlugCount = 1;
        } else if (bPresent && s32Index < 0) {
            // Appended as the least recent; a full list (a stored text of
            // five other digits) gives up its last entry for it.
            if (m_u32PlugCount == MAX_PLUGS)
                --m_u32PlugCount;
            m_au32PlugList[m_u32PlugCount++] = u32Input;
        } else if (!bPresent && s32Index >= 0) {
            RemoveAt(UInt32(s32Index));
        }
    }
    if (m_u32PlugCount == 0) {
        LOG_INFO("After StartWork, Plug num is 0.");
    } else {
        char szList[MAX_PLUGS + 1];
        ListText(szList, sizeof(szList));
        LOG_INFO("After StartWork, Plug num is <%u>, PlugArray is <%s>.", m_u32PlugCount, szList);
    }
    return TRUE;
}

void CPlugDetect::ScanPlugs()
{
    for (UInt32 u32Input = 0; u32Input < SCAN_INPUTS; ++u32Input) {
        // Read before the list lock is taken, so users of the list do not wait for the hardware.
        SInt32 s32Present = ReadPresence(u32Input);
        if (s32Present < 0) {
            LOG_ERROR("Failed to detect Hdmi plug:<%u>.", u32Input);
            // A failed read does not show that the plug is gone, so the entry stays as it is.
            continue;
        }
        const Bool bPresent = s32Present == 1;
        CMutexGuard objGuard(&m_objListMutex);
        SInt32 s32Index = FindPlug(u32Input);
        if (bPresent && s32Index < 0) {
            // A new plug takes over at once: {0} becomes {4, 0} when VGA appears. ProcessNewPlug
            // locks m_objListMutex again while it is held here, which needs CMutex to be
            // recursive.
            InsertFront(u32Input);
            LOG_DEBUG("Got new plug, port <%d>.", int(u32Input));
            ProcessNewPlug(u32Input);
        } else if (!bPresent && s32Index == 0) {
            // Losing the only input neither persists the empty list nor requests a reselect; the
            // saved digit is checked against the signal at the next StartWork.
            if (m_u32PlugCount == 1) {
                m_u32PlugCount = 0;
                LOG_DEBUG("Got current plug dropped, port <%d>, it is last one, cant switch to others.", int(u32Input));
            } else {
                RemoveAt(0);
                LOG_DEBUG("Got current plug dropped, port <%d>, switch to <%d>.", int(u32Input),
                          int(m_au32PlugList[0]));
                ProcessNewPlug(m_au32PlugList[0]);
            }
        } else if (!bPresent && s32Index > 0) {
            // The front input is unchanged, so no reselect is needed; the saved list catches up at
            // a later save.
            LOG_DEBUG("Got a plug dropped, port <%d>, need not switch, move it out.", int(u32Input));
            RemoveAt(UInt32(s32Index));
        }
    }
}

void CPlugDetect::ProcessNewPlug(UInt32 i_u32Input)
{
    // s_apszSourceNames covers inputs 0-4; for a front entry of 5, 8 or 9 nothing is persisted and
    // no reselect is requested.
    if (i_u32Input >= SCAN_INPUTS)
        return;
    CMutexGuard objGuard(&m_objListMutex);
    char szPlugNum[sizeof(g_szPlugNum)];
    const char* pszSource = s_apszSourceNames[i_u32Input];
    ListText(szPlugNum, sizeof(szPlugNum));
    {
        // The file's lock before the table's, as every reload takes them:
        // the buffer changes while the file is still held, so a reload never
        // puts the older text back over it.
        CXmlParamFile objFile(KIV_PARAM_FILE);
        // A file that fails to load is not written, yet the table below still gets the list, so
        // the two can then differ.
        if (objFile.Load() == 0 && !objFile.ParseFailed()) {
            objFile.SetParam("CHANNEL_1", "plug_num", "string", szPlugNum);
            objFile.SetParam("CHANNEL_1", "source_select", "string", pszSource);
            objFile.Save();
        } else {
            LOG_ERROR("######parse the xml failed, plug list <%s> not saved", szPlugNum);
        }
        CParamTableLock objParamLock;
        SafeStrNCpy(g_szPlugNum, szPlugNum, sizeof(g_szPlugNum));
    }
    RequestReselect();
    LOG_INFO("CPlugDetect::ProcessNewPlug, PlugArray is <%s>, Source is <%s>.", szPlugNum, pszSource);
}

void CPlugDetect::ButtonSelect()
{
    char szSource[sizeof(g_szch_select[0])];
    static const stParamKey s_stSource = {"CHANNEL_1", "source_select"};
    // A failed reload leaves the list untouched. The callback takes a private copy for the
    // matching below.
    if (!ReloadParams(
            &s_stSource, 1, [&] { SafeStrNCpy(szSource, g_szch_select[m_s32Channel], sizeof(szSource)); },
            "parse the xml failed"))
        return;
    const char* pszSource = szSource;
    const auto* pEntry = std::end(s_aButtonInputs);
    for (const auto& stEntry : s_aButtonInputs) {
        // Only the prefix's length is compared, so whatever follows it is ignored. No prefix
        // begins another, so the table's order does not matter.
        if (strncasecmp(pszSource, stEntry.pszPrefix, strlen(stEntry.pszPrefix)) == 0) {
            pEntry = &stEntry;
            break;
        }
    }
    if (pEntry == std::end(s_aButtonInputs)) {
        LOG_ERROR("######Btn Selected Input Error:<%s>", pszSource);
        return;
    }
    // A failed read counts as absent.
    Bool bPresent = pEntry->s32Port < 0 ? VgaPresent() : ReadTmdsClock(pEntry->s32Port) == 1;
    if (!bPresent)
        return;
    {
        CMutexGuard objGuard(&m_objListMutex);
        SInt32 s32Index = FindPlug(pEntry->u32Input);
        if (s32Index == 0 && m_u32PlugCount > 0)
            return;
        // Removed first so that the input is not listed twice: {0, 4, 2} with VGA selected becomes
        // {0, 2}, then {4, 0, 2}.
        if (s32Index > 0)
            RemoveAt(UInt32(s32Index));
        InsertFront(pEntry->u32Input);
    }
    LOG_INFO("Btn select Port<%u>, Source<%s>.", pEntry->u32Input, pszSource);
}

void CPlugDetect::SetEnable(Bool i_bEnable)
{
    CMutexGuard objGuard(&m_objEnableMutex);
    m_bEnable = i_bEnable;
}

void CPlugDetect::RestartScanDelay()
{
    CMutexGuard objGuard(&m_objEnableMutex);
    m_u32ScanTick = 0;
}

void CPlugDetect::CloseDevices()
{
    // Never while a selection by hand reads through a descriptor.
    CMutexGuard objGuard(&m_objDeviceMutex);
    // The exchange marks the descriptor closed in the same step, so a second call, as from the
    // destructor after Entry, closes nothing twice.
    SInt32 s32Fd = m_s32I2CFd.exchange(-1);
    if (s32Fd >= 0)
        close(s32Fd);
    s32Fd = m_s32VerCheckFd.exchange(-1);
    if (s32Fd >= 0)
        close(s32Fd);
}

std::vector<UInt32> CPlugDetect::GetPlugList()
{
    CMutexGuard objGuard(&m_objListMutex);
    return std::vector<UInt32>(m_au32PlugList, m_au32PlugList + m_u32PlugCount);
}

SInt32 CPlugDetect::ReadTmdsClock(SInt32 i_s32Port)
{
    UInt8 u8Clock = 0;
    CMutexGuard objGuard(&m_objDeviceMutex);
    int s32Ret = adv7844_hdmi_tmds_clock_get(m_s32I2CFd, i_s32Port, &u8Clock);
    return s32Ret < 0 ? -1 : SInt32(u8Clock);
}

SInt32 CPlugDetect::ReadPresence(UInt32 i_u32Input)
{
    if (i_u32Input == INPUT_VGA)
        return VgaPresent() ? 1 : 0;
    return ReadTmdsClock(SInt32(i_u32Input));
}

Bool CPlugDetect::VgaPresent()
{
    UInt32 u32Word = 0;
    CMutexGuard objGuard(&m_objDeviceMutex);
    // A failed or short read counts as absent, so VGA, unlike the HDMI ports, never reports an
    // error and a scan takes it as unplugged.
    return read(m_s32VerCheckFd, &u32Word, sizeof(u32Word)) == ssize_t(sizeof(u32Word)) && u32Word != 0;
}

SInt32 CPlugDetect::FindPlug(UInt32 i_u32Input)
{
    for (UInt32 i = 0; i < m_u32PlugCount; ++i) {
        if (m_au32PlugList[i] == i_u32Input)
            return SInt32(i);
    }
    return -1;
}

void CPlugDetect::InsertFront(UInt32 i_u32Input)
{
    // Giving up the last entry makes room for the shift: {3, 1, 0, 2, 4} with 5 inserted becomes
    // {5, 3, 1, 0, 2}. The caller must make sure the input is not listed already.
    if (m_u32PlugCount == MAX_PLUGS)
        --m_u32PlugCount;
    memmove(&m_au32PlugList[1], &m_au32PlugList[0], m_u32PlugCount * sizeof(m_au32PlugList[0]));
    m_au32PlugList[0] = i_u32Input;
    ++m_u32PlugCount;
}

void CPlugDetect::RemoveAt(UInt32 i_u32Index)
{
    // Needs an index below m_u32PlugCount, or the unsigned length wraps. {2, 0, 4} with index 1
    // moves one entry and becomes {2, 4}.
    memmove(&m_au32PlugList[i_u32Index], &m_au32PlugList[i_u32Index + 1],
            (m_u32PlugCount - i_u32Index - 1) * sizeof(m_au32PlugList[0]));
    --m_u32PlugCount;
}

void CPlugDetect::ListText(char* o_pszText, UInt32 i_u32Size)
{
    UInt32 u32Used = 0;
    o_pszText[0] = '\0';
    for (UInt32 i = 0; i < m_u32PlugCount && u32Used + 1 < i_u32Size; ++i) {
        // The inputs listed are 0-9, so each takes one character and StartWork can read the text
        // back digit by digit.
        int n = snprintf(o_pszText + u32Used, i_u32Size - u32Used, "%d", int(m_au32PlugList[i]));
        if (n < 0)
            break;
        u32Used += UInt32(n);
    }
}
