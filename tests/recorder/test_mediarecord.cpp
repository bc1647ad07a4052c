// The media recorder chain in a sandboxed host whose "eth0" is
// 02:00:00:00:00:01: datagrams to 127.0.0.1:12345 become numbered files in
// "/mnt/020000000001_REC/" on a sized tmpfs (exact free space, real
// ENOSPC), and, end to end, the HD TS sender's stream on a FAT stick the
// USB detector mounted.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "baselib/timeouttask.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp_glofun.h"

#include "encoder/tsrecordsink.h"
#include "recorder/usbdetect.h"

#include "commandrun.h"
#include "ffmpegmedia.h"
#include "logcapture.h"
#include "mediarecordtestutil.h"
#include "recdisk.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "sticktestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"
#include "usbtestutil.h"
#include "waitfor.h"

namespace {

// The encoder-recorder's task pools (pool 1 for the writer), the event
// thread and the time-out thread.
class CMediaRecordEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CTaskThreadPool::AddThreadPools(2);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        CTaskThreadPool::AddThreads(1, 1, 0, 0);
        select_startevents();
        CSocket::s_pEventThread = new CEventThread;
        CSocket::s_pEventThread->Start();
        CSocketUtils::Initialize(FALSE);
        InitEthSelect();
        CTimeoutTask::StartTimeoutThread(50);
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CMediaRecordEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const int kWaitMs = 60000;

void SetRecTime(const char* i_pszValue)
{
    CXmlParamFile objParam(KIV_PARAM_FILE);
    objParam.Load();
    objParam.SetParam("CHANNEL_1", "rec_time", "string", i_pszValue);
    ASSERT_EQ(0, objParam.Save());
}

// Sends datagrams to the recorder's port.
class CLoopSender
{
public:
    CLoopSender() : m_s32Fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        m_stTo.sin_family = AF_INET;
        m_stTo.sin_port = htons(MEDIA_REC_PORT);
        m_stTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~CLoopSender() { close(m_s32Fd); }
    void Send(const TBytes& i_vec)
    {
        EXPECT_EQ(ssize_t(i_vec.size()), sendto(m_s32Fd, i_vec.data(), i_vec.size(), 0,
                                                reinterpret_cast<const sockaddr*>(&m_stTo), sizeof m_stTo));
    }

private:
    int m_s32Fd;
    sockaddr_in m_stTo{};
};

std::string Str(const TBytes& i_vec)
{
    return std::string(i_vec.begin(), i_vec.end());
}

// A packet of the TS path, as the handler would make it.
T_MediaPacket* Packet(SInt32 i_s32Type, UInt16 i_u16Width, UInt16 i_u16Height, const TBytes& i_vecPayload)
{
    T_MediaPacket* p = NewMediaPacket();
    memcpy(p->pu8Buf, i_vecPayload.data(), i_vecPayload.size());
    p->u32Len = p->u32PayloadLen = UInt32(i_vecPayload.size());
    p->s32FrameType = i_s32Type;
    p->u16Width = i_u16Width;
    p->u16Height = i_u16Height;
    return p;
}

// Waits until the writer has taken i_u64Count packets and written them all.
bool Drained(CMediaWriter* i_pWriter, UInt64 i_u64Count)
{
    return WaitFor([&] { return i_pWriter->GetAcceptedCount() >= i_u64Count && i_pWriter->GetQueuedCount() == 0; },
                   kWaitMs);
}

class MediaRecord : public ::testing::Test
{
protected:
    MediaRecord() : m_objDisk("64m") {}
    void SetUp() override
    {
        ASSERT_TRUE(m_objDisk.Ok());
        SetRecTime("300");
    }
    CRecDisk m_objDisk;
    CLogCapture m_objLog;
};

// The folder and file modes are the recorder's own, also under a hardened
// machine's umask.
TEST_F(MediaRecord, FilesStartAtTheFirstKeyPictureAndANewSizeStartsANewFile)
{
    struct CUmask {
        const mode_t m_old = umask(077);
        ~CUmask() { umask(m_old); }
    } objUmask;
    CMediaRecord objRec;
    ASSERT_EQ(0, objRec.Start());
    struct stat st;
    ASSERT_EQ(0, stat(REC_DIR, &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ(1u, objRec.GetNextSeq());

    // Audio first, P slices before the first key picture, audio between
    // pictures; then a new size.
    struct T_Send {
        UInt8 u8TypePos;
        UInt16 u16Width, u16Height;
    };
    const T_Send astSend[] = {{0x57, 0, 0},       {0x37, 1920, 1080}, {0x37, 1920, 1080}, {0x11, 1920, 1080},
                              {0x14, 1920, 1080}, {0x57, 0, 0},       {0x37, 1920, 1080}, {0x37, 1280, 720},
                              {0x17, 1280, 720},  {0x57, 0, 0}};
    CLoopSender objSend;
    std::string strFirst, strSecond;
    for (UInt32 i = 0; i < 10; ++i) {
        TBytes vecPayload = TaggedPayload(i, 1316);
        objSend.Send(FrameInfoDatagram(astSend[i].u8TypePos, astSend[i].u16Width, astSend[i].u16Height, vecPayload));
        if (i >= 3 && i <= 6)
            strFirst += Str(vecPayload);
        if (i >= 7)
            strSecond += Str(vecPayload);
        // The old size's packets are written before the new size comes.
        if (i == 6) {
            ASSERT_TRUE(Drained(objRec.GetWriter(), 7));
        }
    }
    ASSERT_TRUE(Drained(objRec.GetWriter(), 10));
    objRec.Stop();
    EXPECT_EQ((std::vector<std::string>{"001_1920x1080.mpg", "002_1280x720.mpg"}), CRecDisk::List(REC_DIR));
    EXPECT_TRUE(strFirst == CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg"));
    EXPECT_TRUE(strSecond == CRecDisk::Read(std::string(REC_DIR) + "002_1280x720.mpg"));
    ASSERT_EQ(0, stat((std::string(REC_DIR) + "001_1920x1080.mpg").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_TRUE(m_objLog.Contains("New Resolution:width<1280>, Height<720>"));
    EXPECT_TRUE(m_objLog.Contains("CMediaRecord Stop OK."));
}

TEST_F(MediaRecord, NumberingFollowsTheFolderAndNeverOverwritesAFile)
{
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    for (const char* psz : {"3_1920x1080.mpg", "017_1920x1080.mpg", "50.mpg", "60_1920x1080.MPG", "70_a.mpg.bak"})
        ASSERT_TRUE(CRecDisk::MakeFile(std::string(REC_DIR) + psz, 10));
    CMediaRecord objRec;
    ASSERT_EQ(0, objRec.Start());
    EXPECT_EQ(18u, objRec.GetNextSeq());
    EXPECT_TRUE(m_objLog.Contains("mpg File Max Seq:<17>."));
    // Number 18 appears after the scan (another writer): it is skipped.
    FILE* pOther = fopen((std::string(REC_DIR) + "018_1920x1080.mpg").c_str(), "we");
    ASSERT_NE(pOther, nullptr);
    EXPECT_GE(fputs("not ours", pOther), 0);
    ASSERT_EQ(fclose(pOther), 0);
    CLoopSender objSend;
    objSend.Send(FrameInfoDatagram(0x17, 1920, 1080, TaggedPayload(1, 1316)));
    ASSERT_TRUE(Drained(objRec.GetWriter(), 1));
    objRec.Stop();
    EXPECT_EQ("not ours", CRecDisk::Read(std::string(REC_DIR) + "018_1920x1080.mpg"));
    EXPECT_EQ(Str(TaggedPayload(1, 1316)), CRecDisk::Read(std::string(REC_DIR) + "019_1920x1080.mpg"));

    // A restart scans again.
    ASSERT_EQ(0, objRec.Start());
    EXPECT_EQ(20u, objRec.GetNextSeq());
    objRec.Stop();
}

TEST_F(MediaRecord, RecTimeRollsFilesOverOnlyOncePacketsCame)
{
    struct T_RecTime {
        const char* pszText;
        UInt64 u64Seconds;
    };
    for (const T_RecTime& c :
         {T_RecTime{"300", 300}, T_RecTime{"1", 1}, T_RecTime{"0", 300}, T_RecTime{"abc", 300}, T_RecTime{"", 300},
          T_RecTime{"12x", 300}, T_RecTime{"-5", 300}, T_RecTime{"99999999999999999999", 300}})
        EXPECT_EQ(c.u64Seconds, CMediaWriter::RecTimeSeconds(c.pszText)) << c.pszText;

    SetRecTime("abc");
    CMediaRecord objRec;
    ASSERT_EQ(0, objRec.Start());
    EXPECT_EQ(300000, objRec.GetWriter()->GetRollOverMs());
    objRec.Stop();

    SetRecTime("1");
    ASSERT_EQ(0, objRec.Start());
    CMediaWriter* pWriter = objRec.GetWriter();
    // Periods pass without packets: no file.
    ASSERT_TRUE(WaitFor([&] { return pWriter->GetRollCount() >= 2; }, kWaitMs));
    EXPECT_TRUE(CRecDisk::List(REC_DIR).empty());
    // While packets flow a new file starts each period; none is lost.
    CLoopSender objSend;
    std::string strAll;
    UInt32 u32Sent = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            TBytes vecPayload = TaggedPayload(u32Sent, 188);
            objSend.Send(FrameInfoDatagram(u32Sent == 0 ? 0x17 : 0x37, 1920, 1080, vecPayload));
            strAll += Str(vecPayload);
            ++u32Sent;
            return CRecDisk::List(REC_DIR).size() >= 3;
        },
        kWaitMs));
    ASSERT_TRUE(Drained(pWriter, u32Sent));
    objRec.Stop();
    std::vector<std::string> vecFiles = CRecDisk::List(REC_DIR);
    ASSERT_GE(vecFiles.size(), 3u);
    std::string strFiles;
    for (size_t i = 0; i < vecFiles.size(); ++i) {
        EXPECT_EQ(std::string(i < 9 ? "00" : "0") + std::to_string(i + 1) + "_1920x1080.mpg", vecFiles[i]);
        strFiles += CRecDisk::Read(std::string(REC_DIR) + vecFiles[i]);
    }
    EXPECT_TRUE(strFiles == strAll) << strFiles.size() << " bytes in files, " << strAll.size() << " sent";
}

TEST_F(MediaRecord, QueueHolds2049PacketsAndReportsEveryHundredLost)
{
    CMediaWriter* pWriter = new CMediaWriter(1, REC_DIR);
    // Audio alone opens no file, so nothing leaves the queue.
    UInt32 u32Accepted = 0, u32Refused = 0;
    for (UInt32 i = 0; i < 2049 + 250; ++i) {
        T_MediaPacket* p = Packet(5, 0, 0, TaggedPayload(i, 188));
        if (pWriter->InputData(p) == 0) {
            ++u32Accepted;
        } else {
            ++u32Refused;
            FreeMediaPacket(p);
        }
    }
    EXPECT_EQ(2049u, u32Accepted);
    EXPECT_EQ(250u, u32Refused);
    EXPECT_EQ(2049u, pWriter->GetQueuedCount());
    EXPECT_EQ(2u, m_objLog.Count(400, "Another <100> Packet lost"));
    pWriter->Stop();
    EXPECT_EQ(0u, pWriter->GetQueuedCount());
    pWriter->PostEvents(TASK_EVENT_KILL); // its task thread deletes it
}

TEST_F(MediaRecord, AFullDiskClosesTheFileAndRefusesFromThenOn)
{
    CRecDisk objSmall("3m");
    ASSERT_TRUE(objSmall.Ok());
    ASSERT_EQ(0, mkdir(REC_DIR, 0755));
    CMediaWriter* pWriter = new CMediaWriter(1, REC_DIR);
    ASSERT_EQ(0, pWriter->Start());
    std::string strAccepted;
    SInt32 s32Last = 0;
    for (UInt32 i = 0; i < 6000 && s32Last == 0; ++i) {
        TBytes vecPayload = TaggedPayload(i, 1316);
        T_MediaPacket* p = Packet(i == 0 ? 1 : 3, 1920, 1080, vecPayload);
        s32Last = pWriter->InputData(p);
        if (s32Last == 0)
            strAccepted += Str(vecPayload);
        else
            FreeMediaPacket(p);
        if (pWriter->GetQueuedCount() > 1000) {
            ASSERT_TRUE(WaitFor([&] { return pWriter->GetQueuedCount() < 10 || pWriter->IsDiskFull(); }, kWaitMs));
        }
    }
    EXPECT_NE(0, s32Last);
    EXPECT_TRUE(pWriter->IsDiskFull());
    EXPECT_EQ(1u, m_objLog.Count(400, "The Buffer in Disk is Full."));
    // Every later packet is refused.
    T_MediaPacket* p = Packet(1, 1920, 1080, TaggedPayload(1, 1316));
    EXPECT_NE(0, pWriter->InputData(p));
    FreeMediaPacket(p);
    pWriter->Stop();
    pWriter->PostEvents(TASK_EVENT_KILL);
    // What reached the disk is the start of what was taken, no byte twice.
    std::string strFile = CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg");
    EXPECT_GT(strFile.size(), 2u << 20);
    EXPECT_TRUE(strAccepted.compare(0, strFile.size(), strFile) == 0) << strFile.size() << " bytes on the disk";
}

TEST_F(MediaRecord, AShortWriteNeverWritesAByteTwice)
{
    // A write-out of the 1 MiB buffer runs into a full disk half-way; room
    // comes back before the file is closed.
    CRecDisk objSmall("3m");
    ASSERT_TRUE(objSmall.Ok());
    ASSERT_TRUE(CRecDisk::LeaveFree(1536u << 10));
    CTsFile objFile("/mnt/short.mpg");
    ASSERT_EQ(0, objFile.Open());
    std::string strTaken;
    SInt32 s32Err = 0;
    for (UInt32 i = 0; i < 4000 && s32Err == 0; ++i) {
        TBytes vecPayload = TaggedPayload(i, 1316);
        T_MediaPacket* p = Packet(3, 1920, 1080, vecPayload);
        s32Err = objFile.Write(p);
        if (s32Err == 0)
            strTaken += Str(vecPayload);
        FreeMediaPacket(p);
    }
    EXPECT_EQ(MEDIA_REC_ERR_WRITE, s32Err);
    ASSERT_EQ(0, unlink("/mnt/filler"));
    objFile.Close();
    std::string strFile = CRecDisk::Read("/mnt/short.mpg");
    EXPECT_GT(strFile.size(), 1u << 20);
    EXPECT_TRUE(strFile == strTaken) << strFile.size() << " bytes on the disk, " << strTaken.size() << " taken";
    // A file that exists is never opened again.
    CTsFile objAgain("/mnt/short.mpg");
    EXPECT_EQ(MEDIA_REC_ERR_FAILED, objAgain.Open());
}

const T_TSStreamListEntry kHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};

// Keeps the chunks the HD sender sends from its first key picture on.
class CChunkSink : public CTSRecordSink
{
public:
    SInt32 TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo) override
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        if (i_pInfo->u32FrameType == 1)
            m_bKey = true;
        if (m_bKey) {
            m_strKept.append(i_pData, i_u32Len);
            ++m_u64Chunks;
        }
        return 1;
    }
    std::string Kept()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_strKept;
    }
    UInt64 Chunks()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_u64Chunks;
    }

private:
    std::mutex m_objMutex;
    bool m_bKey = false;
    std::string m_strKept;
    UInt64 m_u64Chunks = 0;
};

TEST(MediaRecordUsb, TheSendersStreamOnAFatStickThroughTheDetector)
{
    SetRecTime("300");
    char szWork[] = "/tmp/kivtest-media.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szWork));
    T_TestMedia t = MakeTestMedia(szWork, "1920x1080");
    ASSERT_EQ(60u, t.vecFrames.size());
    std::string strImage = UsbImages().Make("media", "64M fat32:48M");
    ASSERT_FALSE(strImage.empty());

    CLogCapture objLog;
    CUsbDetect objDetect;
    ASSERT_NO_FATAL_FAILURE(StartWithStick(objDetect, objLog, strImage));

    objDetect.StartMediaRecord();
    ASSERT_NE(nullptr, objDetect.GetMediaRecord());
    CMediaWriter* pWriter = objDetect.GetMediaRecord()->GetWriter();
    ASSERT_NE(nullptr, pWriter);
    CChunkSink objSink;
    CTSRecordSink::Install(&objSink);
    g_u32SrcHDCPStatus.store(0);
    g_eWorkMode.store(WORK_MODE_RECORD);
    {
        CTSStreamSender objSender(kHd, 2, 60);
        ASSERT_EQ(0, objSender.InitSender(INADDR_LOOPBACK, MEDIA_REC_PORT, MPP_PIC_HD1080, 1, TRUE, FALSE));
        UInt64 u64Pts = 1000000;
        size_t uPcm = 0;
        for (const TH264Picture& vecPicture : t.vecFrames) {
            SendTestPicture(objSender, t, vecPicture, u64Pts, uPcm);
            // Paced by the writer, so no datagram is lost on the way: each
            // picture is taken and written out before the next is sent, as
            // the writer refuses packets past its queue's bound when the
            // disk falls behind (on a loaded machine it does).
            ASSERT_TRUE(WaitFor([&] { return pWriter->GetAcceptedCount() >= objSink.Chunks(); }, kWaitMs))
                << pWriter->GetAcceptedCount() << " taken of " << objSink.Chunks() << " sent";
            ASSERT_TRUE(WaitFor([&] { return pWriter->GetQueuedCount() == 0; }, kWaitMs))
                << pWriter->GetQueuedCount() << " still queued";
        }
    }
    g_eWorkMode.store(WORK_MODE_IDLE);
    CTSRecordSink::Install(nullptr);
    ASSERT_TRUE(Drained(pWriter, objSink.Chunks()));
    objDetect.StopMediaRecord();
    std::string strFile = CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg");
    ASSERT_GT(objSink.Kept().size(), 100000u);
    EXPECT_TRUE(strFile == objSink.Kept())
        << strFile.size() << " bytes in the file, " << objSink.Kept().size() << " sent";
    int s32Status = -1;
    std::string strProbe = RunCapture(std::string("ffprobe -v error -show_entries stream=codec_name,width,height "
                                                  "-of csv=p=0 ") +
                                          REC_DIR + "001_1920x1080.mpg",
                                      &s32Status, false);
    EXPECT_EQ(0, s32Status);
    EXPECT_NE(std::string::npos, strProbe.find("h264,1920,1080")) << strProbe;
    EXPECT_NE(std::string::npos, strProbe.find("pcm_bluray")) << strProbe;

    // Started again, then ended by the detector's end while datagrams keep
    // coming: the chain stops cleanly.
    objDetect.StartMediaRecord();
    std::atomic<bool> bStop(false);
    std::thread objFlood([&] {
        CLoopSender objSend;
        for (UInt32 i = 0; !bStop.load(); ++i)
            objSend.Send(FrameInfoDatagram(i == 0 ? 0x17 : 0x37, 1920, 1080, TaggedPayload(i, 1316)));
    });
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("002_1920x1080.mpg"); }, kWaitMs));
    objDetect.StopAndJoin();
    bStop = true;
    objFlood.join();
    EXPECT_EQ(nullptr, objDetect.GetMediaRecord());
    EXPECT_EQ(2u, objLog.Count("CMediaRecord Stop OK."));
    EXPECT_GT(CRecDisk::Read(std::string(REC_DIR) + "002_1920x1080.mpg").size(), 0u);
    UnplugAll();
    RunShell(std::string("rm -rf ") + szWork);
}

} // namespace
