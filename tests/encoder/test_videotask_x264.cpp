// The video read task on the real coding path: the input's test picture
// through a processing group into the H.264 encoder (libx264), read by the
// task and sent raw to a group in a sandboxed host. The tap's datagrams,
// put back together pack by pack, are an H.264 stream that ffprobe reads.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "encoder/rawstreamsender.h"

#include "boardfile.h"
#include "commandrun.h"
#include "mediaplatform.h"
#include "readtasktestutil.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "vediostreamreadandsendtask.h"
#include "waitfor.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);

std::string s_strDir;

class VideoTaskX264Test : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process's own board, before anything opens it.
        char szTemplate[] = "/tmp/kivvideotask.XXXXXX";
        s_strDir = mkdtemp(szTemplate);
        setenv("KIV_BOARD", (s_strDir + "/board").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        CMediaPlatform::Instance().Reset();
        std::system(("rm -rf " + s_strDir).c_str());
    }
};
} // namespace

TEST_F(VideoTaskX264Test, EncodedPicturesLeaveAsRawDatagramsOfAnH264Stream)
{
    const UInt32 u32Group = 0xE0134455;
    CMediaPlatform::Instance().Reset();
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
    CBoardFile::Instance().SetInput("vi.0.timing", "640x480@30");
    CVI objVi(0);
    objVi.m_PicSize = MPP_PIC_VGA;
    ASSERT_TRUE(objVi.Start());
    CVPSS objCapture(0, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objCapture.Start(TRUE));
    CVENC objVenc(1, 1);
    objVenc.SetEncAttr(VIDEO_ENCODING_MODE_PAL, MPP_PIC_VGA, 2, 10, 30, 30, 1);
    objVenc.SetCBR(VENC_RC_MODE_H264CBR, 3000);
    ASSERT_TRUE(objVenc.Start());
    BindVI2VPSS(&objVi, &objCapture);
    BindVPSS2VENC(&objCapture, &objVenc, 0);

    CUdpTap objTap(u32Group, 12345);
    CRawStreamSender* pSender = new CRawStreamSender;
    ASSERT_EQ(pSender->InitSender(u32Group, 12345, MPP_PIC_VGA, 1, TRUE, FALSE), 0);
    CVedioStreamReadAndSendTask* pTask = new CVedioStreamReadAndSendTask;
    ASSERT_EQ(pTask->Init(&objVenc, MPP_PIC_VGA, 1, pSender, 0), 0);
    // Datagrams of whole pictures: the last piece of a pack ends a unit.
    ASSERT_TRUE(WaitFor(
        [&] {
            size_t nLast = 0;
            for (const CUdpTap::T_Datagram& stGot : objTap.Datagrams())
                nLast += (stGot.vecPayload[17] & 0x0F) == 1 && (stGot.vecPayload[17] >> 4) == 1 ? 1 : 0;
            return nLast >= 20;
        },
        30000));
    pTask->Stop();
    delete pSender;
    UnBindVENCFromVpss(&objCapture, &objVenc, 0);
    UnBindVIFromVPSS(&objVi, &objCapture);

    std::vector<UInt8> vecStream;
    for (const CUdpTap::T_Datagram& stGot : objTap.Datagrams()) {
        ASSERT_GE(stGot.vecPayload.size(), 37u);
        EXPECT_EQ(BE16(stGot.vecPayload, 18), 640u);
        EXPECT_EQ(BE16(stGot.vecPayload, 20), 480u);
        EXPECT_EQ(stGot.vecPayload[32], 30); // the encoder's target rate
        vecStream.insert(vecStream.end(), stGot.vecPayload.begin() + 36, stGot.vecPayload.end());
    }
    // The first datagram starts the stream with its parameter sets.
    EXPECT_EQ(objTap.Datagrams()[0].vecPayload[17] >> 4, 7);
    std::string strFile = s_strDir + "/task.h264";
    FILE* pFile = fopen(strFile.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fwrite(vecStream.data(), 1, vecStream.size(), pFile);
    fclose(pFile);
    int s32Status = -1;
    std::string strOut =
        RunCapture("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
                   "-of default=nw=1 " +
                       strFile,
                   &s32Status, false);
    EXPECT_EQ(s32Status, 0) << strOut;
    EXPECT_NE(strOut.find("codec_name=h264"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("width=640"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("height=480"), std::string::npos) << strOut;
    EXPECT_TRUE(objVenc.Stop());
}
