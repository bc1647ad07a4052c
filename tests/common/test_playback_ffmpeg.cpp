// A transport stream made by ffmpeg alone (H.264 without B-frames and HDMV
// LPCM) plays through the playback chain: the decoder gets every access
// unit but the last, both outputs play the PCM the stream was made from but
// its last frame, and the HDMI output shows the last picture sent.
#include "playbacktestutil.h"

TEST_F(PlaybackChainTest, FfmpegStreamReachesDecoderAndOutputs)
{
    // One second of a two-tone stereo signal as the stream's source, so the
    // PCM played can be compared sample for sample. ffmpeg's LPCM frames
    // are 240 samples; one per PES packet, as a recorder writes them.
    Run("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.5*sin(1000*2*PI*t)|0.3*sin(440*2*PI*t):s=48000\" "
        "-t 1 -f s16le -ac 2 " +
        Path("source.pcm"));
    std::string strTs = Path("stream.ts");
    Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f s16le -ar 48000 -ac 2 -i " +
        Path("source.pcm") +
        " -t 1 -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p -c:a pcm_bluray -pes_payload_size 0 "
        "-f mpegts " +
        strTs);
    CLogCapture objLog(400);
    Play(strTs);
    size_t u32Units = ExpectVideoOfFile(strTs);
    ExpectAudio(ReadPcmFile(Path("source.pcm")), 240);
    EXPECT_EQ(m_objParse.m_u32AudioFrmCnt, 48000u / 240 - 1);
    ExpectPicture(strTs, u32Units - 1);
    EXPECT_EQ(objLog.Count("frame lost"), 0u);
    EXPECT_EQ(objLog.Count("too big"), 0u);
    EXPECT_EQ(objLog.Count("actual len"), 0u);
}
