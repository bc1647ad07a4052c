/*
 * Gathers the packs of one picture in m_objPicture and then cuts the whole into datagrams. The
 * full length must be known first, because each datagram's position is worked out from its index
 * and the number of pieces. The buffer is emptied after sending and after a failed append, so each
 * picture starts with an empty one, while the sequence number runs on from picture to picture.
 */
#include "mjpgstreamsender.h"

#include <cstring>

#include "baselib/logger.h"

#include "common/frameinfoheader.h"

namespace {
// With the 32-byte header a full piece makes 1432 bytes, which fits the 1500-byte buffer.
const UInt32 MAX_PIECE = 1400;
const UInt32 DATAGRAM_BUF = 1500;
const UInt32 FRAME_TYPE_PICTURE = 1;
} // namespace

CMjpgStreamSender::CMjpgStreamSender() : m_objPicture("Name Not defined"), m_u16ChunkSeq(0) {}

CMjpgStreamSender::~CMjpgStreamSender() {}

SInt32 CMjpgStreamSender::SendAudioFrame(SInt32 /*i_s32ChnIdx*/, T_AudioFrm* /*i_pFrame*/)
{
    return STREAM_OK;
}

SInt32 CMjpgStreamSender::SendVideoFrame(SInt32 /*i_s32ChnIdx*/, T_VideoFrameDesc* i_pFrame)
{
    if (i_pFrame == nullptr || i_pFrame->pstStream == nullptr)
        return STREAM_ERR_NO_ARG;
    const VENC_STREAM_S* pstStream = i_pFrame->pstStream;
    // A stream without packs is no error; leaving here also keeps the read of pstPack[0] below
    // valid.
    if (pstStream->pstPack == nullptr || pstStream->u32PackCount == 0)
        return STREAM_OK;

    for (UInt32 p = 0; p < pstStream->u32PackCount; ++p) {
        const VENC_PACK_S& stPack = pstStream->pstPack[p];
        // A pack's data may lie in two segments, which belong together in this order.
        for (int s = 0; s <= 1; ++s) {
            if (stPack.u32Len[s] == 0 || stPack.pu8Addr[s] == nullptr)
                continue;
            if (!m_objPicture.Append(stPack.pu8Addr[s], stPack.u32Len[s])) {
                // A piece of a picture is no picture: drop it whole.
                LOG_WARN("mjpeg picture over %u bytes dropped.", static_cast<UInt32>(T_DynamicBuf::MAX_LEN));
                // Otherwise the next picture would be appended behind the remains of this one.
                m_objPicture.Clear();
                return STREAM_ERR_FAILED;
            }
        }
    }

    T_FrameInfo stInfo;
    std::memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u64PTS = pstStream->pstPack[0].u64PTS;
    // Keeps the low 32 bits of the PTS.
    stInfo.u32TimeStamp = static_cast<UInt32>(stInfo.u64PTS);
    stInfo.u32FrameType = FRAME_TYPE_PICTURE;
    stInfo.u32UserParam1 = 1;
    UInt8 au8Datagram[DATAGRAM_BUF];
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(au8Datagram);
    const UInt32 u32Total = m_objPicture.u32Length;
    // Rounds up: 3000 bytes give 4399 / 1400 = 3 pieces of 1400, 1400 and 200 bytes. A length of 0
    // gives no piece and no datagram.
    const UInt32 u32Count = (u32Total + MAX_PIECE - 1) / MAX_PIECE;
    for (UInt32 i = 0; i < u32Count; ++i) {
        const UInt32 u32Offset = i * MAX_PIECE;
        const UInt32 u32Piece = u32Total - u32Offset < MAX_PIECE ? u32Total - u32Offset : MAX_PIECE;
        // Wraps from 65535 to 0.
        stInfo.u16Seq = m_u16ChunkSeq++;
        stInfo.u32Position = FrameInfoPosition(i, u32Count);
        PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_MJPEG, FRAME_INFO_MJPEG_EXT_WORDS, FRAME_CONTENT_MJPEG,
                            static_cast<UInt8>(stInfo.u32FrameType << 4 | stInfo.u32Position), &stInfo);
        std::memcpy(au8Datagram + FRAME_INFO_MJPEG_HEADER_LEN, m_objPicture.pu8Data + u32Offset, u32Piece);
        (void)SendData(au8Datagram, FRAME_INFO_MJPEG_HEADER_LEN + u32Piece);
    }
    m_objPicture.Clear();
    return STREAM_OK;
}
