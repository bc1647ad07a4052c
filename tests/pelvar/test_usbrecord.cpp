// A recording onto a USB stick, end to end in a sandboxed host whose "eth0"
// is 02:00:00:00:00:01: the detector mounts the stick's FAT32 partition
// through the stand-in, the TS recorder records the HD TS sender's tee onto
// it, the stick is pulled, and the image read with mtools holds exactly the
// bytes the tee handed on, in a file system fsck.vfat calls clean.
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "mpp/mpp_glofun.h"

#include "recorder/usbdetect.h"

#include "logcapture.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "sticktestutil.h"
#include "testselect.h"
#include "tsrecord.h"
#include "tsstreamsender.h"
#include "usbtestutil.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const T_TSStreamListEntry kHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};

// Passes the tee's chunks on to the recorder and keeps the bytes it took.
class CKeepingSink : public CTSRecordSink
{
public:
    explicit CKeepingSink(CTSRecord& io_objRec) : m_objRec(io_objRec) {}
    SInt32 TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo) override
    {
        SInt32 s32Taken = m_objRec.TsBufPush(i_pData, i_u32Len, i_pInfo);
        std::lock_guard<std::mutex> objLock(m_objMutex);
        if (s32Taken == 1)
            m_strKept.append(i_pData, i_u32Len);
        return s32Taken;
    }
    std::string Kept()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_strKept;
    }

private:
    CTSRecord& m_objRec;
    std::mutex m_objMutex;
    std::string m_strKept;
};

TEST(UsbRecord, RecordingLandsOnTheSticksFatPartition)
{
    std::string strImage = UsbImages().Make("rec", "64M fat32:48M");
    ASSERT_FALSE(strImage.empty());
    std::string strImageArg = "'" + strImage + "@@" + std::to_string(UsbImages().Offset(strImage, 1)) + "'";
    // The free space mtools reads from the fresh image.
    std::string strFree;
    ASSERT_EQ(RunShell("mdir -i " + strImageArg +
                           " :: 2>/dev/null | sed -n 's/^ *\\([0-9 ]*\\) bytes free.*/\\1/p' "
                           "| tr -d ' '",
                       &strFree),
              0);
    ASSERT_FALSE(strFree.empty());
    CLogCapture objLog;
    CUsbDetect objDetect;
    ASSERT_NO_FATAL_FAILURE(StartWithStick(objDetect, objLog, strImage));
    ASSERT_EQ(MntTop(), "/dev/sda1");
    EXPECT_EQ(objDetect.GetUDiskSpace(), UInt32(std::stoull(strFree) >> 20));

    CTSRecord objRec;
    objRec.Start();
    CKeepingSink objSink(objRec);
    CTSRecordSink::Install(&objSink);
    g_u32SrcHDCPStatus.store(0);
    g_eWorkMode.store(WORK_MODE_RECORD);
    ASSERT_TRUE(objRec.StartRecord());
    {
        CTSStreamSender objSender(kHd, 2, 60);
        ASSERT_EQ(0, objSender.InitSender(0xE0010203, 5004, MPP_PIC_HD1080, 1, TRUE, FALSE));
        UInt64 u64Pts = 1000000;
        for (int i = 0; i < 120; ++i) {
            CTestFrame objFrame;
            if (i % 30 == 0)
                objFrame.Nal(7, 12, u64Pts).Nal(8, 6, u64Pts).Nal(5, 20000, u64Pts);
            else
                objFrame.Nal(1, 3000 + 17 * i, u64Pts);
            u64Pts += 16667;
            ASSERT_EQ(0, objSender.SendVideoFrame(0, objFrame.Desc(60, 0)));
            CTSBuf* pPool = objRec.GetPool();
            if (pPool->GetCount(nullptr) >= 6) {
                ASSERT_TRUE(WaitFor([&] { return pPool->GetCount(nullptr) <= 2; }));
            }
        }
    }
    objRec.StopRecord();
    // FAT keeps no modes (the FUSE driver answers ENOSYS): said once, and
    // the recording goes on.
    EXPECT_EQ(objLog.Count("the disk keeps no modes"), 1u);
    g_eWorkMode.store(WORK_MODE_IDLE);
    CTSRecordSink::Install(nullptr);
    std::string strKept = objSink.Kept();
    ASSERT_GT(strKept.size(), 300000u);

    // The stick goes: the detector lets go of "/mnt", the removal returns.
    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    EXPECT_TRUE(WaitFor([&] { return objDetect.m_b16UDiskMounted.load() == 0; }, STICK_WAIT_MS));
    EXPECT_EQ(MntTop(), "kivfloor");
    objDetect.StopAndJoin();

    std::string strDir, strFile;
    EXPECT_EQ(RunShell("mdir -b -i " + strImageArg + " ::/020000000001_REC 2>/dev/null", &strDir), 0);
    EXPECT_NE(strDir.find("001_1920x1080.mpg"), std::string::npos) << strDir;
    EXPECT_EQ(RunShell("mcopy -n -i " + strImageArg + " ::/020000000001_REC/001_1920x1080.mpg - 2>/dev/null", &strFile),
              0);
    EXPECT_TRUE(strFile == strKept) << strFile.size() << " bytes on the disk, " << strKept.size() << " recorded";
    std::string strPart = UsbImages().Dir() + "/rec.part";
    EXPECT_EQ(RunShell("dd if='" + strImage + "' of='" + strPart +
                       "' bs=1M skip=1 count=48 status=none && fsck.vfat -n '" + strPart + "' >/dev/null"),
              0);
}

} // namespace
