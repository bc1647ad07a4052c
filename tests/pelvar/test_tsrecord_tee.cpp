// The HD TS stream sender records through the installed recorder: each
// file holds exactly the sender's datagrams, headers stripped, from the
// first key output on; a new picture size starts a file named by it. Real
// H.264 (libx264) and PCM made by ffmpeg at test time; runs in a sandboxed
// host whose "eth0" is 02:00:00:00:00:01.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "mpp/mpp_glofun.h"

#include "commandrun.h"
#include "ffmpegmedia.h"
#include "logcapture.h"
#include "recdisk.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsrecord.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 kGroup = 0xE0010203;
const UInt16 kPort = 5004;
const T_TSStreamListEntry kHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};

// The transport stream the sender's tee hands on: from the first datagram
// of a key output (type 1 or 4 after another type) on, headers stripped.
std::string RecordedPart(const TDatagrams& i_vecAll)
{
    std::string str;
    bool bStarted = false;
    UInt32 u32Last = 6;
    for (const CUdpTap::T_Datagram& d : i_vecAll) {
        UInt32 u32Type = d.vecPayload[17] >> 4;
        bool bKey = u32Type == 1 || u32Type == 4;
        if (!bStarted && bKey && u32Last != 1 && u32Last != 4)
            bStarted = true;
        if (bStarted)
            str.append(d.vecPayload.begin() + 36, d.vecPayload.end());
        // A delivery's datagrams share its type; the last one ends it.
        UInt8 u8Pos = d.vecPayload[17] & 0x0F;
        if (u8Pos == 7 || u8Pos == 4)
            u32Last = u32Type;
    }
    return str;
}

// Sends every picture with 800 samples of audio in front of it (two audio
// frames of 400), keeping the pool from overflowing, and returns the
// datagrams the tap saw.
TDatagrams SendAll(CTSStreamSender& io_objSender, CUdpTap& io_objTap, const T_TestMedia& i_t, CTSRecord& io_objRec,
                   UInt64& io_u64Pts)
{
    size_t nBefore = io_objTap.Datagrams().size();
    size_t uPcm = 0;
    for (const auto& vecPicture : i_t.vecFrames) {
        SendTestPicture(io_objSender, i_t, vecPicture, io_u64Pts, uPcm);
        CTSBuf* pPool = io_objRec.GetPool();
        if (pPool->GetCount(nullptr) >= 6) {
            EXPECT_TRUE(WaitFor([&] { return pPool->GetCount(nullptr) <= 2; }));
        }
    }
    static const std::vector<UInt8> s_vecMark{'K', 'I', 'V', 'M', 'A', 'R', 'K'};
    EXPECT_EQ(0, io_objSender.SendData(s_vecMark.data(), UInt32(s_vecMark.size())));
    TDatagrams vecOut;
    EXPECT_TRUE(WaitFor([&] {
        TDatagrams v = io_objTap.Datagrams();
        for (size_t i = nBefore; i < v.size(); ++i)
            if (v[i].vecPayload == s_vecMark) {
                vecOut.assign(v.begin() + nBefore, v.begin() + i);
                return true;
            }
        return false;
    }));
    return vecOut;
}

TEST(TSRecordTee, FilesHoldTheSendersChunksAndASizeChangeStartsANewFile)
{
    CRecDisk objDisk("64m");
    ASSERT_TRUE(objDisk.Ok());
    char szWork[] = "/tmp/kivtest-tee.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szWork));
    T_TestMedia tHd = MakeTestMedia(szWork, "1920x1080"), tSd = MakeTestMedia(szWork, "1280x720");
    system((std::string("rm -rf ") + szWork).c_str());
    ASSERT_EQ(60u, tHd.vecFrames.size());
    ASSERT_EQ(60u, tSd.vecFrames.size());

    CLogCapture objLog;
    CTSRecord objRec;
    objRec.Start();
    CTSRecordSink::Install(&objRec);
    g_u32SrcHDCPStatus.store(0);
    g_eWorkMode.store(WORK_MODE_RECORD);
    ASSERT_TRUE(objRec.StartRecord());
    CUdpTap objTap(kGroup, kPort);
    UInt64 u64Pts = 1000000;

    // The program builds a new sender for a new picture size.
    std::string strHd, strSd;
    {
        CTSStreamSender objSender(kHd, 2, 60);
        ASSERT_EQ(0, objSender.InitSender(kGroup, kPort, MPP_PIC_HD1080, 1, TRUE, FALSE));
        strHd = RecordedPart(SendAll(objSender, objTap, tHd, objRec, u64Pts));
    }
    {
        CTSStreamSender objSender(kHd, 2, 60);
        ASSERT_EQ(0, objSender.InitSender(kGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE));
        strSd = RecordedPart(SendAll(objSender, objTap, tSd, objRec, u64Pts));
    }
    objRec.StopRecord();
    g_eWorkMode.store(WORK_MODE_IDLE);
    CTSRecordSink::Install(nullptr);

    ASSERT_EQ((std::vector<std::string>{"001_1920x1080.mpg", "002_1280x720.mpg"}), CRecDisk::List(REC_DIR));
    ASSERT_GT(strHd.size(), 100000u);
    ASSERT_GT(strSd.size(), 100000u);
    EXPECT_TRUE(strHd == CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg"));
    EXPECT_TRUE(strSd == CRecDisk::Read(std::string(REC_DIR) + "002_1280x720.mpg"));
    EXPECT_EQ(0u, objLog.Count(300, "TsBufPush"));
    // ffprobe reads each file as a transport stream with H.264 and LPCM.
    int s32Status = -1;
    std::string strProbe = RunCapture(std::string("ffprobe -v error -show_entries stream=codec_name,width,height "
                                                  "-of csv=p=0 ") +
                                          REC_DIR + "002_1280x720.mpg",
                                      &s32Status, false);
    EXPECT_EQ(0, s32Status);
    EXPECT_NE(std::string::npos, strProbe.find("h264,1280,720")) << strProbe;
    EXPECT_NE(std::string::npos, strProbe.find("pcm_bluray")) << strProbe;
}

} // namespace
