// Writes the hand-built seeds of the parse handler fuzz target: streams of
// the handler tests' kind (PAT, PMT, H.264 and LPCM PES packets), among them
// a truncated LPCM payload, a start whose header fills its packet and an
// audio PES too big for the LPCM buffer.
// usage: fuzz_parsehandler_seedgen <corpus folder>
#include <cstdio>
#include <string>

#include "handlertestutil.h"

namespace {
bool Write(const std::string& i_strPath, const Bytes& i_vecData)
{
    FILE* pFile = fopen(i_strPath.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = fwrite(i_vecData.data(), 1, i_vecData.size(), pFile) == i_vecData.size();
    return fclose(pFile) == 0 && bOk;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    std::string strDir = argv[1];
    typedef CTsBuilder B;
    std::vector<int16_t> vecL(480, 1000), vecR(480, -1000);
    bool bOk = true;
    {
        B b;
        Bytes vecS = b.Psi();
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90000, Bytes{0x07, 0x80}));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Bytes{0x00, 0x06, 0x34, 0x40, 0x12, 0x34, 0xAB, 0xCD, 0x55}));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90900, Lpcm(1, vecL, vecR, 5000)));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 91350, Bytes{0x00}));
        bOk &= Write(strDir + "/lpcm_truncated.ts", vecS);
    }
    {
        B b;
        Bytes vecS = b.Psi();
        for (int i = 0; i < 3; ++i) {
            vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 90000 + 3600 * i, AccessUnit(700 + 100 * i, uint8_t(i))));
            vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90000 + 3600 * i, Lpcm(uint8_t(1 + 3 * i), vecL, vecR)));
        }
        vecS = Concat(vecS, b.HeaderOnlyPes(B::VIDEO_PID, 100800));
        vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 104400, AccessUnit(10, 9)));
        bOk &= Write(strDir + "/av_interleaved.ts", vecS);
    }
    {
        B b;
        bOk &= Write(strDir + "/audio_too_big.ts", Concat(b.Psi(), b.Pes(B::AUDIO_PID, 90000, Bytes(4300, 0x11))));
    }
    return bOk ? 0 : 1;
}
