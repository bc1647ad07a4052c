// The controller's audio: the mix stream of the selected input, the rate
// each build takes, and the HDCP build's microphone path of a VGA source.
#include "encoder7844test.h"

// The mix sender carries the selected port's audio: HDMI1's tone (500 Hz
// at the input; HDMI2's, 600 Hz, in the HDCP build), the analogue input
// silent.
TEST_P(Encoder7844Builds, MixStreamCarriesTheSelectedInputsAudio)
{
    CUdpTap objTap(0, 12346);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    objTap.Clear();
    ASSERT_TRUE(objTap.WaitForCount(100, 20000));
    // Left samples of each audio datagram; the spacing of the zero
    // crossings within the datagrams that carry sound gives the frequency
    // (the first frames after the start may still be silence).
    // (The pure-audio group gets the same frames: one destination only.)
    const std::vector<CUdpTap::T_Datagram> vecAll = objTap.Datagrams();
    size_t nSpan = 0;        // samples from first to last crossing
    size_t nHalfPeriods = 0; // crossings in that span, less one
    size_t nSounding = 0;
    for (const CUdpTap::T_Datagram& d : vecAll) {
        const std::vector<uint8_t>& v = d.vecPayload;
        if (v.size() <= 36 || v[16] != 4 || d.u32Dst != vecAll.front().u32Dst)
            continue;
        const size_t nBytes = v.size() - 36;
        std::vector<SInt32> vecLeft;
        if (v[32] & 0x20) { // interleaved, big-endian
            for (size_t o = 36; o + 3 < v.size(); o += 4)
                vecLeft.push_back(static_cast<int16_t>(v[o] << 8 | v[o + 1]));
        } else { // planar, left half first, little-endian
            for (size_t o = 36; o + 1 < 36 + nBytes / 2; o += 2)
                vecLeft.push_back(static_cast<int16_t>(v[o + 1] << 8 | v[o]));
        }
        SInt32 s32Peak = 0;
        for (SInt32 s32 : vecLeft)
            s32Peak = std::max(s32Peak, std::abs(s32));
        if (s32Peak < 1000)
            continue;
        std::vector<size_t> vecAt;
        for (size_t i = 1; i < vecLeft.size(); ++i)
            if ((vecLeft[i - 1] < 0) != (vecLeft[i] < 0))
                vecAt.push_back(i);
        if (vecAt.size() < 2)
            continue;
        ++nSounding;
        nSpan += vecAt.back() - vecAt.front();
        nHalfPeriods += vecAt.size() - 1;
    }
    // A tone, not the silence of a stopped input nor the stand-in's
    // default 1 kHz of an input nobody selected.
    ASSERT_GT(nSounding, 20u);
    const double dHz = nHalfPeriods / 2.0 / (nSpan / 48000.0);
    const double dTone = Hdcp() ? 600.0 : 500.0;
    EXPECT_GT(dHz, dTone - 25.0);
    EXPECT_LT(dHz, dTone + 25.0);
}

// HDMI audio at the source's rate: the HDCP build runs the audio input and
// both outputs at 44.1, 48 or 32 kHz and its frames carry the rate (byte 33
// of the raw audio datagrams: 0 32 kHz, 1 44.1 kHz, 2 48 kHz); the record
// build takes 48 kHz only and leaves the outputs at 48 kHz.
TEST_P(Encoder7844Builds, AudioRunsAtTheRateTheBuildTakes)
{
    const struct {
        UInt32 u32Rate;
        UInt8 u8Code;
    } astCases[] = {{44100, 1}, {32000, 0}, {48000, 2}};
    CUdpTap objTap(0, 12346);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=44100"));
    StartController();
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.u32Rate);
        const std::string strRate = std::to_string(c.u32Rate);
        ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=" + strRate));
        const bool bTaken = Hdcp() || c.u32Rate == 48000;
        const std::string strOut = (Hdcp() ? strRate : std::string("48000")) + "Hz";
        std::vector<std::vector<std::string>> vecStates = {{"audio output", "ao 4:", strOut + " 16bit"},
                                                           {"audio output", "ao 5:", strOut + " 16bit"},
                                                           {"video encoders", "channel 0:", "receiving"}};
        if (bTaken) {
            vecStates.push_back({"audio input", "ai 0:", strRate + "Hz"});
            vecStates.push_back({"audio input", "ai 0:", "enabled"});
        }
        ASSERT_TRUE(WaitForStates(vecStates)) << MediaState();
        if (!bTaken) {
            // The restart that starts the video would have started the audio.
            EXPECT_EQ(StateLine(MediaState(), "audio input", "ai 0:").find("enabled"), std::string::npos);
            continue;
        }
        objTap.Clear();
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<CUdpTap::T_Datagram> vec = objTap.Datagrams();
            return std::count_if(vec.begin(), vec.end(), [&](const CUdpTap::T_Datagram& d) {
                       return d.vecPayload.size() > 36 && d.vecPayload[16] == 4 && d.vecPayload[33] == c.u8Code;
                   }) >= 10;
        })) << objTap.Datagrams().size()
            << " datagrams";
    }
}

// A VGA source: the outputs at 48 kHz, the analogue input started with the
// microphone reader on it, whose frames leave whole (480 points, 960 bytes
// a channel); a change to the HDMI input ends the reader and stops the
// analogue input again.
TEST_F(Encoder7844Hdcp, VgaSourceRunsTheMicrophonePath)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "VGA"}}));
    ASSERT_NO_FATAL_FAILURE(SetSignal("vga", "1024x768p60"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi2", "1920x1080p60 audio=32000"));
    CUdpTap objTap(HD_GROUP, 12346);
    ASSERT_TRUE(objTap.Ok());
    StartController();
    ASSERT_TRUE(WaitForStates({{"audio output", "ao 4:", "48000Hz 16bit"},
                               {"audio output", "ao 4:", "enabled"},
                               {"audio output", "ao 5:", "enabled"},
                               {"audio input", "ai 2:", "48000Hz"},
                               {"audio input", "ai 2:", "enabled"},
                               {"video encoders", "channel 0:", "H.264 1024x768, receiving"}}))
        << MediaState();
    objTap.Clear();
    ASSERT_TRUE(objTap.WaitForCount(10));
    for (const CUdpTap::T_Datagram& d : objTap.Datagrams()) {
        ASSERT_EQ(d.vecPayload.size(), 36u + 2 * 960u);
        EXPECT_EQ(d.vecPayload[33], 2);
    }

    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "HDMI"}}));
    m_pEnc->RequestReselect();
    ASSERT_TRUE(WaitForStates({{"audio input", "ai 2:", "disabled"},
                               {"audio input", "ai 0:", "32000Hz"},
                               {"audio input", "ai 0:", "enabled"},
                               {"audio output", "ao 4:", "32000Hz"}}))
        << MediaState();
}
