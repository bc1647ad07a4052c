/*
 * Sends encoded video cut into pieces and each audio frame as a single datagram, all behind a
 * frame information header. Video is copied straight from the pack segments, so a datagram holds
 * data of one segment only. Both kinds draw their numbers from NextPacketSeq. A waiting IDR
 * request is shown as a mark in the next video datagram. Send results are ignored for video but
 * returned for audio.
 */
#include "encoder/rawstreamsender.h"

#include <cstring>
#include <vector>

#include "baselib/logger.h"

#include "common/frameinfoheader.h"

namespace {
const UInt32 kMaxVideoPiece = 1400;
}

CRawStreamSender::CRawStreamSender() {}

CRawStreamSender::~CRawStreamSender() {}

SInt32 CRawStreamSender::SendVideoFrame(SInt32 /*i_s32ChnIdx*/, T_VideoFrameDesc* i_pFrame)
{
    if (i_pFrame == nullptr || i_pFrame->pstStream == nullptr)
        return STREAM_ERR_NO_ARG;
    const VENC_STREAM_S* pstStream = i_pFrame->pstStream;
    if (pstStream->pstPack == nullptr)
        return STREAM_ERR_NO_ARG;

    // Built once per datagram on the stack: no allocation on the video path.
    UInt8 au8Datagram[FRAME_INFO_HEADER_LEN + kMaxVideoPiece];
    // The header is written in place at the start of the buffer and the piece is copied behind it.
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(au8Datagram);
    T_FrameInfo stInfo;
    std::memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u16Width = m_u16Width;
    stInfo.u16Height = m_u16Height;

    for (UInt32 p = 0; p < pstStream->u32PackCount; ++p) {
        const VENC_PACK_S& stPack = pstStream->pstPack[p];
        const UInt8 u8Type = static_cast<UInt8>(stPack.DataType.enH264EType);
        // The segment that ends the pack: the second if it holds data, else the first. Without
        // this the end of the first segment would be marked as last although more follows.
        const int s32LastSeg = stPack.u32Len[1] != 0 ? 1 : 0;
        stInfo.u64PTS = stPack.u64PTS;
        for (int s = 0; s <= 1; ++s) {
            const UInt8* pu8Seg = stPack.pu8Addr[s];
            UInt32 u32Left = stPack.u32Len[s];
            if (u32Left == 0 || pu8Seg == nullptr)
                continue;
            while (u32Left > 0) {
                const UInt32 u32Piece = u32Left < kMaxVideoPiece ? u32Left : kMaxVideoPiece;
                // Segments of 3000 and 500 bytes give pieces of 1400, 1400, 200 and 500, and only
                // the 500 is last. With an empty second segment it is the 200.
                const Bool bLast = (s == s32LastSeg && u32Piece == u32Left) ? TRUE : FALSE;
                stInfo.u16Seq = NextPacketSeq();
                // The NAL type goes into the high four bits and the last-piece mark into bit 0:
                // type 5 gives 0x50, and 0x51 on its last piece.
                PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_STREAM, FRAME_INFO_EXT_WORDS, FRAME_CONTENT_VIDEO,
                                    static_cast<UInt8>(u8Type << 4 | (bLast ? 1 : 0)), &stInfo);
                pHeader->u8RateOrLayout = i_pFrame->u8FrameRate;
                // The buffer is reused, so the mark is cleared each time and stays only where a
                // request was taken.
                pHeader->u8SwitchMarkOrRateCode = 0;
                // Asked for each datagram, so a request that comes in the middle of a picture is
                // marked on the next piece, not on the next picture.
                if (TakeIDRRequest()) {
                    LOG_INFO("Send Spe I Frame <0xff>");
                    pHeader->u8SwitchMarkOrRateCode = FRAME_SWITCH_MARK;
                }
                pHeader->u8Protection = i_pFrame->u8SrcProtected != 0 ? FRAME_PROTECTED : 0;
                pHeader->u8Variant = FRAME_VARIANT_RAW_VIDEO;
                std::memcpy(au8Datagram + FRAME_INFO_HEADER_LEN, pu8Seg, u32Piece);
                (void)SendData(au8Datagram, FRAME_INFO_HEADER_LEN + u32Piece);
                pu8Seg += u32Piece;
                u32Left -= u32Piece;
            }
        }
    }
    return STREAM_OK;
}

SInt32 CRawStreamSender::SendAudioFrame(SInt32 /*i_s32ChnIdx*/, T_AudioFrm* i_pFrame)
{
    if (i_pFrame == nullptr || i_pFrame->pstFrame == nullptr)
        return STREAM_ERR_NO_ARG;
    const AUDIO_FRAME_S* pstFrame = i_pFrame->pstFrame;
    const UInt8* pu8Left = static_cast<const UInt8*>(pstFrame->pVirAddr[0]);
    const UInt8* pu8Right = static_cast<const UInt8*>(pstFrame->pVirAddr[1]);
    const UInt32 u32Len = pstFrame->u32Len;
    // Both channels must be there when there is data. A length of 0 passes with null pointers and
    // gives a datagram of the header alone.
    if (u32Len > 0 && (pu8Left == nullptr || pu8Right == nullptr))
        return STREAM_ERR_NO_ARG;

    // u32Len counts the bytes of one channel, so the data takes twice that: 1920 bytes per channel
    // make 3840. The frame is not cut, whatever its length.
    std::vector<UInt8> vecDatagram(FRAME_INFO_HEADER_LEN + 2 * static_cast<size_t>(u32Len));
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(vecDatagram.data());
    T_FrameInfo stInfo;
    std::memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u16Seq = NextPacketSeq();
    stInfo.u64PTS = i_pFrame->u64PTS;
    PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_STREAM, FRAME_INFO_EXT_WORDS, FRAME_CONTENT_AUDIO, 0, &stInfo);
    pHeader->u8RateOrLayout = i_pFrame->u16Flag != 0 ? FRAME_AUDIO_INTERLEAVED : 0;
    pHeader->u8SwitchMarkOrRateCode = FrameInfoRateCode(i_pFrame->u32SampleRate);
    pHeader->u8Protection = 0;
    pHeader->u8Variant = FRAME_VARIANT_AUDIO;

    UInt8* pu8Out = vecDatagram.data() + FRAME_INFO_HEADER_LEN;
    // The flag picks the same layout here as in the header byte above; the two have to agree for a
    // receiver to read the samples. Interleaving also swaps bytes: left 34 12 and right 78 56 go
    // out as 12 34 56 78.
    if (i_pFrame->u16Flag == 0) {
        // Planar: left then right, samples as they are (little-endian).
        if (u32Len > 0) {
            std::memcpy(pu8Out, pu8Left, u32Len);
            std::memcpy(pu8Out + u32Len, pu8Right, u32Len);
        }
    } else {
        // Interleaved: L R pairs, each sample big-endian.
        for (UInt32 i = 0; i + 1 < u32Len; i += 2) {
            *pu8Out++ = pu8Left[i + 1];
            *pu8Out++ = pu8Left[i];
            *pu8Out++ = pu8Right[i + 1];
            *pu8Out++ = pu8Right[i];
        }
    }
    return SendData(vecDatagram.data(), static_cast<UInt32>(vecDatagram.size()));
}
