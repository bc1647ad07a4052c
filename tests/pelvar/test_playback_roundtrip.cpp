// Round trip in a sandboxed host whose "eth0" is 02:00:00:00:00:01: the HD
// TS stream sender records ffmpeg-made H.264 (no B-frames) and 48 kHz PCM
// through the TS recorder into a ".mpg" file on a tmpfs "/mnt", and the
// playback chain plays that file: the decoder gets every access unit the
// sender was given but the last (with the sender's delimiter in front),
// both outputs play the PCM it was given but the last LPCM unit, and the
// HDMI output shows the recorded picture.
#include "baselib/globals.h"

#include "h264pictures.h"
#include "playbacktestutil.h"
#include "recdisk.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsrecord.h"
#include "tsstreamsender.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 GROUP = 0xE0010204;
const UInt16 PORT = 5006;
const T_TSStreamListEntry HD_PROGRAM[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
const UInt64 FRAME_US = 40000;   // 25 fps
const size_t UNIT_SAMPLES = 480; // the sender's LPCM unit per channel
const UInt8 AUD[] = {0, 0, 0, 1, 0x09, 0xF0};
} // namespace

TEST_F(PlaybackChainTest, RecordingOfTheSenderPlaysBackAsSent)
{
    CRecDisk objDisk("64m");
    ASSERT_TRUE(objDisk.Ok());
    // ffmpeg's H.264 cut into pictures of NAL units (parameter sets and SEI
    // with the slice they precede) and its PCM, one second each.
    Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v libx264 -preset ultrafast "
        "-bf 0 -pix_fmt yuv420p -f h264 " +
        Path("video.h264") +
        " -f lavfi -i \"aevalsrc=0.5*sin(1000*2*PI*t)|0.3*sin(440*2*PI*t):s=48000\" -t 1 -f s16le -ac 2 " +
        Path("source.pcm"));
    std::vector<TH264Picture> vecPictures = H264Pictures(ReadWholeFile(Path("video.h264")));
    std::vector<int16_t> vecPcm = ReadPcmFile(Path("source.pcm"));
    ASSERT_EQ(vecPictures.size(), 25u);

    // Record: each picture after the first is preceded by the audio of the
    // picture before it, so every audio unit is drained by a picture.
    CTSRecord objRec;
    objRec.Start();
    CTSRecordSink::Install(&objRec);
    g_u32SrcHDCPStatus.store(0);
    g_eWorkMode.store(1);
    ASSERT_TRUE(objRec.StartRecord());
    std::vector<Bytes> vecSentUnits;
    std::vector<int16_t> vecSentPcm;
    {
        CTSStreamSender objSender(HD_PROGRAM, 2, 25);
        ASSERT_EQ(objSender.InitSender(GROUP, PORT, MPP_PIC_QVGA, 1, TRUE, FALSE), 0);
        const size_t u32PerPicture = 48000 * FRAME_US / 1000000; // samples
        for (size_t i = 0; i < vecPictures.size(); ++i) {
            UInt64 u64Pts = 1000000 + i * FRAME_US;
            for (size_t a = 0; i > 0 && a < u32PerPicture / UNIT_SAMPLES; ++a) {
                size_t u32First = ((i - 1) * u32PerPicture + a * UNIT_SAMPLES) * 2;
                CTestAudio objAudio(UNIT_SAMPLES * 2, u64Pts - FRAME_US + a * 10000);
                for (size_t s = 0; s < UNIT_SAMPLES; ++s) {
                    memcpy(&objAudio.m_vecLeft[2 * s], &vecPcm[u32First + 2 * s], 2);
                    memcpy(&objAudio.m_vecRight[2 * s], &vecPcm[u32First + 2 * s + 1], 2);
                }
                vecSentPcm.insert(vecSentPcm.end(), vecPcm.begin() + u32First,
                                  vecPcm.begin() + u32First + 2 * UNIT_SAMPLES);
                ASSERT_EQ(objSender.SendAudioFrame(1, objAudio.Frm()), 0);
            }
            CTestFrame objFrame;
            Bytes vecUnit(AUD, AUD + sizeof(AUD));
            for (const auto& stNal : vecPictures[i]) {
                objFrame.Pack(stNal.first, stNal.second, u64Pts);
                vecUnit.insert(vecUnit.end(), stNal.second.begin(), stNal.second.end());
            }
            vecSentUnits.push_back(vecUnit);
            ASSERT_EQ(objSender.SendVideoFrame(0, objFrame.Desc(25, 0)), 0);
        }
    }
    objRec.StopRecord();
    g_eWorkMode.store(0);
    CTSRecordSink::Install(nullptr);
    std::vector<std::string> vecFiles = CRecDisk::List(REC_DIR);
    ASSERT_EQ(vecFiles.size(), 1u);
    std::string strFile = std::string(REC_DIR) + vecFiles[0];

    CLogCapture objLog(400);
    Play(strFile);
    // The decoder got what the sender was given, but the last picture.
    std::vector<T_VdecChunk> vecGot = CMediaVdec::Instance().Captured(0);
    ASSERT_EQ(vecGot.size(), vecSentUnits.size() - 1);
    for (size_t i = 0; i < vecGot.size(); ++i) {
        EXPECT_TRUE(vecGot[i].vecData == vecSentUnits[i]) << "unit " << i;
        EXPECT_EQ(vecGot[i].u64Pts, 1000000 + i * FRAME_US) << "unit " << i;
    }
    EXPECT_EQ(ExpectVideoOfFile(strFile), vecSentUnits.size() - 1);
    ExpectAudio(vecSentPcm, UNIT_SAMPLES);
    ExpectPicture(strFile, vecGot.size() - 1);
    EXPECT_EQ(objLog.Count("frame lost"), 0u);
    EXPECT_EQ(objLog.Count("actual len"), 0u);
}
