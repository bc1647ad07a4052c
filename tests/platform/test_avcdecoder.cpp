// The media stand-in's H.264 decoder in stream mode, built with
// AddressSanitizer: the library's parser reads a fixed padding past the end
// of every input, so a chunk that fills its allocation exactly must still
// decode without a read outside it, and where the chunks end must not change
// the pictures.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avcdecoder.h"

namespace {
const HI_U32 WIDTH = 96, HEIGHT = 64, FRAMES = 6;

// A short H.264 stream (Annex B, no B-frames) coded by ffmpeg.
std::vector<HI_U8> CodedStream()
{
    std::string strCmd = "ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(WIDTH) + "x" +
                         std::to_string(HEIGHT) + ":rate=25 -frames:v " + std::to_string(FRAMES) +
                         " -c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 -";
    std::vector<HI_U8> vecStream;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    if (pPipe == nullptr)
        return vecStream;
    HI_U8 au8Buf[4096];
    size_t u64Read;
    while ((u64Read = fread(au8Buf, 1, sizeof(au8Buf), pPipe)) > 0)
        vecStream.insert(vecStream.end(), au8Buf, au8Buf + u64Read);
    if (pclose(pPipe) != 0)
        vecStream.clear();
    return vecStream;
}
} // namespace

TEST(AvcDecoderTest, StreamModeDecodesChunksThatEndAtTheirAllocationWhereverTheyAreCut)
{
    std::vector<HI_U8> vecStream = CodedStream();
    ASSERT_GT(vecStream.size(), 100u) << "ffmpeg with libx264 coded nothing";

    std::vector<HI_U8> vecFirstLuma;
    for (size_t u64Chunk : {vecStream.size(), size_t(1000), size_t(188), size_t(7)}) {
        SCOPED_TRACE("chunks of " + std::to_string(u64Chunk) + " bytes");
        CAvcDecoder objDecoder;
        ASSERT_TRUE(objDecoder.Open(false));
        std::vector<CVideoPictureRef> vecPictures;
        for (size_t u64Pos = 0; u64Pos < vecStream.size(); u64Pos += u64Chunk) {
            size_t u64Len = std::min(u64Chunk, vecStream.size() - u64Pos);
            // An allocation of exactly the chunk's size, as a queued chunk is.
            std::unique_ptr<HI_U8[]> pChunk(new HI_U8[u64Len]);
            std::copy(vecStream.begin() + u64Pos, vecStream.begin() + u64Pos + u64Len, pChunk.get());
            EXPECT_TRUE(objDecoder.Decode(pChunk.get(), u64Len, 40000 * u64Pos, &vecPictures));
        }
        // The parser ends a picture when the next one begins: the last one
        // waits for more data.
        ASSERT_EQ(vecPictures.size(), FRAMES - 1);
        for (const CVideoPictureRef& pPicture : vecPictures) {
            EXPECT_EQ(pPicture->Width(), WIDTH);
            EXPECT_EQ(pPicture->Height(), HEIGHT);
        }
        const CVideoPicture& objLast = *vecPictures.back();
        std::vector<HI_U8> vecLuma(objLast.Luma(), objLast.Luma() + objLast.Stride() * objLast.Height());
        if (vecFirstLuma.empty())
            vecFirstLuma = vecLuma;
        else
            EXPECT_EQ(vecLuma, vecFirstLuma);
    }
}
