#include "autodetectstreamhandler.h"

#include "decoder/avstreamwriter.h"
#include "decoder/frameinfoparser.h"

namespace {
const UInt32 kTSPacketLen = 188;
const UInt8 kTSSyncByte = 0x47;
} // namespace

CAutoDetectStreamHandler::CAutoDetectStreamHandler(CStreamDataHandler* i_pTSReceiver,
                                                   CStreamDataHandler* i_pRawVedioReceiver,
                                                   CAVStreamWriter* i_pWriter)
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
    CStreamDataHandler* pTarget = m_pRawVedioReceiver;
    if (ParseFrameInfoHeader(i_pData, i_u32Len, nullptr, nullptr, nullptr, nullptr))
        pTarget = m_pTSReceiver;
    else if (i_u32Len > 0 && i_pData[0] == kTSSyncByte && i_u32Len % kTSPacketLen == 0)
        pTarget = m_pTSReceiver;
    if (pTarget != nullptr)
        pTarget->InputData(i_pData, i_u32Len);
}

void CAutoDetectStreamHandler::OnStreamTimeout()
{
    if (m_pStreamWriter != nullptr)
        m_pStreamWriter->OnStreamTimeout();
}
