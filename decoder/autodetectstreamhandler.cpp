/*
 * Sorts incoming datagrams between a transport stream receiver and a raw video receiver, keeping
 * no state from one to the next. A missing receiver means its datagrams are dropped, not sent to
 * the other one.
 */
#include "autodetectstreamhandler.h"

#include "decoder/avstreamwriter.h"
#include "decoder/frameinfoparser.h"

namespace {
const UInt32 kTSPacketLen = 188;
const UInt8 kTSSyncByte = 0x47;
} // namespace

CAutoDetectStreamHandler::CAutoDetectStreamHandler(CStreamDataHandler* i_pTSReceiver,
                                                   CStreamDataHandler* i_pRawVedioReceiver, CAVStreamWriter* i_pWriter)
    : m_pTSReceiver(i_pTSReceiver), m_pRawVedioReceiver(i_pRawVedioReceiver)
{
    m_pStreamWriter = i_pWriter;
}

CAutoDetectStreamHandler::~CAutoDetectStreamHandler()
{
    m_pTSReceiver = nullptr;
    m_pRawVedioReceiver = nullptr;
}

void CAutoDetectStreamHandler::InputData(UInt8* i_pData, UInt32 i_u32Len)
{
    // A raw stream's header is never a TS one: its datagram goes on unread.
    const Bool bRawHeader = IsRawFrameInfoHeader(i_pData, i_u32Len);
    T_FramedTS stFramed;
    if (!bRawHeader && ParseFrameInfoHeader(i_pData, i_u32Len, &stFramed.pu8Payload, &stFramed.u32PayloadLen,
                                            &stFramed.stInfo, &stFramed.u8SwitchMark)) {
        // The TS receiver takes the header as read here.
        if (m_pTSReceiver != nullptr)
            m_pTSReceiver->InputFramedTS(i_pData, i_u32Len, stFramed);
        return;
    }
    CStreamDataHandler* pTarget = m_pRawVedioReceiver;
    // The length test guards the read of the first byte. 1316 bytes starting with 0x47 are 7
    // packets and count as TS; 1400 bytes leave a remainder of 84 and go to the raw receiver.
    if (!bRawHeader && i_u32Len > 0 && i_pData[0] == kTSSyncByte && i_u32Len % kTSPacketLen == 0)
        pTarget = m_pTSReceiver;
    if (pTarget != nullptr)
        pTarget->InputData(i_pData, i_u32Len);
}

void CAutoDetectStreamHandler::OnStreamTimeout()
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->OnStreamTimeout();
}
