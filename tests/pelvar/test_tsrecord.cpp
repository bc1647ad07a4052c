// The TS recorder on a real file system: a size-limited tmpfs mounted on
// "/mnt" inside a sandboxed host whose "eth0" is 02:00:00:00:00:01.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/globals.h"

#include "logcapture.h"
#include "recdisk.h"
#include "tsrecord.h"
#include "waitfor.h"

namespace {

// Pushes one test chunk as the TS sender's tee does.
SInt32 Push(CTSRecord& io_objRec, const T_TestChunk& i_stChunk)
{
    std::string str = i_stChunk.Bytes();
    T_FrameInfo stInfo = i_stChunk.Info();
    return io_objRec.TsBufPush(str.data(), UInt32(str.size()), &stInfo);
}

// Pushes chunks; paces itself on the writer so that no chunk is refused
// for want of a buffer. Returns the indices taken.
std::vector<UInt32> PushAll(CTSRecord& io_objRec, const std::vector<T_TestChunk>& i_vecChunks)
{
    std::vector<UInt32> vecTaken;
    for (const T_TestChunk& c : i_vecChunks) {
        CTSBuf* pPool = io_objRec.GetPool();
        if (pPool != nullptr && pPool->GetCount(nullptr) >= 6) {
            EXPECT_TRUE(WaitFor([&] { return pPool->GetCount(nullptr) <= 2; }));
        }
        if (Push(io_objRec, c) == 1)
            vecTaken.push_back(c.u32Index);
    }
    return vecTaken;
}

// The chunk indices of each recording in the folder, by file name.
std::map<std::string, std::vector<UInt32>> ReadRecordings(const std::string& i_strDir = REC_DIR)
{
    std::map<std::string, std::vector<UInt32>> map;
    for (const std::string& strName : CRecDisk::List(i_strDir)) {
        std::vector<UInt32> vec;
        EXPECT_TRUE(ParseChunks(CRecDisk::Read(i_strDir + strName), &vec)) << strName;
        map[strName] = vec;
    }
    return map;
}

UInt32 LoggedLimitMB(const CLogCapture& i_objLog)
{
    UInt32 u32Limit = 0;
    for (const auto& l : i_objLog.Lines())
        sscanf(l.strText.c_str(), "ts record one file size %uMB", &u32Limit);
    return u32Limit;
}

class TSRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("KIV_ETH_SELECT");
        InitEthSelect();
        ASSERT_TRUE(m_pDisk->Ok()) << "mount of a tmpfs on /mnt failed (run in a sandboxed host)";
        m_objRec.Start();
    }
    void TearDown() override { m_objRec.StopRecord(); }

    std::unique_ptr<CRecDisk> m_pDisk{new CRecDisk("64m")};
    CLogCapture m_objLog;
    CTSRecord m_objRec;
};

TEST_F(TSRecord, NextNumberFromTheRecordingsOnTheDisk)
{
    const std::string strOdd40 = std::string(40, '4') + "_1920x1080.mpg";
    const struct {
        std::vector<std::string> vecExisting;
        const char* pszNew;
    } aCases[] = {
        {{}, "001_1920x1080.mpg"},
        {{"009_1920x1080.mpg"}, "010_1920x1080.mpg"},
        {{"099_1280x720.mpg"}, "100_1920x1080.mpg"},
        {{"999_1920x1080.mpg"}, "1000_1920x1080.mpg"},
        {{"005_1920x1080.mpg", "12_1920x1080.mpg"}, "013_1920x1080.mpg"},
        {{"7_1920x1080.MPG", "x7_1920x1080.mpg"}, "001_1920x1080.mpg"},
        {{"7_1920x1080.mpg.bak"}, "008_1920x1080.mpg"},
        // Over long and odd names are no recordings.
        {{"3_1920x1080.mpg", strOdd40, "9_" + std::string(40, 'w') + "x1080.mpg",
          "8_1920x" + std::string(40, 'h') + ".mpg", "%s%n_1x1.mpg", "6_\xC3\xA9\xFFx%n.mpg.\x80",
          "5_" + std::string(247, 'w') + "x1.mpg", std::string(255, '7')},
         "007_1920x1080.mpg"},
    };
    T_TestChunk stKey{0, 1, 1920, 1080, 7};
    const std::string strKey = stKey.Bytes();
    for (const auto& c : aCases) {
        system("rm -rf /mnt/020000000001_REC");
        ASSERT_EQ(0, mkdir(REC_DIR, 0755));
        for (const std::string& strName : c.vecExisting)
            ASSERT_TRUE(CRecDisk::MakeFile(REC_DIR + strName, 0)) << strName;
        ASSERT_TRUE(m_objRec.StartRecord());
        ASSERT_EQ(1, Push(m_objRec, stKey));
        m_objRec.StopRecord();

        std::vector<std::string> vecNow = CRecDisk::List(REC_DIR), vecNew;
        std::set<std::string> setOld(c.vecExisting.begin(), c.vecExisting.end());
        for (const std::string& strName : vecNow)
            if (!setOld.count(strName))
                vecNew.push_back(strName);
        ASSERT_EQ(1u, vecNew.size()) << c.pszNew;
        EXPECT_EQ(c.pszNew, vecNew[0]);
        EXPECT_EQ(strKey, CRecDisk::Read(REC_DIR + vecNew[0]));
    }
}

// The modes are the recorder's own, also under a hardened machine's umask.
TEST_F(TSRecord, FolderAndFileModes)
{
    struct CUmask {
        const mode_t m_old = umask(077);
        ~CUmask() { umask(m_old); }
    } objUmask;
    ASSERT_TRUE(m_objRec.StartRecord());
    EXPECT_TRUE(m_objLog.Contains("create dir </mnt/020000000001_REC/> succ"));
    const T_TestChunk stKey{0, 1, 1920, 1080, 7};
    ASSERT_EQ(1, Push(m_objRec, stKey));
    m_objRec.StopRecord();
    struct stat st;
    ASSERT_EQ(0, stat(REC_DIR, &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    ASSERT_EQ(0, stat((std::string(REC_DIR) + "001_1920x1080.mpg").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    // A second start finds the folder; without a readable address the
    // default folder is used.
    ASSERT_TRUE(m_objRec.StartRecord());
    EXPECT_TRUE(m_objLog.Contains("dir </mnt/020000000001_REC/> exist"));
    m_objRec.StopRecord();
    setenv("KIV_ETH_SELECT", "nope", 1);
    InitEthSelect();
    ASSERT_TRUE(m_objRec.StartRecord());
    EXPECT_EQ(1u, m_objLog.Count(300, "###Fail to ioctl to get mac stLocalIPAddr"));
    EXPECT_TRUE(m_objLog.Contains("Default Rec File Dir:/mnt/pelvar_rec/"));
    ASSERT_EQ(1, Push(m_objRec, stKey));
    m_objRec.StopRecord();
    EXPECT_EQ(std::vector<std::string>{"001_1920x1080.mpg"}, CRecDisk::List("/mnt/pelvar_rec/"));
}

// The board's "/mnt" with no disk: a folder of the root file system. The
// process's root moves into a fresh tmpfs whose "/mnt" is a plain folder,
// and back at the end; all that is written there stays in that tmpfs.
class CBareMountPoint
{
public:
    CBareMountPoint()
    {
        char szDir[] = "/tmp/kivbaremntXXXXXX";
        if (mkdtemp(szDir) == nullptr)
            return;
        m_strDir = szDir;
        m_bMounted = mount("tmpfs", szDir, "tmpfs", 0, "size=16m,mode=0755") == 0;
        m_s32Root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_s32Cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_bInside = m_bMounted && m_s32Root >= 0 && m_s32Cwd >= 0 && mkdir((m_strDir + "/mnt").c_str(), 0755) == 0 &&
                    chroot(szDir) == 0;
        if (m_bInside && chdir("/") != 0)
            Leave();
    }
    ~CBareMountPoint()
    {
        Leave();
        if (m_bMounted)
            umount2(m_strDir.c_str(), MNT_DETACH);
        if (!m_strDir.empty())
            rmdir(m_strDir.c_str());
        for (int s32Fd : {m_s32Root, m_s32Cwd})
            if (s32Fd >= 0)
                close(s32Fd);
    }
    bool Ok() const { return m_bInside; }
    // Back to the machine's root; what was written on the bare "/mnt" (its
    // entries and theirs, "mnt/..." relative to the tmpfs).
    std::vector<std::string> Leave()
    {
        if (m_bInside) {
            m_bInside = !(fchdir(m_s32Root) == 0 && chroot(".") == 0 && fchdir(m_s32Cwd) == 0);
        }
        std::vector<std::string> vec;
        if (!m_strDir.empty())
            for (const std::string& strName : CRecDisk::List(m_strDir + "/mnt")) {
                vec.push_back(strName + "/");
                for (const std::string& strIn : CRecDisk::List(m_strDir + "/mnt/" + strName))
                    vec.push_back(strName + "/" + strIn);
            }
        return vec;
    }

private:
    std::string m_strDir;
    bool m_bMounted = false, m_bInside = false;
    int m_s32Root = -1, m_s32Cwd = -1;
};

// Nothing is written onto "/mnt" unless a disk is mounted there: a start
// is refused, and a recording whose disk went opens no file there.
TEST_F(TSRecord, NothingGoesOntoABareMountPoint)
{
    CTSRecord objRec; // no writer thread: the stop writes the queue itself
    ASSERT_TRUE(CTSRecord::IsDiskMounted());
    {
        CBareMountPoint objBare;
        ASSERT_TRUE(objBare.Ok());
        EXPECT_FALSE(CTSRecord::IsDiskMounted());
        EXPECT_FALSE(objRec.StartRecord());
        EXPECT_EQ(std::vector<std::string>{}, objBare.Leave());
    }
    EXPECT_EQ(1u, m_objLog.Count(300, "record start: no disk mounted on /mnt/"));

    // Started on the disk; it goes before the first buffer is written. A
    // folder of the recorder's name on the bare mount point stays empty.
    ASSERT_TRUE(objRec.StartRecord());
    for (const T_TestChunk& c : MakeStream(1, 30, 3))
        ASSERT_EQ(1, Push(objRec, c));
    {
        CBareMountPoint objBare;
        ASSERT_TRUE(objBare.Ok());
        ASSERT_EQ(0, mkdir(REC_DIR, 0755));
        objRec.StopRecord();
        EXPECT_EQ(std::vector<std::string>{"020000000001_REC/"}, objBare.Leave());
    }
    EXPECT_EQ(1u, m_objLog.Count(300, "no disk mounted on /mnt/, buffers not written"));
    EXPECT_EQ(std::vector<std::string>{}, CRecDisk::List(REC_DIR));
}

TEST_F(TSRecord, FileSizeLimitFromFreeSpaceAtStart)
{
    const struct {
        const char* pszDisk;
        UInt32 u32LimitMB;
    } aCases[] = {{"1500m", 400}, {"1203m", 400}, {"1202m", 400}, {"900m", 300}, {"30m", 10}};
    for (const auto& c : aCases) {
        CRecDisk objDisk(c.pszDisk);
        ASSERT_TRUE(objDisk.Ok());
        m_objLog.Clear();
        ASSERT_TRUE(m_objRec.StartRecord()) << c.pszDisk;
        EXPECT_EQ(c.u32LimitMB, LoggedLimitMB(m_objLog)) << c.pszDisk;
        m_objRec.StopRecord();
    }
}

// Free space at start below 10 MB: the oldest recordings go first, and only
// when those a freeing may remove make 10 MB free with what is free already;
// else none goes and the start is refused, since removing them would not
// let it start (and every retry, as at each plug of the disk, would remove
// more).
TEST_F(TSRecord, FreeingAtStart)
{
    const UInt64 MB = 1 << 20;
    const struct {
        const char* pszDisk;
        std::vector<std::pair<UInt32, UInt64>> vecFiles; // number, bytes
        UInt64 u64Free;                                  // bytes left free before the start
        std::vector<UInt32> vecRemoved;                  // in this order
        bool bStarts;
        UInt32 u32FreeingLimitMB; // limit set by the freeing (0: none)
    } aCases[] = {
        // Until 10 MB more are free.
        {"64m",
         {{1, 3 * MB}, {2, 3 * MB}, {3, 3 * MB}, {4, 3 * MB}, {5, 3 * MB}, {6, 3 * MB}},
         9 * MB,
         {1, 2, 3, 4},
         true,
         10},
        // Numbers without a file are skipped.
        {"64m", {{2, 4 * MB}, {5, 4 * MB}, {9, 4 * MB}, {11, 4 * MB}}, 9 * MB, {2, 5, 9}, true, 10},
        // Never past the highest, unless it is the only one: 3 alone cannot
        // make the room, so it stays too (it used to go, and the start was
        // refused all the same).
        {"64m", {{3, MB / 2}, {4, MB / 2}}, 9 * MB, {}, false, 0},
        {"64m", {{7, 4 * MB}}, 9 * MB, {7}, true, 6},
        // At most 100 files in one freeing (of 8 KiB: the 100 make the
        // room, 4 KiB ones would not).
        {"64m", {}, 9 * MB + MB / 2, {}, true, 5},
        // No recording at all.
        {"64m", {}, 9 * MB, {}, false, 0},
        // Other files leave 5 MB; the three recordings of 1 MB cannot make
        // 10 MB (the newest stays): all kept, the start refused (the first
        // two used to go).
        {"64m", {{1, MB}, {2, MB}, {3, MB}}, 5 * MB, {}, false, 0},
        // Exactly 10 MB with the one that may go: it goes; a page less: it
        // stays.
        {"64m", {{1, MB}, {2, MB}}, 9 * MB, {1}, true, 5},
        {"64m", {{1, MB}, {2, MB}}, 9 * MB - 4096, {}, false, 0},
        // Ending with 400 MB free gives 200 MB files, with 401 MB 400 MB.
        {"420m", {{1, 391 * MB}, {2, 1 * MB}}, 9 * MB, {1}, true, 200},
        {"420m", {{1, 392 * MB}, {2, 1 * MB}}, 9 * MB, {1}, true, 400},
    };
    int s32Row = 0;
    for (auto c : aCases) {
        SCOPED_TRACE(s32Row++);
        CRecDisk objDisk(c.pszDisk);
        ASSERT_TRUE(objDisk.Ok());
        ASSERT_EQ(0, mkdir(REC_DIR, 0755));
        if (s32Row == 5) // 150 tiny recordings
            for (UInt32 n = 1; n <= 150; ++n) {
                c.vecFiles.push_back({n, 8192});
                if (n <= 100)
                    c.vecRemoved.push_back(n);
            }
        for (const auto& f : c.vecFiles) {
            char szName[64];
            snprintf(szName, sizeof szName, "%03u_1920x1080.mpg", f.first);
            ASSERT_TRUE(CRecDisk::MakeFile(REC_DIR + std::string(szName), f.second));
        }
        ASSERT_TRUE(CRecDisk::LeaveFree(c.u64Free));
        m_objLog.Clear();

        EXPECT_EQ(c.bStarts, bool(m_objRec.StartRecord()));
        std::vector<UInt32> vecRemoved;
        UInt32 u32FreeingLimit = 0;
        bool bFreeingDone = false;
        for (const auto& l : m_objLog.Lines()) {
            unsigned n;
            if (sscanf(l.strText.c_str(), "remove file </mnt/020000000001_REC/%u_", &n) == 1)
                vecRemoved.push_back(n);
            if (l.strText.find("free space end") == 0)
                bFreeingDone = true;
            else if (bFreeingDone && !u32FreeingLimit)
                sscanf(l.strText.c_str(), "ts record one file size %uMB", &u32FreeingLimit);
        }
        EXPECT_EQ(c.vecRemoved, vecRemoved);
        EXPECT_EQ(c.u32FreeingLimitMB, u32FreeingLimit);
        for (UInt32 n : vecRemoved) {
            char szName[64];
            snprintf(szName, sizeof szName, "%s%03u_1920x1080.mpg", REC_DIR, n);
            EXPECT_NE(0, access(szName, F_OK)) << szName;
        }
        EXPECT_EQ(c.vecFiles.size() - vecRemoved.size(), CRecDisk::List(REC_DIR).size());
        if (!c.bStarts) {
            // One line says why.
            EXPECT_EQ(1u, m_objLog.Count(300, "MB, no space"));
            EXPECT_EQ(1u, m_objLog.Count(300, ""));
            EXPECT_EQ(vecRemoved.empty(), m_objLog.Contains("would not make 10MB free, all kept"));
            EXPECT_EQ(0, Push(m_objRec, T_TestChunk{0, 1, 1920, 1080, 7}));
        }
        m_objRec.StopRecord();
    }
}

// Type of each chunk of a stream by index.
std::map<UInt32, SInt32> TypesOf(const std::vector<T_TestChunk>& i_vecChunks)
{
    std::map<UInt32, SInt32> map;
    for (const T_TestChunk& c : i_vecChunks)
        map[c.u32Index] = c.s32Type;
    return map;
}

TEST_F(TSRecord, FilesHoldTheChunksRollAtKeyPicturesAndCloseAtSizeChanges)
{
    CRecDisk objDisk("30m"); // 10 MB files
    ASSERT_TRUE(objDisk.Ok());
    ASSERT_TRUE(m_objRec.StartRecord());
    ASSERT_EQ(10u, LoggedLimitMB(m_objLog));
    // Groups of about 1.5 MB whose key pictures (about 790 KB) span two
    // buffers, then a new picture size.
    std::vector<T_TestChunk> vecStream = MakeStream(10, 1500, 600);
    std::vector<T_TestChunk> vecSmall = MakeStream(2, 1500, 600, 1280, 720, UInt32(vecStream.size()));
    vecStream.insert(vecStream.end(), vecSmall.begin(), vecSmall.end());
    std::vector<UInt32> vecTaken = PushAll(m_objRec, vecStream);
    ASSERT_EQ(vecStream.size(), vecTaken.size());
    m_objRec.StopRecord();

    auto mapFiles = ReadRecordings();
    ASSERT_EQ((std::vector<std::string>{"001_1920x1080.mpg", "002_1920x1080.mpg", "003_1280x720.mpg"}),
              CRecDisk::List(REC_DIR));
    std::vector<UInt32> vecAll;
    for (const auto& f : mapFiles)
        vecAll.insert(vecAll.end(), f.second.begin(), f.second.end());
    EXPECT_TRUE(vecAll == vecTaken) << "the files are not exactly the chunks pushed";

    auto mapType = TypesOf(vecStream);
    const std::vector<UInt32>& vec1 = mapFiles["001_1920x1080.mpg"];
    const std::vector<UInt32>& vec2 = mapFiles["002_1920x1080.mpg"];
    const std::vector<UInt32>& vec3 = mapFiles["003_1280x720.mpg"];
    ASSERT_FALSE(vec2.empty());
    ASSERT_FALSE(vec3.empty());
    // The size roll-over: past 10 MB, at the first chunk of a key picture.
    struct stat st;
    ASSERT_EQ(0, stat((std::string(REC_DIR) + "001_1920x1080.mpg").c_str(), &st));
    EXPECT_GE(st.st_size, 10 << 20);
    EXPECT_EQ(0, st.st_size % 188);
    ASSERT_FALSE(vec1.empty());
    EXPECT_EQ(vec1.back() + 1, vec2.front());
    EXPECT_EQ(1, mapType[vec2.front()]);
    EXPECT_NE(1, mapType[vec2.front() - 1]);
    // The size change: at once, below the limit, the file named by the new size.
    ASSERT_EQ(0, stat((std::string(REC_DIR) + "002_1920x1080.mpg").c_str(), &st));
    EXPECT_LT(st.st_size, 10 << 20);
    EXPECT_EQ(vecSmall.front().u32Index, vec3.front());
}

// Sum of (data len - write len) over the short-write lines, and of the bytes
// the lines after them report lost.
void ShortWrites(const CLogCapture& i_objLog, UInt64* o_pu64Short, UInt64* o_pu64Lost, size_t* o_puLines)
{
    *o_pu64Short = *o_pu64Lost = 0;
    *o_puLines = 0;
    for (const auto& l : i_objLog.Lines()) {
        char szPath[128];
        unsigned u32Len, u32Written, u32Lost;
        if (sscanf(l.strText.c_str(), "file <%127[^>]> data len<%u> write len<%u>", szPath, &u32Len, &u32Written) ==
            3) {
            EXPECT_LT(u32Written, u32Len);
            *o_pu64Short += u32Len - u32Written;
            ++*o_puLines;
        } else if (sscanf(l.strText.c_str(), "file <%127[^>]> lost %u bytes", szPath, &u32Lost) == 2) {
            *o_pu64Lost += u32Lost;
        }
    }
}

// One long recording fills a fresh disk: groups of pictures of 10.6 MB make
// files of 21.2 MB (the limit is 13 MB), so the second file runs into a full
// disk while the first is the one just closed; the fourth runs into it
// again once the first is gone, and the second makes room.
TEST_F(TSRecord, LongRecordingFreesOldestAndNeverTheOpenOrJustClosedFile)
{
    CRecDisk objDisk("40m");
    ASSERT_TRUE(objDisk.Ok());
    ASSERT_TRUE(m_objRec.StartRecord());
    ASSERT_EQ(13u, LoggedLimitMB(m_objLog));
    std::vector<T_TestChunk> vecStream = MakeStream(6, 15000, 700);
    std::vector<UInt32> vecTaken = PushAll(m_objRec, vecStream);
    ASSERT_EQ(vecStream.size(), vecTaken.size());
    m_objRec.StopRecord();

    // Removed from the lowest number up; the first only after the second
    // file was full and closed.
    std::vector<unsigned> vecRemoved;
    size_t uFirstShort = SIZE_MAX, uFirstRemove = SIZE_MAX, uLine = 0;
    for (const auto& l : m_objLog.Lines()) {
        unsigned n;
        if (sscanf(l.strText.c_str(), "remove file </mnt/020000000001_REC/%u_", &n) == 1) {
            vecRemoved.push_back(n);
            uFirstRemove = std::min(uFirstRemove, uLine);
        }
        if (l.strText.find("write len<") != std::string::npos)
            uFirstShort = std::min(uFirstShort, uLine);
        ++uLine;
    }
    EXPECT_EQ((std::vector<unsigned>{1, 2}), vecRemoved);
    ASSERT_NE(SIZE_MAX, uFirstShort) << "the disk never ran full";
    EXPECT_LT(uFirstShort, uFirstRemove);
    EXPECT_GE(m_objLog.Count(300, "FreeDiskSpace, GetRecFileName err"), 1u);

    // The loss is logged with the real byte counts; what freeing made room
    // for was written after all.
    UInt64 u64Short, u64Lost;
    size_t uLines;
    ShortWrites(m_objLog, &u64Short, &u64Lost, &uLines);
    EXPECT_GT(u64Lost, 0u);
    EXPECT_LT(u64Lost, u64Short);

    // What is left is exact: two files, one after the other, each from the
    // first chunk of a key picture.
    auto mapFiles = ReadRecordings();
    ASSERT_EQ((std::vector<std::string>{"003_1920x1080.mpg", "004_1920x1080.mpg"}), CRecDisk::List(REC_DIR));
    auto mapType = TypesOf(vecStream);
    const std::vector<UInt32>& vec3 = mapFiles["003_1920x1080.mpg"];
    const std::vector<UInt32>& vec4 = mapFiles["004_1920x1080.mpg"];
    ASSERT_FALSE(vec3.empty());
    ASSERT_FALSE(vec4.empty());
    for (UInt32 u : {vec3.front(), vec4.front()}) {
        EXPECT_EQ(1, mapType[u]);
        EXPECT_NE(1, mapType[u - 1]);
    }
    EXPECT_EQ(vec3.back() + 1, vec4.front());
    EXPECT_EQ(vecTaken.back(), vec4.back());
    for (const auto& f : mapFiles)
        for (size_t i = 1; i < f.second.size(); ++i)
            ASSERT_EQ(f.second[i - 1] + 1, f.second[i]) << f.first;
}

// The only recording, still open, runs into a full disk: it is kept, and the
// loss is logged.
TEST_F(TSRecord, FullDiskNeverRemovesTheFileBeingWritten)
{
    CRecDisk objDisk("12m");
    ASSERT_TRUE(objDisk.Ok());
    ASSERT_TRUE(m_objRec.StartRecord());
    std::vector<T_TestChunk> vecStream = MakeStream(1, 20000, 100);
    ASSERT_EQ(vecStream.size(), PushAll(m_objRec, vecStream).size());
    m_objRec.StopRecord();
    EXPECT_EQ(0u, m_objLog.Count("remove file"));
    UInt64 u64Short, u64Lost;
    size_t uLines;
    ShortWrites(m_objLog, &u64Short, &u64Lost, &uLines);
    EXPECT_GT(uLines, 0u);
    // What the short write left of its last packet is lost as well.
    EXPECT_GE(u64Lost, u64Short);
    EXPECT_LT(u64Lost - u64Short, 188u);
    // The file holds the stream from its start up to where the disk ran
    // full, cut back to a whole packet.
    ASSERT_EQ(std::vector<std::string>{"001_1920x1080.mpg"}, CRecDisk::List(REC_DIR));
    std::vector<UInt32> vec;
    std::string strFile = CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg");
    EXPECT_EQ(0u, strFile.size() % 188) << strFile.size();
    ParseChunks(strFile, &vec);
    ASSERT_GT(vec.size(), 1000u);
    for (size_t i = 0; i < vec.size(); ++i)
        ASSERT_EQ(i, vec[i]);
    EXPECT_GT(strFile.size(), 11u << 20);
}

TEST_F(TSRecord, StopWritesEverythingAndAStartRightAfterLosesNothing)
{
    const T_TestChunk stKey{0, 1, 1920, 1080, 7};
    EXPECT_EQ(0, Push(m_objRec, stKey));
    EXPECT_EQ(1u, m_objLog.Count(300, "TsBufPush m_pTSBuf IS NULL"));

    // A partly filled buffer is in the file, synced and closed, when the
    // stop returns.
    ASSERT_TRUE(m_objRec.StartRecord());
    std::vector<T_TestChunk> vecFirst = MakeStream(1, 10, 3);
    ASSERT_EQ(10u, PushAll(m_objRec, vecFirst).size());
    m_objRec.StopRecord();
    std::vector<UInt32> vec;
    ASSERT_TRUE(ParseChunks(CRecDisk::Read(std::string(REC_DIR) + "001_1920x1080.mpg"), &vec));
    EXPECT_EQ(10u, vec.size());
    EXPECT_EQ(0, Push(m_objRec, stKey));
    EXPECT_EQ(1u, m_objLog.Count(300, "TsBufPush err, record not start"));

    // Starts and stops while the sender pushes all the time: every chunk
    // taken is in the files, in order. The sender takes a rest once 150
    // chunks of a recording are in, so a main thread held off the processor
    // never lets one recording grow past the file size limit (a new file).
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Accepted(0), u32Cap(150);
    std::vector<UInt32> vecTaken;
    std::thread objSender([&] {
        for (UInt32 u32First = 100; !bStop.load(); u32First += 300)
            for (const T_TestChunk& c : MakeStream(1, 300, 40, 1920, 1080, u32First)) {
                while (!bStop.load() && u32Accepted.load() >= u32Cap.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (Push(m_objRec, c) == 1) {
                    vecTaken.push_back(c.u32Index);
                    ++u32Accepted;
                }
                CTSBuf* pPool = m_objRec.GetPool();
                if (pPool->GetCount(nullptr) >= 6)
                    WaitFor([&] { return pPool->GetCount(nullptr) <= 2; });
            }
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(m_objRec.StartRecord());
        UInt32 u32Before = u32Accepted.load();
        u32Cap = u32Before + 150;
        EXPECT_TRUE(WaitFor([&] { return u32Accepted.load() >= u32Before + 50; }));
        m_objRec.StopRecord();
    }
    bStop = true;
    objSender.join();
    auto mapFiles = ReadRecordings();
    EXPECT_EQ(21u, mapFiles.size());
    std::vector<UInt32> vecAll;
    for (const auto& f : mapFiles)
        if (f.first != "001_1920x1080.mpg")
            vecAll.insert(vecAll.end(), f.second.begin(), f.second.end());
    EXPECT_FALSE(vecTaken.empty());
    EXPECT_TRUE(vecAll == vecTaken) << vecAll.size() << " chunks in the files, " << vecTaken.size() << " taken";
}

TEST_F(TSRecord, PoolGrowsToElevenThenRefusesUntilTheWriterGivesBuffersBack)
{
    CTSRecord objRec; // its writer not started yet
    ASSERT_TRUE(objRec.StartRecord());
    // Each key picture after a P slice takes a buffer of its own.
    std::vector<UInt32> vecTaken;
    UInt32 u32Index = 0;
    std::vector<T_TestChunk> vecStream;
    for (int i = 0; i < 12; ++i) {
        for (const T_TestChunk& c :
             {T_TestChunk{u32Index, 1, 1920, 1080, 7}, T_TestChunk{u32Index + 1, 3, 1920, 1080, 7}}) {
            if (Push(objRec, c) == 1)
                vecTaken.push_back(c.u32Index);
        }
        u32Index += 2;
        EXPECT_EQ(i < 8 ? 8u : std::min(i + 1, 11), objRec.GetPool()->GetBufferCount()) << i;
    }
    EXPECT_EQ(22u, vecTaken.size());
    EXPECT_EQ(2u, m_objLog.Count(300, "TsBufPush, freeList no buf"));

    objRec.Start();
    ASSERT_TRUE(WaitFor([&] { return objRec.GetPool()->GetFreeCount() > 0; }));
    std::vector<UInt32> v = PushAll(objRec, MakeStream(1, 20, 2, 1920, 1080, 1000));
    EXPECT_EQ(20u, v.size());
    vecTaken.insert(vecTaken.end(), v.begin(), v.end());
    objRec.StopRecord();
    EXPECT_EQ(2u, m_objLog.Count(300, "TsBufPush, freeList no buf"));
    auto mapFiles = ReadRecordings();
    ASSERT_EQ(1u, mapFiles.size());
    EXPECT_TRUE(mapFiles.begin()->second == vecTaken);
}

} // namespace
