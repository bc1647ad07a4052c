// Writes seed streams for the TS parser fuzz target into the folder given as
// the only argument: our muxer's output for one program with video, LPCM and
// AAC, a key frame spanning many packets, and PSI repeated.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "parsemuxfeed.h"
#include "tsdescriptors.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    CTSMuxer objMuxer;
    T_TSDescriptor tAvc = AvcDescriptor(100, 40);
    T_TSDescriptor tCa = CaDescriptor(0x4AFF, 0x1FF0);
    T_TSMuxConfig tConfig = {};
    tConfig.u8StreamId = 0xE0;
    tConfig.f32FrameRate = 60.0f;
    // The calls run left to right and stop at the first non-zero result. The PIDs and stream ids
    // given here must match those passed to MuxFeedFrame below.
    if (objMuxer.SetSystemDescriptor(&tCa, 1) != 0 || objMuxer.AddStream(0x1010, 0x1B, 0xE0, &tAvc, 1) != 0 ||
        objMuxer.AddStream(0x1011, 0x80, 0xBD, nullptr, 0) != 0 ||
        objMuxer.AddStream(0x1012, 0x0F, 0xC0, nullptr, 0) != 0 || objMuxer.SetConfigInfo(&tConfig) != 0) {
        fprintf(stderr, "muxer set-up failed\n");
        return 1;
    }
    std::vector<UInt8> vecOut;
    // Tables go in first, so a parser reading from the start has them before any PES packet.
    MuxPutPSI(objMuxer, vecOut);
    for (int i = 0; i < 6; ++i) {
        UInt64 u64DTS = 90000 + UInt64(i) * 3000;
        // Frame 0 needs at least 17 packets, as one carries at most 184 payload bytes; frames 1 to
        // 5 are 182 to 186 bytes, just around that limit.
        std::vector<UInt8> vecFrame(i == 0 ? 3000 : 181 + i);
        for (size_t k = 0; k < vecFrame.size(); ++k)
            vecFrame[k] = UInt8(k * 13 + i);
        std::vector<UInt8> vecLPCM(4 + 4 * 48, UInt8(i));
        std::vector<UInt8> vecAAC(150 + i, UInt8(0x80 + i));
        UInt32 u32Type = i == 0 ? 1 : 3;
        // Odd video frames get a PTS 3000 ticks after their DTS (frame 1: DTS 93000, PTS 96000);
        // even ones have both equal.
        bool bOk = MuxFeedFrame(objMuxer, 0x1010, 0xE0, u32Type, u64DTS + (i % 2) * 3000, u64DTS, vecFrame) == 0 &&
                   MuxFeedFrame(objMuxer, 0x1011, 0xBD, 5, u64DTS, u64DTS, vecLPCM) == 0 &&
                   MuxFeedFrame(objMuxer, 0x1012, 0xC0, 5, u64DTS, u64DTS, vecAAC) == 0;
        if (!bOk) {
            fprintf(stderr, "muxing frame %d failed\n", i);
            return 1;
        }
        MuxDrain(objMuxer, vecOut, 0);
        // Drained first, so the repeated tables follow the packets already taken out for frames 0
        // to 3.
        if (i == 3)
            MuxPutPSI(objMuxer, vecOut);
    }
    MuxDrain(objMuxer, vecOut, 1);
    std::string strPath = std::string(argv[1]) + "/muxer.ts";
    // The folder must exist; an older muxer.ts in it is overwritten.
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (pFile == nullptr || fwrite(vecOut.data(), 1, vecOut.size(), pFile) != vecOut.size()) {
        perror(strPath.c_str());
        return 1;
    }
    fclose(pFile);
    return 0;
}
