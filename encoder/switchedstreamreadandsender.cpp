/*
 * Passes each switch on to the sender or task it belongs to and keeps no state of its own. The
 * sender pointers can be null outside the time between Start and Stop.
 */
#include "switchedstreamreadandsender.h"

#include "encoder/rawstreamsender.h"
#include "encoder/streamsender.h"

void CSwitchedStreamReadAndSender::SetHDSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pHDSender, i_bEnable);
}

void CSwitchedStreamReadAndSender::SetVideoSendEnable(Bool i_bEnable)
{
    SetHDSendEnable(i_bEnable);
}

void CSwitchedStreamReadAndSender::SetPreSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pPreSender, i_bEnable);
}

void CSwitchedStreamReadAndSender::SetAud2SendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pAud2Sender, i_bEnable);
}

void CSwitchedStreamReadAndSender::SetHDCPFlag(UInt8 i_u8Protected)
{
    SetVideoTasksHDCPFlag(i_u8Protected);
}

void CSwitchedStreamReadAndSender::RequestIDR()
{
    // A request that finds no HD sender is dropped, not kept for later.
    if (m_pHDSender != nullptr)
        m_pHDSender->RequestIDR();
}

void CSwitchedStreamReadAndSender::DeleteSenders()
{
    DeleteSender(m_pHDSender);
    DeleteSender(m_pPreSender);
    DeleteSender(m_pAud2Sender);
}
