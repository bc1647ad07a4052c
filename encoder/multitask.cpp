/*
 * Receives the binary switch messages and reports each valid one to CSpeFrameTask as one
 * receiver's answer, keyed by switch number. RequestSpeIFrame supplies the other half, the number
 * of answers to wait for. Either half may come first, since CSpeFrameTask keeps both per switch
 * number.
 */
#include "encoder/multitask.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "baselib/logger.h"

#include "encoder/speframetask.h"

#include "switchmessage.h"

CMultiTask* g_pMultiTask = nullptr;

CMultiTask::CMultiTask() : CSwitchListenTask(SPE_IFRAME_REQ_PORT, SPE_IFRAME_REQ_GROUP)
{
    SetName("CMultiTask");
}

CMultiTask::~CMultiTask() {}

void CMultiTask::OnSetupFailed()
{
    // Without its switch messages the encoder cannot serve switches: the
    // restarting watchdog starts the program again.
    LOG_ERROR("Init fail, exit");
    std::exit(1);
}

void CMultiTask::ProcessReadEvent()
{
    // The spare byte is for the terminator behind a message of full length.
    UInt8 au8Buf[SWITCH_MSG_MAX_LEN + 1];
    std::memset(au8Buf, 0, sizeof(au8Buf));
    UInt32 u32Len = 0;
    OS_Error err = Receive(au8Buf, SWITCH_MSG_MAX_LEN, &u32Len);
    // The index is capped at the last byte, so no reported length can put the terminator outside
    // the buffer.
    au8Buf[u32Len <= SWITCH_MSG_MAX_LEN ? u32Len : SWITCH_MSG_MAX_LEN] = 0;
    LOG_DEBUG("@@@@@@multicast receive len <%u>", u32Len);
    if (err == OS_NoErr) {
        if (u32Len != 0)
            ParseMessage(au8Buf, u32Len);
    } else if (err == EAGAIN) {
        LOG_DEBUG("UDP no message to receive.");
    } else {
        LOG_ERROR("######UDP receive message failed <%d>.", err);
        CloseSocket();
        (void)SetupSocket();
    }
}

void CMultiTask::ParseMessage(const UInt8* i_pData, UInt32 i_u32Len)
{
    UInt32 u32SwitchSeq = 0;
    // A message that fails the check is dropped. The trailing 0 is the receiver count, which this
    // kind of call does not use.
    if (CheckSwitchMessage(i_pData, i_u32Len, m_strHostName.c_str(), &u32SwitchSeq))
        CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_BACK_MSG, u32SwitchSeq, 0);
}

// With a count of 0 no number of answers completes the switch; its request goes out when the timer
// expires.
void CMultiTask::RequestSpeIFrame(UInt32 i_u32RxNum, UInt32 i_u32SwitchSeq)
{
    CSpeFrameTask::ProcessSwitchOpt(CSpeFrameTask::SWITCH_OPT_RX_NUM, i_u32SwitchSeq, i_u32RxNum);
}
