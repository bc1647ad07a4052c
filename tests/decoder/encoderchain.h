// The encoder side as the senders' tests with real pictures need it: the
// stand-in input at 1280x720@30 through a processing group into an H.264
// channel (libx264, GOP 30, 4 Mbit/s CBR), read by the video read task into
// the sender under test; and the writer fixture of the tests that use it,
// in a board file of the process's own, every picture sent.
#ifndef TESTS_DECODER_ENCODERCHAIN_H
#define TESTS_DECODER_ENCODERCHAIN_H

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "mpp/mpp_bind.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vpss.h"

#include "boardfile.h"
#include "vediostreamreadandsendtask.h"
#include "writertestutil.h"

class CTestEncoderChain
{
public:
    CTestEncoderChain() : m_objVi(0), m_objCapture(1, 0, MPP_PIC_1920x1200, 99), m_objVenc(1, 1) {}
    // A test that ends early stops the read task before its sender goes.
    ~CTestEncoderChain()
    {
        if (m_pTask != nullptr)
            Stop();
    }

    // Starts the chain and a read task that hands each encoded frame to
    // i_pSender on its stream 0.
    void Start(CStreamSender* i_pSender)
    {
        CBoardFile::Instance().SetInput("vi.0.timing", "1280x720@30");
        m_objVi.m_PicSize = MPP_PIC_HD720;
        ASSERT_TRUE(m_objVi.Start());
        ASSERT_TRUE(m_objCapture.Start(TRUE)); // group 0 is the display owner's
        m_objVenc.SetEncAttr(VIDEO_ENCODING_MODE_PAL, MPP_PIC_HD720, 2, 30, 30, 30, 1);
        m_objVenc.SetCBR(VENC_RC_MODE_H264CBR, 4000);
        ASSERT_TRUE(m_objVenc.Start());
        BindVI2VPSS(&m_objVi, &m_objCapture);
        BindVPSS2VENC(&m_objCapture, &m_objVenc, 0);
        m_pTask = new CVedioStreamReadAndSendTask;
        ASSERT_EQ(m_pTask->Init(&m_objVenc, MPP_PIC_HD720, 1, i_pSender, 0), 0);
    }
    // No frame reaches the sender after this.
    void Stop()
    {
        if (m_pTask != nullptr)
            m_pTask->Stop(); // the task deletes itself
        m_pTask = nullptr;
        UnBindVENCFromVpss(&m_objCapture, &m_objVenc, 0);
        UnBindVIFromVPSS(&m_objVi, &m_objCapture);
        EXPECT_TRUE(m_objVenc.Stop());
    }

private:
    CVI m_objVi;
    CVPSS m_objCapture;
    CVENC m_objVenc;
    CVedioStreamReadAndSendTask* m_pTask = nullptr;
};

class SenderChainTest : public WriterTest
{
protected:
    // Before anything opens the board.
    static void SetUpTestSuite()
    {
        char szTemplate[] = "/tmp/kivrxboard.XXXXXX";
        BoardDir() = mkdtemp(szTemplate);
        setenv("KIV_BOARD", (BoardDir() + "/board").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        CMediaPlatform::Instance().Reset();
        std::system(("rm -rf " + BoardDir()).c_str());
    }
    void SetUp() override
    {
        WriterTest::SetUp();
        SetSetting(g_szEnableFrmCtrl, "n"); // no frame-rate control drops
    }
    static std::string& BoardDir()
    {
        static std::string s_strDir;
        return s_strDir;
    }
};

#endif
