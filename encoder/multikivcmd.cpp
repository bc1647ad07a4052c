/*
 * Receives text commands for a switch and passes their switch number and receiver count on to
 * CSpeFrameTask. ProcessReadEvent takes one message per call, and HandleMessage acts on it only
 * when the scan with this host's name succeeds.
 */
#include "encoder/multikivcmd.h"

#include <cerrno>
#include <vector>

#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "encoder/speframetask.h"

#include "switchopt.h"

CMultiKivcmd* g_pMultiKivcmd = nullptr;

CMultiKivcmd::CMultiKivcmd() : CSwitchListenTask(SWITCH_OPT_PORT, SWITCH_OPT_GROUP)
{
    SetName("CMultiKivcmd");
}

CMultiKivcmd::~CMultiKivcmd() {}

void CMultiKivcmd::OnSetupFailed()
{
    PostEvents(TASK_EVENT_KILL);
}

void CMultiKivcmd::ProcessReadEvent()
{
    // On the heap: 64 KiB is too much for a task thread's stack.
    std::vector<char> vecBuf(SWITCH_OPT_MAX_TEXT + 1, '\0');
    UInt32 u32Len = 0;
    OS_Error err = Receive(vecBuf.data(), SWITCH_OPT_MAX_TEXT, &u32Len);
    if (u32Len > SWITCH_OPT_MAX_TEXT)
        u32Len = SWITCH_OPT_MAX_TEXT;
    // The scanner needs a terminated text. The buffer is one byte longer than the receive limit,
    // so the terminator has room even behind a message of full length.
    vecBuf[u32Len] = '\0';
    LOG_INFO("@@@@@@multikivcmd receive len <%u>", u32Len);
    if (err == OS_NoErr) {
        if (u32Len != 0)
            HandleMessage(vecBuf.data());
    } else if (err == EAGAIN) {
        LOG_DEBUG("UDP no message to receive.");
    } else {
        LOG_ERROR("######UDP receive message failed <%d>.", err);
        CloseSocket();
        PostEvents(TASK_EVENT_START);
    }
}

void CMultiKivcmd::HandleMessage(const char* i_pszText)
{
    T_SwitchOptCmd stCmd;
    // Checked before the reload, so a message that does not match leaves the table untouched.
    if (ScanSwitchOpt(i_pszText, m_strHostName.c_str(), &stCmd) != 1)
        return;
    // A file that does not parse leaves the settings as they are.
    (void)ReloadAllParams();
    // Comes after the reload, so a wait started by this call reads its timeout from the reloaded
    // table.
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_RX_NUM, stCmd.m_u32SwitchSeq, stCmd.m_u32RxNum);
}
