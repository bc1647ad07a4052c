// Seeds of the receive chain's fuzz target, in its input format (an option
// byte, then datagrams behind a 2-byte little-endian length whose top bit
// marks audio-port datagrams):
//   seedgen <folder>            crafted TS streams, bare and behind frame
//                               information headers, with LPCM units of the
//                               sizes and counts the receiver must survive;
//                               raw video and audio in every layout;
//   seedgen <file.ts> <folder>  a transport stream file (ffmpeg's) cut into
//                               bare datagrams and header-carried ones.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rawdatagrams.h"
#include "tsdatagrams.h"

namespace {
using tsdg::Bytes;

const uint16_t kAudioPort = 0x8000;

// Datagrams with their port bit (0 or kAudioPort).
void WritePorts(const std::string& i_strPath, uint8_t i_u8Options,
                const std::vector<std::pair<uint16_t, Bytes>>& i_vecDatagrams)
{
    Bytes vec{i_u8Options};
    for (const auto& d : i_vecDatagrams) {
        const uint16_t u16Word = static_cast<uint16_t>(d.second.size() | d.first);
        vec.push_back(static_cast<uint8_t>(u16Word));
        vec.push_back(static_cast<uint8_t>(u16Word >> 8));
        vec.insert(vec.end(), d.second.begin(), d.second.end());
    }
    std::ofstream(i_strPath, std::ios::binary).write(reinterpret_cast<const char*>(vec.data()), vec.size());
}

void Write(const std::string& i_strPath, uint8_t i_u8Options, const std::vector<Bytes>& i_vecDatagrams)
{
    std::vector<std::pair<uint16_t, Bytes>> vec;
    for (const Bytes& d : i_vecDatagrams)
        vec.emplace_back(0, d);
    WritePorts(i_strPath, i_u8Options, vec);
}

std::vector<Bytes> WithHeaders(const std::vector<Bytes>& i_vecChunks, tsdg::T_Header i_st)
{
    std::vector<Bytes> vecOut;
    for (const Bytes& c : i_vecChunks) {
        vecOut.push_back(tsdg::WithHeader(i_st, c));
        ++i_st.u16Seq;
    }
    return vecOut;
}

Bytes Cat(const Bytes& a, const Bytes& b)
{
    Bytes v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

void Crafted(const std::string& i_strDir)
{
    tsdg::CTSBuilder objTs;
    std::vector<int16_t> vec480(480, 1000), vec240(240, -1000), vec750(750, 7);
    Bytes vecTs = objTs.Psi();
    for (int i = 0; i < 3; ++i) {
        vecTs = Cat(vecTs, objTs.Pes(tsdg::kVideoPid, tsdg::kVideoStreamId, Bytes(700 + 300 * i, 0x11 * i), 9000 * i));
        vecTs = Cat(vecTs, objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, tsdg::Lpcm(vec480, vec480), 9000 * i));
        vecTs = Cat(vecTs, objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, tsdg::Lpcm(vec240, vec240), -1));
    }
    Bytes vecHostile = objTs.Psi();
    for (int nCount : {65535, 3, 0})
        vecHostile = Cat(vecHostile,
                         objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, tsdg::Lpcm(vec480, vec480, 1, nCount), 100));
    for (int i = 0; i < 3; ++i)
        vecHostile = Cat(vecHostile, objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, tsdg::Lpcm(vec750, vec750), 100));
    vecHostile = Cat(vecHostile, objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, tsdg::Lpcm(vec480, vec480, 2), 100));

    tsdg::T_Header st;
    st.u16Seq = 100;
    Write(i_strDir + "/bare_video_lpcm", 0, tsdg::Chunks(vecTs));
    Write(i_strDir + "/header_video_lpcm", 0, WithHeaders(tsdg::Chunks(vecTs), st));
    Write(i_strDir + "/header_audio_disabled", 1, WithHeaders(tsdg::Chunks(vecTs), st));
    Write(i_strDir + "/lpcm_hostile_counts", 0, tsdg::Chunks(vecHostile));
    st.u8SwitchMark = 0xFF;
    st.u8ClearVoMark = 0xFF;
    st.u8ClearVoSeq = 3;
    st.u8FrameRate = 0;
    Write(i_strDir + "/switch_frame_clear_vo", 2, WithHeaders(tsdg::Chunks(vecTs, 3), st));
    std::vector<Bytes> vecMixed = tsdg::Chunks(vecTs, 1);
    vecMixed[1] = tsdg::WithHeader(st, vecMixed[1]);
    vecMixed[2].pop_back();
    Write(i_strDir + "/mixed_and_cut", 4, vecMixed);
}

// Raw video frames in both layouts (three packets, clear-VO, a switch
// frame, a header-only datagram, a short AA BB CC DD one) and raw audio of
// every layout, interleaved with the video as on the two ports; raw video
// with a changing HDCP flag under the generic decoder's hooks.
void Raw(const std::string& i_strDir)
{
    std::vector<std::pair<uint16_t, Bytes>> vec;
    const Bytes vecNal{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
    Bytes vecSamples(64);
    for (size_t i = 0; i < vecSamples.size(); ++i)
        vecSamples[i] = static_cast<uint8_t>(i * 7);
    uint16_t u16Seq = 7;
    for (uint8_t u8Type : {5, 1, 3}) {
        for (uint8_t u8Last : {0, 0, 1}) {
            uint16_t u16This = u16Seq++;
            vec.emplace_back(0, T_RawVideoDgram()
                                    .Seq(u16This)
                                    .Type(u8Type)
                                    .Last(u8Last)
                                    .PTS(90000 * u16Seq)
                                    .Payload(vecNal)
                                    .FrameInfo());
        }
        vec.emplace_back(kAudioPort,
                         T_RawAudioDgram().Seq(u16Seq).Flags(0xE1).RateCode(1).Payload(vecSamples).FrameInfo());
    }
    vec.emplace_back(0, T_RawVideoDgram().Seq(u16Seq++).ClearVo(0xFF, 3).Special(0xFF).Payload(vecNal).FrameInfo());
    vec.emplace_back(0, T_RawVideoDgram().Seq(u16Seq++).Payload({}).FrameInfo());
    vec.emplace_back(kAudioPort, T_RawAudioDgram().Seq(u16Seq).RateCode(9).Payload(vecSamples).FrameInfo());
    WritePorts(i_strDir + "/raw_frameinfo", 2, vec);

    vec.clear();
    for (uint16_t u16Layout : {2, 1})
        for (uint8_t u8Type : {6, 2, 8})
            for (uint8_t u8Last : {0, 1})
                vec.emplace_back(
                    0, T_RawVideoDgram().Seq(u16Seq++).Type(u8Type).Last(u8Last).Payload(vecNal).Raw(u16Layout));
    Bytes vecShort = T_RawVideoDgram().Payload(vecNal).Raw(2);
    vecShort.resize(20); // shorter than its header
    vec.emplace_back(0, vecShort);
    vec.emplace_back(0, T_RawVideoDgram().Seq(65535).Payload(vecNal).Raw(2));
    vec.emplace_back(0, T_RawVideoDgram().Seq(3).Payload(vecNal).Raw(2));
    for (uint16_t u16Layout : {2, 1})
        vec.emplace_back(kAudioPort, T_RawAudioDgram().Seq(u16Seq++).Rate(44100).Payload(vecSamples).Raw(u16Layout));
    vec.emplace_back(kAudioPort, T_RawAudioDgram().Payload(vecSamples).Bare());
    vec.emplace_back(kAudioPort,
                     T_RawAudioDgram().Rate(7).Payload(Bytes(vecSamples.begin(), vecSamples.end() - 3)).Bare());
    WritePorts(i_strDir + "/raw_aabbccdd", 8, vec);

    // The generic decoder's hooks (both builds): the HDCP flag changing
    // between frames, an older header type, and the older layout.
    vec.clear();
    for (uint8_t u8Flag : {0x80, 0x00, 0x80})
        for (uint8_t u8Last : {0, 1})
            vec.emplace_back(0,
                             T_RawVideoDgram().Seq(u16Seq++).Last(u8Last).Byte34(u8Flag).Payload(vecNal).FrameInfo());
    vec.emplace_back(0, T_RawVideoDgram().Seq(u16Seq++).HeaderType(3).Payload(vecNal).FrameInfo());
    vec.emplace_back(0, T_RawVideoDgram().Seq(u16Seq++).Payload(vecNal).Raw(2));
    WritePorts(i_strDir + "/raw_hdcp_decoder", 0x10, vec);
    WritePorts(i_strDir + "/raw_hdcp_decoder_nocrop", 0x30, vec);
}

void FromFile(const std::string& i_strTs, const std::string& i_strDir)
{
    std::ifstream objIn(i_strTs, std::ios::binary);
    Bytes vecTs((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
    vecTs.resize(vecTs.size() / 188 * 188);
    Write(i_strDir + "/ffmpeg_bare", 0, tsdg::Chunks(vecTs));
    tsdg::T_Header st;
    Write(i_strDir + "/ffmpeg_header", 0, WithHeaders(tsdg::Chunks(vecTs), st));
}
} // namespace

int main(int i_argc, char** i_argv)
{
    if (i_argc == 2) {
        Crafted(i_argv[1]);
        Raw(i_argv[1]);
        return 0;
    }
    if (i_argc == 3) {
        FromFile(i_argv[1], i_argv[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: %s <folder> | %s <file.ts> <folder>\n", i_argv[0], i_argv[0]);
    return 2;
}
