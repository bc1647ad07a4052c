// Fuzzes the reading of the frame information header and the format
// detection in front of a window's receivers: any datagram of up to 4096
// bytes (the receivers' buffer), in a buffer of exactly its length. What
// must hold: nothing outside the datagram is read (the sanitizer sees it);
// a true result has its payload inside the datagram, starting with 0x47 and
// a whole number of 188-byte packets long; the detector hands the datagram,
// unchanged, to exactly one receiver, the TS one exactly when the header
// reading says so or the datagram is a bare transport stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mpp/vo.h"

#include "decoder/avstreamwriter.h"
#include "decoder/frameinfoparser.h"

#include "autodetectstreamhandler.h"
#include "handleraudiomixer.h"

// The stream writer, the outputs and the audio mixer are not part of this
// target (they need the media platform and the encoder library); the
// handlers here have none of them and the device type is never the mixer's,
// so these entries are only linked, never called.
SInt32 CAVStreamWriter::OnStreamTimeout()
{
    abort();
}
void CVO::SetDispFrameRate(SInt32)
{
    abort();
}
CAudioMixer* StartHandlerAudioMixer(CMixedAudioSink*, Bool)
{
    abort();
}
void StopHandlerAudioMixer(CAudioMixer* i_pMixer)
{
    if (i_pMixer != nullptr)
        abort();
}

namespace {

class CRecordingHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8* i_pData, UInt32 i_u32Len) override
    {
        ++m_nCalls;
        m_pData = i_pData;
        m_u32Len = i_u32Len;
    }
    size_t m_nCalls = 0;
    const UInt8* m_pData = nullptr;
    UInt32 m_u32Len = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    if (i_uSize > 4096)
        return 0;
    std::vector<UInt8> vecCopy(i_pData, i_pData + i_uSize);
    UInt8* pBuf = static_cast<UInt8*>(malloc(i_uSize == 0 ? 1 : i_uSize));
    if (i_uSize > 0)
        memcpy(pBuf, i_pData, i_uSize);
    const UInt32 u32Len = static_cast<UInt32>(i_uSize);

    UInt8* pPayload = nullptr;
    UInt32 u32PayloadLen = 0;
    T_RecvFrameInfo stInfo;
    UInt8 u8SwitchMark = 0;
    const Bool bTS = ParseFrameInfoHeader(pBuf, u32Len, &pPayload, &u32PayloadLen, &stInfo, &u8SwitchMark);
    if (pPayload != nullptr && (pPayload < pBuf + 16 || pPayload + u32PayloadLen != pBuf + i_uSize))
        abort();
    if (bTS && (pPayload == nullptr || u32PayloadLen == 0 || pPayload[0] != 0x47 || u32PayloadLen % 188 != 0))
        abort();
    if (bTS && (i_uSize < 36 || stInfo.u16Seq != (pBuf[2] << 8 | pBuf[3])))
        abort();

    CRecordingHandler objTS, objRaw;
    {
        CAutoDetectStreamHandler objDetect(&objTS, &objRaw, nullptr);
        objDetect.InputData(pBuf, u32Len);
    }
    const bool bBare = i_uSize > 0 && pBuf[0] == 0x47 && i_uSize % 188 == 0;
    CRecordingHandler& objWant = (bTS || bBare) ? objTS : objRaw;
    if (objTS.m_nCalls + objRaw.m_nCalls != 1 || objWant.m_nCalls != 1 || objWant.m_pData != pBuf ||
        objWant.m_u32Len != u32Len)
        abort();
    if (i_uSize > 0 && memcmp(pBuf, vecCopy.data(), i_uSize) != 0)
        abort();
    free(pBuf);
    return 0;
}
