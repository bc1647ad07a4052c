// Fuzz target: datagrams of the media recorder's input. The input is a row
// of records [route][length, 2 bytes big-endian][bytes]; each datagram is
// copied into a buffer of exactly its length. Route 0 goes through the
// format detector (and so the TS handler); routes 1 and 2 go to the raw
// handler's video and audio streams, route 3 to the stream named by the
// next byte (which may be none), each worked through at once. The writer is
// real but never started; it is emptied after each input, and the raw
// handler is made anew, so nothing carries over.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mediarecord.h"
#include "rawdatahandler.h"
#include "streamdatahdl.h"

namespace {
const T_RawStreamConfig kConfig[2] = {{0, RAW_ENCODE_VIDEO}, {1, RAW_ENCODE_AUDIO}};
CMediaWriter g_objWriter(1, "/nonexistent/");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    CTSDataHandler objTS(&g_objWriter);
    CAutoDetectStreamHdl objDetect(&g_objWriter, &objTS);
    CRawDataHandler* pRaw = new CRawDataHandler(&g_objWriter, kConfig, 2);
    if (pRaw->Start() != 0)
        __builtin_trap();
    size_t u = 0;
    while (u < i_uSize) {
        uint8_t u8Route = i_pData[u++] & 3;
        int32_t s32Value = u8Route - 1;
        if (u8Route == 3 && u < i_uSize)
            s32Value = static_cast<int8_t>(i_pData[u++]);
        size_t uLen = 0;
        if (u + 2 <= i_uSize) {
            uLen = size_t(i_pData[u]) << 8 | i_pData[u + 1];
            u += 2;
        }
        if (uLen > i_uSize - u)
            uLen = i_uSize - u;
        std::vector<UInt8> vecDatagram(i_pData + u, i_pData + u + uLen);
        u += uLen;
        UInt8* pDatagram = vecDatagram.empty() ? nullptr : vecDatagram.data();
        if (u8Route == 0) {
            if (pDatagram != nullptr)
                objDetect.InputData(pDatagram, UInt32(uLen), 0);
        } else {
            pRaw->InputData(pDatagram, UInt32(uLen), s32Value);
            pRaw->ProcessInput();
        }
    }
    delete pRaw;
    while (T_MediaPacket* p = g_objWriter.TakeQueued()) {
        if (p->u32Len > T_MediaPacket::BUF_SIZE || p->pu8Payload < p->pu8Buf ||
            p->pu8Payload + p->u32PayloadLen > p->pu8Buf + p->u32Len)
            __builtin_trap();
        FreeMediaPacket(p);
    }
    return 0;
}
