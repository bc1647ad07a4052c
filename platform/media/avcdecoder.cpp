/*
 * Turns H.264 data into semi-planar pictures with libavcodec. Open builds the decoder and, in
 * stream mode, a parser; Decode hands a chunk straight to SendPacket in frame mode, or lets the
 * parser cut it into pictures first. SendPacket feeds the decoder and appends the frames it has
 * ready to the caller's list. Without a context Decode returns false.
 */
#include "avcdecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

CAvcDecoder::~CAvcDecoder()
{
    Close();
}

// Runs from both Open and the destructor, also on a half-built decoder. The library's free
// functions take the address of the pointer and null it, while the parser's does not, so that one
// is cleared by hand; this makes repeated calls harmless.
void CAvcDecoder::Close()
{
    if (m_pParser != nullptr)
        av_parser_close(m_pParser);
    m_pParser = nullptr;
    avcodec_free_context(&m_pContext);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
}

bool CAvcDecoder::Open(bool i_bFrameMode)
{
    Close();
    m_bFrameMode = i_bFrameMode;
    const AVCodec* pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (pCodec == nullptr)
        return false;
    m_pContext = avcodec_alloc_context3(pCodec);
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_bFrameMode)
        m_pParser = av_parser_init(AV_CODEC_ID_H264);
    // Whatever was allocated before a failure stays in the members until the next Close releases
    // it.
    if (m_pContext == nullptr || m_pFrame == nullptr || m_pPacket == nullptr || (!m_bFrameMode && m_pParser == nullptr))
        return false;
    // One thread, pictures out as soon as they are complete, as the
    // hardware decoder shows them.
    m_pContext->thread_count = 1;
    m_pContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(m_pContext, pCodec, nullptr) == 0;
}

void CAvcDecoder::Flush()
{
    if (m_pContext != nullptr)
        avcodec_flush_buffers(m_pContext);
    if (m_pParser != nullptr) {
        // A parser cannot be reset, so it is replaced; otherwise the half-collected picture it
        // holds would run into the data that follows.
        av_parser_close(m_pParser);
        m_pParser = av_parser_init(AV_CODEC_ID_H264);
    }
}

bool CAvcDecoder::Decode(const HI_U8* i_pu8Data, size_t i_u64Len, HI_U64 i_u64Pts,
                         std::vector<CVideoPictureRef>* o_pvecOut)
{
    if (m_pContext == nullptr)
        return false;
    if (m_bFrameMode)
        return SendPacket(i_pu8Data, static_cast<int>(i_u64Len), i_u64Pts, o_pvecOut);
    // The parser copies its input together with the padding behind it, so
    // a chunk that ends at the end of its allocation is given a padded copy.
    m_vecPadded.assign(i_pu8Data, i_pu8Data + i_u64Len);
    m_vecPadded.resize(i_u64Len + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    i_pu8Data = m_vecPadded.data();
    bool bOk = true;
    // The length excludes the padding, so the loop ends with the real data. The parser reports how
    // much it consumed, and an output length of 0 means that no picture is complete yet.
    while (i_u64Len > 0 && m_pParser != nullptr) {
        uint8_t* pOut = nullptr;
        int s32OutLen = 0;
        int s32Used = av_parser_parse2(m_pParser, m_pContext, &pOut, &s32OutLen, i_pu8Data, static_cast<int>(i_u64Len),
                                       static_cast<int64_t>(i_u64Pts), AV_NOPTS_VALUE, 0);
        if (s32Used < 0)
            return false;
        i_pu8Data += s32Used;
        i_u64Len -= static_cast<size_t>(s32Used);
        if (s32OutLen > 0) {
            HI_U64 u64Pts = m_pParser->pts != AV_NOPTS_VALUE ? static_cast<HI_U64>(m_pParser->pts) : i_u64Pts;
            // SendPacket stands left of the && so that it runs even after an earlier failure: one
            // rejected picture makes the result false, but the rest of the chunk is still decoded.
            bOk = SendPacket(pOut, s32OutLen, u64Pts, o_pvecOut) && bOk;
        }
    }
    return bOk;
}

bool CAvcDecoder::SendPacket(const HI_U8* i_pu8Data, int i_s32Len, HI_U64 i_u64Pts,
                             std::vector<CVideoPictureRef>* o_pvecOut)
{
    // The packet gets its own buffer, which the library allocates with the padding a decoder
    // needs. Unreferencing it right after the send is fine, because the decoder keeps its own
    // reference to the data.
    if (av_new_packet(m_pPacket, i_s32Len) < 0)
        return false;
    memcpy(m_pPacket->data, i_pu8Data, static_cast<size_t>(i_s32Len));
    m_pPacket->pts = static_cast<int64_t>(i_u64Pts);
    int s32Ret = avcodec_send_packet(m_pContext, m_pPacket);
    av_packet_unref(m_pPacket);
    if (s32Ret < 0 && s32Ret != AVERROR(EAGAIN))
        return false;
    // One packet may release no frame or several, so frames are taken until the call returns
    // something other than 0. Frames that are not 8-bit planar 4:2:0 are skipped without an error.
    while (avcodec_receive_frame(m_pContext, m_pFrame) == 0) {
        const AVFrame& stFrame = *m_pFrame;
        if ((stFrame.format == AV_PIX_FMT_YUV420P || stFrame.format == AV_PIX_FMT_YUVJ420P) && stFrame.width > 0 &&
            stFrame.height > 0) {
            auto pPic =
                std::make_shared<CVideoPicture>(static_cast<HI_U32>(stFrame.width), static_cast<HI_U32>(stFrame.height),
                                                CVideoPicture::E_CONTENT_WRITTEN_BY_CALLER);
            // Copied row by row, since the library's line size may include alignment bytes and
            // differ from the picture's stride.
            for (HI_U32 y = 0; y < pPic->Height(); ++y)
                memcpy(pPic->Luma() + y * pPic->Stride(), stFrame.data[0] + y * stFrame.linesize[0], pPic->Width());
            HI_U32 u32ChromaW = (pPic->Width() + 1) / 2;
            for (HI_U32 y = 0; y < pPic->ChromaRows(); ++y) {
                HI_U8* pVU = pPic->Chroma() + y * pPic->Stride();
                const HI_U8* pU = stFrame.data[1] + y * stFrame.linesize[1];
                const HI_U8* pV = stFrame.data[2] + y * stFrame.linesize[2];
                for (HI_U32 x = 0; x < u32ChromaW; ++x) {
                    // V goes first in each pair: for x = 1, V lands in byte 2 and U in byte 3.
                    pVU[2 * x] = pV[x];
                    pVU[2 * x + 1] = pU[x];
                }
            }
            pPic->m_u64Pts = stFrame.pts != AV_NOPTS_VALUE ? static_cast<HI_U64>(stFrame.pts) : i_u64Pts;
            o_pvecOut->push_back(pPic);
        }
        av_frame_unref(m_pFrame);
    }
    return true;
}
