// H.264 decoding of a decoder channel with libavcodec. In stream mode the
// data is cut into pictures by the library's parser, wherever the chunks
// end; in frame mode every chunk is one whole picture. Pictures come out
// in the platform's semi-planar format with the time stamp of the data
// that completed them.
#ifndef PLATFORM_MEDIA_AVCDECODER_H
#define PLATFORM_MEDIA_AVCDECODER_H

#include <vector>

#include "videopicture.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

class CAvcDecoder
{
public:
    CAvcDecoder() {}
    ~CAvcDecoder();
    bool Open(bool i_bFrameMode);
    // Decodes a chunk; the pictures it completed are appended. False when
    // the library rejected data (the picture is lost, later ones decode).
    bool Decode(const HI_U8* i_pu8Data, size_t i_u64Len, HI_U64 i_u64Pts, std::vector<CVideoPictureRef>* o_pvecOut);
    // Forgets everything in flight (a reset of the channel).
    void Flush();

private:
    CAvcDecoder(const CAvcDecoder&) = delete;
    CAvcDecoder& operator=(const CAvcDecoder&) = delete;
    void Close();
    bool SendPacket(const HI_U8* i_pu8Data, int i_s32Len, HI_U64 i_u64Pts, std::vector<CVideoPictureRef>* o_pvecOut);
    bool m_bFrameMode = false;
    AVCodecContext* m_pContext = nullptr;
    AVCodecParserContext* m_pParser = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    // The chunk being parsed, followed by the zeroed padding the parser
    // reads past the end of its input.
    std::vector<HI_U8> m_vecPadded;
};

#endif
