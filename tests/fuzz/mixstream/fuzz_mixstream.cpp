// Any sequence of datagrams into the receive path of the mixer's two
// channel streams (from the board's address or another). Every block the
// output hands on has 960 bytes; AddressSanitizer sees any write outside
// the buffers.
//
// Input: records of one flag byte (bit 0: right channel, bit 1: from
// another address), a length byte pair (big-endian, taken modulo 700) and
// that many datagram bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mpp/ao.h"
#include "mpp/mpp_glofun.h"

#include "common/mixedaudiosink.h"

#include "audiomixoutput.h"
#include "audiomixstream.h"
#include "mpi_sys.h"
#include "mpi_venc.h"

// The platform ends of the output and of the sender base it links are not
// under test here.
HI_S32 HI_MPI_SYS_GetCurPts(HI_U64* pu64CurPts)
{
    *pu64CurPts = 0;
    return 0;
}
Bool CAO::SendFrame(AUDIO_FRAME_S*)
{
    return TRUE;
}
Bool GetPicSize(VIDEO_NORM_E, MPP_PIC_SIZE_E, SIZE_S*)
{
    return FALSE;
}
HI_S32 HI_MPI_VENC_RequestIDR(VENC_CHN)
{
    return 0;
}

namespace {
class CFuzzStream : public CAudioMixStream
{
public:
    CFuzzStream(SInt32 i_s32Chn, CAudioMixOutput* i_pOutput)
        : CAudioMixStream(i_s32Chn, i_pOutput, "128.0.0.1", 9000, "0.0.0.0", 8000)
    {
        m_u32SrvIP = 0x80000001;
    }
    ~CFuzzStream() override = default;
    void Feed(bool i_bForeign, const UInt8* i_pu8Data, UInt32 i_u32Len)
    {
        ProcessDatagram(i_bForeign ? 0x0A000005 : m_u32SrvIP, i_pu8Data, i_u32Len);
    }
};

class CCheckingSink : public CMixedAudioSink
{
public:
    SInt32 PutMixedAudio(T_AudioFrm* i_pFrm) override
    {
        if (i_pFrm->pstFrame->u32Len != 960)
            abort();
        // Touch every byte handed on.
        const UInt8* pu8Left = static_cast<const UInt8*>(i_pFrm->pstFrame->pVirAddr[0]);
        const UInt8* pu8Right = static_cast<const UInt8*>(i_pFrm->pstFrame->pVirAddr[1]);
        for (UInt32 i = 0; i < 960; ++i)
            m_u32Sum += pu8Left[i] + pu8Right[i];
        return 0;
    }
    UInt32 m_u32Sum = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_nSize)
{
    CCheckingSink objSink;
    CAudioMixOutput* pOutput = new CAudioMixOutput(&objSink, 0);
    CFuzzStream* apStreams[2] = {new CFuzzStream(MIX_CHN_LEFT, pOutput), new CFuzzStream(MIX_CHN_RIGHT, pOutput)};
    size_t nPos = 0;
    while (nPos + 3 <= i_nSize) {
        UInt8 u8Flags = i_pu8Data[nPos];
        size_t nLen = ((i_pu8Data[nPos + 1] << 8) | i_pu8Data[nPos + 2]) % 700;
        nPos += 3;
        if (nLen > i_nSize - nPos)
            nLen = i_nSize - nPos;
        // The receive call takes at most 408 bytes; the rest of the datagram is lost.
        UInt8 au8Datagram[408];
        size_t nTaken = nLen < sizeof(au8Datagram) ? nLen : sizeof(au8Datagram);
        for (size_t i = 0; i < nTaken; ++i)
            au8Datagram[i] = i_pu8Data[nPos + i];
        apStreams[u8Flags & 1]->Feed((u8Flags & 2) != 0, au8Datagram, static_cast<UInt32>(nTaken));
        nPos += nLen;
    }
    delete apStreams[0];
    delete apStreams[1];
    pOutput->Release();
    return 0;
}
