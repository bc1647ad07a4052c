/*
 * Switches a sink on and to standby according to activity, over CEC and an optional serial
 * command. The public calls post events; Run takes them in a batch and does the work. Activity
 * restarts the countdown and moves the sink to power-on, while expiry disarms it and moves the
 * sink to standby. START must come first, as it loads the time-out and creates the countdown task;
 * without a positive time-out activity is ignored.
 */
#include "standbymonitor.h"

#include <cstdlib>
#include <cstring>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "baselib/timeouttask.h"

#include "rs232.h"

namespace {
const char* const RS232_DEVICE = "/dev/ttyAMA1";
const char* const SECTION = "CHANNEL_1";
const SInt32 CEC_ONE_TOUCH_PLAY = 0;
const SInt32 CEC_SYSTEM_STANDBY = 1;

// A command from its configured text: hexadecimal pairs, or the text's own
// bytes. False when the hexadecimal text holds anything else.
Bool ConvertCommand(const char* i_pszText, Bool i_bHex, UInt8* o_pu8Cmd, UInt32* o_pu32Len)
{
    // The mode changes the bytes sent: "4F4E" is two bytes, 0x4F and 0x4E, as hexadecimal but four
    // characters as plain text.
    if (i_bHex) {
        char* pBad = nullptr;
        return HexStringToBytes(i_pszText, reinterpret_cast<char*>(o_pu8Cmd), CStandbyMonitor::COMMAND_SIZE, o_pu32Len,
                                &pBad);
    }
    SafeStrNCpy(reinterpret_cast<char*>(o_pu8Cmd), i_pszText, CStandbyMonitor::COMMAND_SIZE);
    *o_pu32Len = UInt32(strlen(reinterpret_cast<char*>(o_pu8Cmd)));
    return TRUE;
}
} // namespace

CStandbyMonitor::CStandbyMonitor(CStandbyOwner* i_pOwner)
    : m_pTimeoutTask(nullptr), m_eSinkState(SINK_UNKNOWN), m_pOwner(i_pOwner), m_s64Timeout(0), m_u32StandbyCmdLen(0),
      m_u32PoweronCmdLen(0)
{
    memset(m_au8StandbyCmd, 0, sizeof(m_au8StandbyCmd));
    memset(m_au8PoweronCmd, 0, sizeof(m_au8PoweronCmd));
    SetName("standby_monitor");
}

CStandbyMonitor::~CStandbyMonitor()
{
    delete m_pTimeoutTask.exchange(nullptr);
}

void CStandbyMonitor::Start()
{
    PostEvents(TASK_EVENT_START);
}

void CStandbyMonitor::Stop()
{
    PostEvents(TASK_EVENT_KILL);
}

void CStandbyMonitor::NotifyActivity()
{
    if (m_s64Timeout > 0)
        PostEvents(TASK_EVENT_READ);
}

SInt64 CStandbyMonitor::GetTimeLeft()
{
    // One copy of the pointer serves both the test and the call; before the first START it is null
    // and the answer is 0.
    CTimeoutTask* pTimeout = m_pTimeoutTask;
    return pTimeout != nullptr ? pTimeout->GetTimeLeft() : 0;
}

SInt64 CStandbyMonitor::GetStandbyTimeout()
{
    return m_s64Timeout;
}

SInt64 CStandbyMonitor::Run()
{
    UInt32 u32Events = TakeEvents();
    // KILL wins: other events taken in the same batch are dropped.
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    // Handled before READ, so activity in the same batch already meets the new time-out and is
    // dropped if that is now 0.
    if (u32Events & TASK_EVENT_START)
        LoadConfig();
    if ((u32Events & TASK_EVENT_READ) && m_s64Timeout > 0)
        ProcessReadEvent();
    if (u32Events & TASK_EVENT_TIMEOUT)
        ProcessTimeoutEvent();
    return 0;
}

void CStandbyMonitor::LoadConfig()
{
    // A conversion failure leaves no RS-232 command at all, so the sink never
    // gets only one half of a pair. A negative time-out would send standby
    // at once; it means none.
    static const stParamKey s_astKeys[] = {{SECTION, "standby_timeout_s"},
                                           {SECTION, "rs232_param"},
                                           {SECTION, "rs232_hex_cmd_enable"},
                                           {SECTION, "rs232_standby_cmd"},
                                           {SECTION, "rs232_poweron_cmd"}};
    SInt64 s64Timeout = 0;
    auto fnCopy = [&] {
        Bool bHex = g_szRS232HexCmdEnable[0] == 'y';
        UInt32 u32StandbyLen = 0, u32PoweronLen = 0;
        // The standby buffer may already be overwritten when the second conversion fails, so the
        // lengths decide: both become 0 and MoveSink then skips the port.
        if (!ConvertCommand(g_szRS232StandbyCmd, bHex, m_au8StandbyCmd, &u32StandbyLen) ||
            !ConvertCommand(g_szRS232PoweronCmd, bHex, m_au8PoweronCmd, &u32PoweronLen)) {
            u32StandbyLen = 0;
            u32PoweronLen = 0;
        }
        m_u32StandbyCmdLen = u32StandbyLen;
        m_u32PoweronCmdLen = u32PoweronLen;
        // Seconds to milliseconds, "90" giving 90000; text without a number gives 0, no time-out.
        s64Timeout = SInt64(strtol(g_szStandbyTimeoutS, nullptr, 10)) * 1000;
    };
    if (!ReloadParams(s_astKeys, sizeof(s_astKeys) / sizeof(s_astKeys[0]), fnCopy, "parse the xml failed")) {
        // The settings as they were loaded before.
        CParamTableLock objParamLock;
        fnCopy();
    }
    if (s64Timeout < 0)
        s64Timeout = 0;
    if (m_pTimeoutTask == nullptr)
        m_pTimeoutTask = new CTimeoutTask(this, 0, TASK_EVENT_TIMEOUT);
    // Only a changed value is applied, so reloading the same settings does not restart a running
    // countdown.
    if (s64Timeout != m_s64Timeout) {
        m_s64Timeout = s64Timeout;
        m_pTimeoutTask.load()->SetTimeoutMs(s64Timeout);
    }
}

void CStandbyMonitor::SendRS232(const UInt8* i_pu8Cmd, UInt32 i_u32Len, const char* i_pszText)
{
    // The line settings and the command's text for the log, as loaded (the
    // controller may reload the buffers meanwhile).
    char szParam[sizeof(g_szRS232PARAM)];
    char szText[sizeof(g_szRS232StandbyCmd)];
    {
        CParamTableLock objParamLock;
        SafeStrNCpy(szParam, g_szRS232PARAM, sizeof(szParam));
        SafeStrNCpy(szText, i_pszText, sizeof(szText));
    }
    i_pszText = szText;
    // Opened for this one command and closed by the destructor on return, so new line settings
    // take effect with the next command.
    CRS232 objPort;
    SInt32 s32Ret = objPort.Open(RS232_DEVICE, szParam);
    if (s32Ret != 0)
        LOG_ERROR("open rs232 failed <%d>", s32Ret);
    s32Ret = objPort.Write(i_pu8Cmd, SInt32(i_u32Len));
    if (s32Ret < 0)
        LOG_ERROR("send rs232 failed <%d>", s32Ret);
    else
        LOG_DEBUG("send rs232 ok <%s>, len <%u>", i_pszText, i_u32Len);
}

bool CStandbyMonitor::MoveSink(SInt32 i_eState)
{
    SInt32 eState = m_eSinkState;
    KIV_ASSERT(eState == SINK_UNKNOWN || eState == SINK_STANDBY_SENT || eState == SINK_POWERON_SENT);
    // A sink already in the wanted state gets nothing, so steady activity does not repeat the
    // commands; from SINK_UNKNOWN either one goes out.
    if (eState == i_eState)
        return false;
    bool bOn = i_eState == SINK_POWERON_SENT;
    m_pOwner->SendSinkCec(bOn ? CEC_ONE_TOUCH_PLAY : CEC_SYSTEM_STANDBY);
    UInt32 u32Len = bOn ? m_u32PoweronCmdLen : m_u32StandbyCmdLen;
    if (u32Len > 0)
        SendRS232(bOn ? m_au8PoweronCmd : m_au8StandbyCmd, u32Len, bOn ? g_szRS232PoweronCmd : g_szRS232StandbyCmd);
    // Recorded even when the port failed, as SendRS232 only logs; the command is not repeated
    // until the sink has moved to the other state.
    m_eSinkState = i_eState;
    return true;
}

void CStandbyMonitor::ProcessReadEvent()
{
    // The task exists by now: Run gets here only with a positive time-out, and LoadConfig creates
    // the task before it stores one.
    m_pTimeoutTask.load()->SetTimeoutMs(m_s64Timeout); // the countdown starts again
    if (MoveSink(SINK_POWERON_SENT))
        LOG_INFO("now send cec to sink for power on.");
}

void CStandbyMonitor::ProcessTimeoutEvent()
{
    // Disarmed until the next activity.
    if (CTimeoutTask* pTimeout = m_pTimeoutTask)
        pTimeout->SetTimeoutMs(0);
    if (MoveSink(SINK_STANDBY_SENT))
        LOG_INFO("timeout, now send cec to sink for standby.");
}
